#include "app/command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace orvalen {
namespace {

// The usage text is a required message, fixed word for word: an empty line
// first, the program's name as written whatever name it was started under,
// every dash in column 12, the run's defaults. Written here from what it must
// say, not copied from the program, so that any change to it fails.
constexpr const char* kUsage =
    "\nUsage is:\n"
    "orvalen <filename> [T0] [M] [Beta]\n"
    "<filename> - Name of input file\n"
    "[T0]       - Initial temperature = 65536.0\n"
    "[M]        - Initial Metropolis Effort = 10\n"
    "[Beta]     - Metropolis effort increase parameter (>1) = 1.05\n";

using testing::CapturedRun;
using testing::captureRun;

CapturedRun run(const std::vector<std::string>& arguments) {
  return captureRun(std::nullopt, arguments);
}

TEST(CommandLine, WrongArgumentCountPrintsUsage) {
  for (const auto& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "1", "2", "3", "4"}}) {
    const CapturedRun o = run(arguments);
    EXPECT_EQ(o.status, -1);
    EXPECT_EQ(o.out, kUsage);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.clockReadings, 0);
  }
}

TEST(CommandLine, ArgumentsAndDefaults) {
  struct Case {
    std::vector<std::string_view> arguments;
    double T0;
    std::int32_t M;
    double Beta;
  };
  const Case cases[] = {
      {{"f"}, 65536.0, 10, 1.05},
      {{"f", "letters"}, 0.0, 10, 1.05},
      {{"f", "12.5abc", "7.9"}, 12.5, 7, 1.05},
      {{"f", " 2.5e3", "1e3", "0.5"}, 2500.0, 1, 0.5},
      {{"f", "1", "-3", "x"}, 1.0, -3, 0.0},
      {{"f", "1", "99999999999", "1e999"},
       1.0,
       std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<double>::infinity()},
      {{"f", "nan", "-99999999999", "inf"}, 0.0, std::numeric_limits<std::int32_t>::min(), 0.0},
  };
  for (const Case& c : cases) {
    const auto line = parseCommandLine(c.arguments);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->path, "f");
    EXPECT_EQ(line->parameters.T0, c.T0);
    EXPECT_EQ(line->parameters.M, c.M);
    EXPECT_EQ(line->parameters.Beta, c.Beta);
  }
}

TEST(CommandLine, RunningTimeBorrowsAcrossTheSecond) {
  EXPECT_EQ(runningTimeLine({100, 900}, {102, 100}),
            "\nRunning time of Orvalen: 1 seconds\t200 milliseconds.\n");
  EXPECT_EQ(runningTimeLine({5, 999}, {6, 0}),
            "\nRunning time of Orvalen: 0 seconds\t1 milliseconds.\n");
}

TEST(CommandLine, UnusableFileStillReportsTheTime) {
  const CapturedRun o = run({"/nonexistent/netlist %s %n"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "Unable to glean useful information from file: /nonexistent/netlist %s %n\n");
  EXPECT_EQ(o.out, "\nRunning time of Orvalen: 1 seconds\t200 milliseconds.\n");
}

}  // namespace
}  // namespace orvalen
