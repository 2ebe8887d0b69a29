// Whole runs through the library with fixed seeds, checked against outcomes
// worked out by hand from the generator's draws and the rules of the moves.
#include <gtest/gtest.h>

#include <sstream>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
#include "test_support.h"

namespace orvalen {
namespace {

using testing::captureRun;
using testing::kRunningTime;

struct RunText {
  RunOutcome outcome;
  std::string out;
  std::string err;
};

// A run through the library: the result as the program writes it, without
// the running time.
RunText runWithSeed(const std::string& netlist, ScheduleParameters parameters, std::uint32_t seed) {
  testing::TempFile file(netlist);
  std::ostringstream out, err;
  const RunResult result = runPlacement(
      file.path(), parameters, [seed] { return seed; }, err);
  writeRunResult(result, file.path(), out, err);
  return {result.outcome, out.str(), err.str()};
}

// Three cells on 2 columns (3 rows): row 0 holds cells 1 and 2, row 1 cell 3.
// Net 1 (weight 1) joins cells 1 and 3, span 4; net 2 (weight 5) joins cells
// 2 and 3 diagonally, span 8: cost 44. With T0 = 0.5 a single stage of one
// move runs, with rowWindow 3 and column reach 2.
constexpr const char* kThreeCells = "8\nN1 1\nN2 5\nC1 N1 N1\nC2 N2 N2\nC3 N1 N2\n";

TEST(WholeRun, OneImprovingDisplacement) {
  struct Case {
    std::uint32_t seed;
    const char* report;
  };
  const Case cases[] = {
      // Draws 832, 30910, 4088, 17118: a displacement (832 is even) of cell
      // 1 + 30910 % 3 = 2 from (0,1) by row offset -2 + 4088 % 5 = 1 and
      // column offset -3 + 17118 % 7 = 0, to (1,1): rows C1 / C3 C2. Net 2 then
      // spans 4: cost 4 + 20 = 24, a new best, kept without a draw.
      {243,
       "\n\n\nFinal Solution:\nRow 1:    C1   \nRow 2:    C3   C2   "
       "\n\nCost of Final Solution: 24\n"},
      // Draws 1534, 15289, 11028, 13386: cell 2 again, row offset 1, column
      // offset -1: it lands on (1,0) and cell 3 shifts right: rows C1 / C2 C3,
      // net 1 spans 8: cost 8 + 20 = 28.
      {458,
       "\n\n\nFinal Solution:\nRow 1:    C1   \nRow 2:    C2   C3   "
       "\n\nCost of Final Solution: 28\n"},
  };
  for (const Case& c : cases) {
    const RunText run = runWithSeed(kThreeCells, ScheduleParameters{0.5, 1, 1.05}, c.seed);
    EXPECT_EQ(run.outcome, RunOutcome::kFinished);
    EXPECT_EQ(run.out, c.report) << "seed " << c.seed;
    EXPECT_EQ(run.err, "");
  }
}

TEST(WholeRun, CommandLineWritesReportAndTime) {
  testing::TempFile file(kThreeCells);
  int readings = 0;
  const Clocks clocks{[&] {
                        return ++readings == 1 ? WallClockReading{5, 999} : WallClockReading{6, 0};
                      },
                      [] { return 243u; }};
  std::ostringstream out, err;
  const std::vector<std::string_view> arguments = {file.path(), "0.5", "1"};
  EXPECT_EQ(runCommandLine(arguments, clocks, out, err), 0);
  EXPECT_EQ(out.str(),
            "\n\n\nFinal Solution:\nRow 1:    C1   \nRow 2:    C3   C2   "
            "\n\nCost of Final Solution: 24\n"
            "\nRunning time of Orvalen: 0 seconds\t1 milliseconds.\n");
}

TEST(WholeRun, GapInCellNumbersEndsTheRun) {
  // Seed 243 starts with a displacement of cell 2, which no line makes.
  const RunText displaced = runWithSeed("8\nN1 1\nC1 N1 N1\nC3 N1 N1\n", ScheduleParameters{}, 243);
  EXPECT_EQ(displaced.outcome, RunOutcome::kFailed);
  EXPECT_EQ(displaced.out, "");
  EXPECT_EQ(displaced.err, "Unable to locate cell 2\n");
  // Seed 1 starts with a swap (41 is odd) of cells 1 + 18467 % 3 = 3 and 1 + 6334 % 3 = 2.
  const RunText swapped = runWithSeed("8\nN1 1\nC1 N1 N1\nC3 N1 N1\n", ScheduleParameters{}, 1);
  EXPECT_EQ(swapped.err, "Unable to locate cells 3 and 2\n");
}

TEST(WholeRun, LoneCellKeepsItsPlaceAndTheUncarriedNetCounts) {
  // One row, one column: net 1 on the only cell spans 0, net 2 on no cell
  // spans -(4 * (1 + 1) + 82) = -90 and weighs 2.
  const RunText run = runWithSeed("4\nN1 3\nN2 2\nC1 N1 N1\n", ScheduleParameters{}, 77);
  EXPECT_EQ(run.outcome, RunOutcome::kFinished);
  EXPECT_EQ(run.out, "\n\n\nFinal Solution:\nRow 1:    C1   \n\nCost of Final Solution: -180\n");
}

TEST(WholeRun, SameSeedSameRun) {
  const std::string netlist =
      "20\nN1 3\nN2 1\nN3 2\nN4 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N4\nC4 N4 N1\nC5 N1 N3\n"
      "C6 N2 N4\nC7 N1 N2 N3\nC8 N4 N4\n";
  const RunText first = runWithSeed(netlist, ScheduleParameters{}, 1735689600u);
  const RunText second = runWithSeed(netlist, ScheduleParameters{}, 1735689600u);
  EXPECT_EQ(first.out, second.out);
  const RunText other = runWithSeed(netlist, ScheduleParameters{}, 1735689601u);
  EXPECT_EQ(other.outcome, RunOutcome::kFinished);
}

TEST(WholeRun, UnusableAndUnrepresentableNetlists) {
  const RunText unusable = runWithSeed("3\nN1 1\nC1 N1 N1\n", ScheduleParameters{}, 1);
  EXPECT_EQ(unusable.outcome, RunOutcome::kUnusable);
  EXPECT_EQ(unusable.out, "");
  EXPECT_TRUE(unusable.err.starts_with("Unable to glean useful information from file: "));

  // An uncarried net of the largest weight on a lattice of 2^31 - 1 rows.
  const RunText huge = runWithSeed(
      "99999999999\nN1 99999999999\nN2 1\nC1 N2 N2\nC99999999999 N2 N2\n", ScheduleParameters{}, 1);
  EXPECT_EQ(huge.outcome, RunOutcome::kFailed);
  EXPECT_EQ(huge.err, "The net weights of this netlist make its cost exceed the 64-bit range\n");
}

}  // namespace
}  // namespace orvalen
