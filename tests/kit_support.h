#pragma once

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "design/cell_names.h"
#include "design/design_map.h"
#include "design/report.h"
#include "kit/commands.h"
#include "test_support.h"

// What the tests of orvalen-kit share: a folder per test and a way to run the
// kit as its executable would, with clocks that read the same every time.
namespace orvalen::kit {

// A folder of its own for one test.
class Folder {
 public:
  Folder() : path_(testing::freshTempName("orvalen-kit-test-", true)) {}
  ~Folder() { std::filesystem::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    out.close();
    ASSERT_TRUE(out) << "cannot write the fixture " << name;
  }

 private:
  std::filesystem::path path_;
};

struct Result {
  int status;
  std::string out;
  std::string err;
};

// The wall clock reads 100.900 s, then 102.100 s, by turns; the calendar
// gives `seed`.
inline Clocks fixedClocks(std::uint32_t seed) {
  auto readings = std::make_shared<int>(0);
  return Clocks{
      [readings] {
        return ++*readings % 2 == 1 ? WallClockReading{100, 900} : WallClockReading{102, 100};
      },
      [seed] { return seed; }};
}

// The kit on `arguments` (a subcommand and its arguments).
inline Result kit(const std::vector<std::string>& arguments, std::uint32_t clockSeed = 7) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, fixedClocks(clockSeed), false};
  const int status = kitMain(views, io);
  return {status, out.str(), err.str()};
}

// What a file holds, or nothing much for a file that is not there.
inline std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The cells a map names, as "NUMBER NAME" lines, or nothing when there is no
// map there or it does not read.
inline std::optional<std::string> mappedCells(const std::string& path) {
  std::string error;
  auto input = TextInput::open(path, error);
  const auto map = input ? readDesignMap(*input, INT32_MAX, error) : std::nullopt;
  return map ? std::optional(formatCellNames(map->names)) : std::nullopt;
}

}  // namespace orvalen::kit
