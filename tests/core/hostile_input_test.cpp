// Hostile netlists and arguments, each with the exact outcome the program
// gives: its status, its standard error, and what it writes on standard output.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "test_support.h"

namespace orvalen {
namespace {

using testing::captureRun;
using Result = testing::CapturedRun;
constexpr const char* kTime = testing::kRunningTime;
constexpr const char* kReport = "\n\n\nFinal Solution:";

std::string unusable(const std::string& path) {
  return "Unable to glean useful information from file: " + path + "\n";
}

// A finished run: the report, its cost line and the running time.
void expectReport(const Result& r, const std::string& what) {
  EXPECT_EQ(r.status, 0) << what;
  EXPECT_TRUE(r.out.starts_with(kReport)) << what << ": " << r.out;
  EXPECT_NE(r.out.find("\n\nCost of Final Solution: "), std::string::npos) << what;
  EXPECT_TRUE(r.out.ends_with(kTime)) << what;
}

TEST(HostileInput, UnreadableAndUnusableNetlists) {
  const std::string directory = std::filesystem::temp_directory_path().string();
  struct Case {
    const char* what;
    std::optional<std::string> netlist;
    std::string path;  // when there is no netlist file
  };
  const Case cases[] = {
      {"empty file", std::string(), ""},
      {"carriage returns alone", std::string("12\rN1 2\rC1 N1 N1\r"), ""},
      {"width 0", std::string("0\nN1 1\nC1 N1 N1\n"), ""},
      {"width 3", std::string("3\nN1 1\nC1 N1 N1\n"), ""},
      {"width -3", std::string("-3\nN1 1\nC1 N1 N1\n"), ""},
      {"width -4", std::string("-4\nN1 1\nC1 N1 N1\n"), ""},
      {"width -2147483648", std::string("-2147483648\nN1 1\nC1 N1 N1\n"), ""},
      {"NUL before every token",
       std::string("\0"
                   "12\n\0N1 1\n\0C1 N1 N1\n",
                   21),
       ""},
      {"missing path", std::nullopt, "/nonexistent/orvalen.net"},
      {"format directives in the path", std::nullopt, "/nonexistent/%s%n%x%%.net"},
      {"a directory", std::nullopt, directory},
  };
  for (const Case& c : cases) {
    const Result r = captureRun(c.netlist, {c.netlist ? "{}" : c.path});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kTime) << c.what;
    if (c.netlist) {
      EXPECT_TRUE(r.err.starts_with("Unable to glean useful information from file: ")) << c.what;
    } else {
      EXPECT_EQ(r.err, unusable(c.path)) << c.what;
    }
  }
}

TEST(HostileInput, OddNetlistsThatStillPlace) {
  const std::string tenMegabytes(10 * 1024 * 1024, 'x');
  struct Case {
    const char* what;
    std::string netlist;
    std::string err;
    std::string row1;  // the first report row
  };
  const Case cases[] = {
      {"NUL inside a cell line", std::string("12\nN1 2\nC1 N1\0 N7\nC2 N1 N1\n", 27), "",
       "\nRow 1:    C"},
      {"a line of ten megabytes", "12\nN1 2\nC1 N1 N1 " + tenMegabytes + "\nC2 N1 N1\n", "",
       "\nRow 1:    C"},
      {"more net lines than nets", "8\nN1 1\nN1 2\nN1 3\nC1 N1 N1\nC2 N1 N1\n",
       "Danger Pelmark! Nets not defined in order\nDanger Pelmark! Nets not defined in order\n",
       "\nRow 1:    C"},
      {"cell lines of 0, 1 and 7 net tokens", "12\nN1 1\nC1\nC2 N1\nC3 N1 N1 N1 N1 N1 N1 N1\n", "",
       "\nRow 1:    C"},
      {"duplicate cell numbers", "8\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n", "", "\nRow 1:    C"},
      {"a weight of 20 digits", "40\nN1 99999999999999999999\nC1 N1 N1\nC2 N1 N1\n", "",
       "\nRow 1:    C1   C2   \n\nCost of Final Solution: 8589934588\n"},
  };
  for (const Case& c : cases) {
    const Result r = captureRun(c.netlist, {"{}"});
    expectReport(r, c.what);
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_NE(r.out.find(c.row1), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST(HostileInput, NetlistsThatEndTheRun) {
  struct Case {
    const char* what;
    std::string netlist;
    std::string err;
    std::uint32_t seed = 1;
  };
  // With seed 1 the first move is a swap (draw 41) of cells 1 + 18467 %
  // cellCount and 1 + 6334 % cellCount.
  const Case cases[] = {
      {"a gap in the cell numbers", "8\nN1 1\nC1 N1 N1\nC3 N1 N1\n",
       "Unable to locate cells 3 and 2\n"},
      // Seed 243 draws 832 (a displacement) and 30910: cell 1 + 30910 % 3 = 2.
      {"a gap in the cell numbers, met by a displacement", "8\nN1 1\nC1 N1 N1\nC3 N1 N1\n",
       "Unable to locate cell 2\n", 243},
      {"cell numbers -2147483648 and 2147483648",
       "40\nN1 1\nC1 N1 N1\nC-2147483648 N1 N1\nC2147483648 N1 N1\n",
       "Unable to locate cells 18468 and 6335\n"},
      {"a cell that found no slot", "4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n",
       "Out of room in Cell Lattice\nUnable to locate cells 2 and 1\n"},
      // A lone cell in a row of 536870911 columns: no drawable row offset of
      // its first displacement is 0 or above.
      {"a width of 20 digits", "99999999999999999999\nN1 1\nC1 N1 N1\n",
       "A displacement of up to 536870911 rows from row 1 can never land inside the lattice\n"},
      // Two swaps, then a displacement from row 1 with a reach of 536870911 rows.
      {"width 2147483647", "2147483647\nN1 1\nC1 N1 N1\nC2 N1 N1\n",
       "A displacement of up to 536870911 rows from row 1 can never land inside the lattice\n"},
      {"weights beyond the 64-bit cost range",
       "99999999999\nN1 99999999999\nN2 1\nC1 N2 N2\nC99999999999 N2 N2\n",
       "The net weights of this netlist make its cost exceed the 64-bit range\n"},
  };
  for (const Case& c : cases) {
    const Result r = captureRun(c.netlist, {"{}"}, c.seed);
    EXPECT_EQ(r.status, -1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(HostileInput, FortyThousandCells) {
  std::string netlist = "800\n";
  for (int n = 1; n <= 20000; ++n) {
    netlist += 'N';
    netlist += std::to_string(n) + " 1\n";
  }
  for (int c = 1; c <= 40000; ++c) {
    netlist += 'C';
    netlist += std::to_string(c) + " N" + std::to_string(1 + (c - 1) / 2) + " N" +
               std::to_string(1 + c % 20000) + "\n";
  }
  const Result r = captureRun(netlist, {"{}", "5"});
  expectReport(r, "40000 cells");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testing::countOf(r.out, " C"), 40000);
  EXPECT_NE(r.out.find("\nRow 200:  "), std::string::npos);
}

TEST(HostileInput, Arguments) {
  const std::string netlist = "12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n";
  struct Case {
    std::vector<std::string> arguments;
  };
  const Case finishing[] = {
      {{"{}", "-1e999"}},
      {{"{}", "nan", "5"}},
      {{"{}", "inf", "5"}},
      {{"{}", "1.2", "-99999999999"}},
      {{"{}", "100", "-99999999999", "1e999"}},
      {{"{}", "1.25", "3", "99999999999999999999"}},
      {{"{}", "1.3", "2", "-5"}},
      {{"{}", " \t 3.5e0xyz", " 4junk", " 1.5abc"}},
  };
  for (const Case& c : finishing) {
    const Result r = captureRun(netlist, c.arguments);
    expectReport(r, c.arguments[1]);
    EXPECT_EQ(r.err, "");
  }
  const Result infinite = captureRun(netlist, {"{}", "1e999"});
  EXPECT_EQ(infinite.status, -1);
  EXPECT_EQ(infinite.out, "");
  EXPECT_EQ(infinite.err,
            "The starting temperature is infinite: the annealing would never cool down\n");
}

// A pipe or a device cannot be read twice: it is read once, and bounded.
TEST(HostileInput, NetlistsThatAreNotRegularFiles) {
  const std::string netlist = "12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n";
  const Result fromFile = captureRun(netlist, {"{}", "50", "3"}, 9);
  expectReport(fromFile, "regular file");

  const std::string folder = testing::freshTempName("orvalen-fifo-", true);
  const std::string fifo = folder + "/netlist";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << netlist; });
  const Result fromPipe = captureRun(std::nullopt, {fifo, "50", "3"}, 9);
  writer.join();
  std::filesystem::remove_all(folder);
  EXPECT_EQ(fromPipe.status, fromFile.status);
  EXPECT_EQ(fromPipe.out, fromFile.out);
  EXPECT_EQ(fromPipe.err, fromFile.err);

  // Endless zeros: beyond the bound the file is unusable, and the run ends.
  const Result zeros = captureRun(std::nullopt, {"/dev/zero"});
  EXPECT_EQ(zeros.status, 0);
  EXPECT_EQ(zeros.out, kTime);
  EXPECT_EQ(zeros.err, unusable("/dev/zero"));
}

// A stream that takes nothing: a full disk, a closed standard output.
class RefusingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(HostileInput, ResultsThatCannotBeWritten) {
  testing::TempFile file("12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n");
  const std::vector<std::string_view> arguments = {file.path(), "50", "3"};
  const Clocks clocks{[] { return WallClockReading{100, 0}; }, [] { return 1u; }};
  RefusingBuffer refusing;
  std::ostream out(&refusing);
  std::ostringstream err;
  EXPECT_EQ(runCommandLine(arguments, clocks, out, err), -1);
  EXPECT_TRUE(err.str().starts_with("Unable to write to standard output: ")) << err.str();
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs the program on `path` with `megabytes` of address space; exits with 3
// when it ends with status -1.
[[noreturn]] void runUnderAddressLimit(const std::string& path, rlim_t megabytes = 160) {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = megabytes << 20;
  setrlimit(RLIMIT_AS, &limit);
  std::int64_t second = 0;
  const Clocks clocks{[&] { return WallClockReading{++second, 0}; }, [] { return 1u; }};
  const std::vector<std::string_view> arguments = {path};
  std::ostringstream out;
  const int status = runCommandLine(arguments, clocks, out, std::cerr);
  std::cerr.flush();
  std::exit(status == -1 ? 3 : 4);
}
#endif

// A lattice has as many rows as the highest cell number, but only the rows
// that hold cells take storage, in the placement as in the lattice: within
// the same 160 MB, a cell numbered 2147483647 ends the run as it would
// anywhere.
TEST(HostileInput, RowsWithoutCellsTakeNoStorage) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  testing::TempFile file("40\nN1 1\nC1 N1 N1\nC-2147483648 N1 N1\nC2147483648 N1 N1\n");
  EXPECT_EXIT(runUnderAddressLimit(file.path()), ::testing::ExitedWithCode(3),
              "^Unable to locate cells 18468 and 6335\n$");
#endif
}

// The reader asks storage for cells and weights ahead, from the size of the
// file: a file of 64 MB, nearly all of it blank lines, would have it ask for
// more than 100 MB. Within 100 MB of address space it reads the few cells as
// they come instead, and the run ends as it would anywhere.
TEST(HostileInput, StorageAskedAheadThatCannotBeObtained) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  std::string netlist = "8\nN1 1\nC1 N1 N1\nC3 N1 N1\n";
  netlist.append(std::size_t{64} << 20, '\n');
  testing::TempFile file(netlist);
  netlist = {};
  EXPECT_EXIT(runUnderAddressLimit(file.path(), 100), ::testing::ExitedWithCode(3),
              "^Unable to locate cells 3 and 2\n$");
#endif
}

TEST(HostileInput, StorageThatCannotBeObtained) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  // A million cells, each on two nets of its own: the per-net storage alone
  // needs more than the address space the child is left.
  std::string netlist = "40\n";
  netlist.reserve(40 * 1000 * 1000);
  for (int n = 1; n <= 2000000; ++n) {
    netlist += 'N';
    netlist += std::to_string(n) + " 1\n";
  }
  for (int c = 1; c <= 1000000; ++c) {
    netlist += 'C';
    netlist +=
        std::to_string(c) + " N" + std::to_string(2 * c - 1) + " N" + std::to_string(2 * c) + "\n";
  }
  testing::TempFile file(netlist);
  netlist = {};
  EXPECT_EXIT(runUnderAddressLimit(file.path()), ::testing::ExitedWithCode(3),
              "Unable to obtain storage for the netlist and its placement\n");
#endif
}

}  // namespace
}  // namespace orvalen
