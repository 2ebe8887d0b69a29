// Whole runs through the library with fixed seeds, checked against outcomes
// worked out by hand from the generator's draws and the rules of the moves.
#include <gtest/gtest.h>

#include <sstream>

#include "anneal/cooling_schedule.h"
#include "anneal/placement_cost.h"
#include "app/command_line.h"
#include "test_support.h"

namespace orvalen {
namespace {

using testing::CapturedRun;
using testing::captureRun;
using testing::kRunningTime;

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
    const CapturedRun run = captureRun(kThreeCells, {"{}", "0.5", "1"}, c.seed);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string(c.report) + kRunningTime) << "seed " << c.seed;
    EXPECT_EQ(run.err, "");
  }
}

TEST(WholeRun, LoneCellKeepsItsPlaceAndTheUncarriedNetCounts) {
  // One row, one column: net 1 on the only cell spans 0, net 2 on no cell
  // spans -(4 * (1 + 1) + 82) = -90 and weighs 2.
  const CapturedRun run = captureRun("4\nN1 3\nN2 2\nC1 N1 N1\n", {"{}"}, 77);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      std::string("\n\n\nFinal Solution:\nRow 1:    C1   \n\nCost of Final Solution: -180\n") +
          kRunningTime);
}

// The same seed repeats a run stage by stage; the seed is what decides it.
TEST(WholeRun, TheSeedDecidesTheRun) {
  const auto loaded = testing::loadText(
      "20\nN1 3\nN2 1\nN3 2\nN4 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N4\nC4 N4 N1\nC5 N1 N3\n"
      "C6 N2 N4\nC7 N1 N2 N3\nC8 N4 N4\n");
  RunOptions options;
  options.recordStages = true;
  const auto trace = [&](std::uint32_t seed) {
    const RunResult result = runPlacement(loaded.netlist, ScheduleParameters{}, seed, options);
    EXPECT_EQ(result.outcome, RunOutcome::kFinished);
    std::vector<std::pair<std::int64_t, std::int64_t>> stages;
    for (const StageRecord& s : result.stages) {
      stages.emplace_back(s.accepted, s.endCost);
    }
    return std::pair{stages, result.bestRows};
  };
  const auto first = trace(1735689600u);
  EXPECT_EQ(trace(1735689600u), first);
  int differing = 0;
  for (std::uint32_t seed = 1735689601u; seed <= 1735689605u; ++seed) {
    differing += trace(seed) != first ? 1 : 0;
  }
  EXPECT_GT(differing, 0);
}

// Twelve cells on heavy nets: every change of a box moves the cost by a
// multiple of 4 x 10000, so at temperatures of 2 and below no increase has an
// acceptance bound above zero (exp(-20000) is below the extended range), and
// only moves that keep or lower the cost are kept. Over the four stages the
// working cost then never rises and is always the best, and the best
// placement's cost is what a recomputation from its rows gives.
TEST(WholeRun, WhereNoIncreaseCanBeKeptTheCostNeverRises) {
  std::string text = "16\n";
  for (int n = 1; n <= 8; ++n) {
    text += "N";
    text += std::to_string(n) + " 10000\n";
  }
  for (int c = 1; c <= 12; ++c) {
    for (const auto& [lead, number] :
         {std::pair{"C", c}, {" N", 1 + c % 8}, {" N", 1 + c * 5 % 8}}) {
      text += lead;
      text += std::to_string(number);
    }
    text += "\n";
  }
  const auto loaded = testing::loadText(text);
  ASSERT_TRUE(loaded.netlist.isUsable());
  const std::int64_t start = placementCost(loaded.netlist, loaded.lattice);
  for (const std::uint32_t seed : {3u, 17u, 2024u}) {
    RunOptions options;
    options.recordStages = true;
    const RunResult result =
        runPlacement(loaded.netlist, ScheduleParameters{2.0, 300, 1.0}, seed, options);
    ASSERT_EQ(result.outcome, RunOutcome::kFinished);
    ASSERT_EQ(result.stages.size(), 4u);  // at 2, 1.6, 1.28 and 1.024
    std::int64_t previous = start;
    std::int64_t accepted = 0;
    for (const StageRecord& stage : result.stages) {
      EXPECT_LE(stage.endCost, previous) << "seed " << seed << " stage " << stage.stage;
      EXPECT_EQ(stage.endCost, stage.bestCost) << "seed " << seed << " stage " << stage.stage;
      previous = stage.endCost;
      accepted += stage.accepted;
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(result.bestCost, start) << "seed " << seed;
    EXPECT_EQ(result.moveCount, 4 * 300);
    // The best rows, by cell number (cell n is the n-th cell line), costed anew.
    std::vector<std::vector<CellId>> rows;
    for (const auto& numbers : result.bestRows) {
      auto& ids = rows.emplace_back();
      for (const std::int32_t number : numbers) {
        ids.push_back(number - 1);
      }
    }
    const CellLattice best = CellLattice::withRows(4, 12, rows);
    EXPECT_EQ(placementCost(loaded.netlist, best), result.bestCost) << "seed " << seed;
  }
}

}  // namespace
}  // namespace orvalen
