#pragma once

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "model/netlist.h"
#include "netlist/netlist_reader.h"

namespace orvalen::testing {

// A name under the temporary folder starting with `prefix` that nothing had:
// made by the system as a new folder, or as a new empty file. A name made of
// the process number alone can meet what a test that ended early left behind
// in a process that had the same number.
inline std::string freshTempName(std::string_view prefix, bool folder) {
  std::string name =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  const int made = folder ? (::mkdtemp(name.data()) == nullptr ? -1 : 0) : ::mkstemp(name.data());
  if (made < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + name);
  }
  if (!folder) {
    ::close(made);
  }
  return name;
}

// A netlist written to a file of its own for the length of a test.
class TempFile {
 public:
  explicit TempFile(std::string_view content) : path_(freshTempName("orvalen-test-", false)) {
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A netlist read from a file holding `content`, its first placement, and the
// warnings written while reading it.
struct Loaded {
  Netlist netlist;
  CellLattice lattice;
  std::string err;
};

inline Loaded loadText(std::string_view content) {
  TempFile file(content);
  std::ostringstream err;
  Netlist netlist = loadNetlist(file.path(), err);
  CellLattice lattice = placeInFileOrder(netlist);
  return Loaded{std::move(netlist), std::move(lattice), err.str()};
}

// What a run of the program printed, and its exit status.
struct CapturedRun {
  int status = 0;
  std::string out;
  std::string err;
  int clockReadings = 0;
};

// The wall clock of a captured run reads 100.900 s, then 102.100 s.
inline constexpr const char* kRunningTime =
    "\nRunning time of Orvalen: 1 seconds\t200 milliseconds.\n";

// Runs the program's command line on `arguments`, where "{}" stands for a
// file holding `netlist`, seeded with `seed`.
inline CapturedRun captureRun(const std::optional<std::string>& netlist,
                              std::vector<std::string> arguments, std::uint32_t seed = 1) {
  std::optional<TempFile> file;
  if (netlist) {
    file.emplace(*netlist);
  }
  std::vector<std::string_view> views;
  for (std::string& a : arguments) {
    if (a == "{}") {
      a = file->path();
    }
    views.push_back(a);
  }
  CapturedRun run;
  const Clocks clocks{
      [&] {
        return ++run.clockReadings == 1 ? WallClockReading{100, 900} : WallClockReading{102, 100};
      },
      [seed] { return seed; }};
  std::ostringstream out, err;
  run.status = runCommandLine(views, clocks, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// Occurrences of `needle` in `text`.
inline int countOf(std::string_view text, std::string_view needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace orvalen::testing
