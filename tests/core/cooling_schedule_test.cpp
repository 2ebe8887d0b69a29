/*
 * Runs the whole annealing loop on small netlists and checks the record its observer receives for
 * each stage: temperature, effort, moves, windows and costs. Most tests pass netlist text and
 * parameters to one helper, which loads the text, anneals with a fixed seed and returns the
 * records in stage order. The last test scripts its draws instead, because its costs depend on one
 * exact move. The effort growth is also called directly, to reach the ends of the 32-bit range.
 */
#include "anneal/cooling_schedule.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "anneal/placement.h"
#include "placement_fixtures.h"
#include "scripted_random.h"
#include "test_support.h"

namespace orvalen {
namespace {

// A netlist of `cells` cells on a lattice `width` / 4 columns wide.
std::string netlistOf(int cells, int width) {
  std::string text = std::to_string(width) + "\nN1 1\nN2 1\n";
  // Odd cells join both nets and even cells name net 1 twice: cell 1 gives "C1 N2 N1", cell 2
  // gives "C2 N1 N1".
  for (int c = 1; c <= cells; ++c) {
    text += 'C';
    text += std::to_string(c) + " N" + std::to_string(1 + c % 2) + " N1\n";
  }
  return text;
}

// The seed is fixed, so equal arguments give equal records. A true result from anneal means the
// run failed, which fails the calling test.
std::vector<StageRecord> stagesOf(const std::string& netlist, ScheduleParameters parameters) {
  const auto loaded = testing::loadText(netlist);
  Placement placement(loaded.netlist, loaded.lattice);
  RandomSource random;
  random.seedRandom(123);
  std::vector<StageRecord> stages;
  const StageObserver observer = [&](const StageRecord& r) { stages.push_back(r); };
  EXPECT_FALSE(anneal(placement, random, parameters, observer));
  return stages;
}

TEST(CoolingSchedule, DefaultParametersRunFiftyStages) {
  const auto stages = stagesOf(netlistOf(4, 16), ScheduleParameters{});
  // Each effort is the one before times 1.05, rounded up: 10 gives 10.5 and so 11, 20 gives
  // exactly 21, and 21 gives 22.05 and so 23.
  const std::vector<std::int32_t> expected = {
      10, 11, 12, 13,  14,  15,  16,  17,  18,  19,  20,  21,  23,  25,  27,  29, 31,
      33, 35, 37, 39,  41,  44,  47,  50,  53,  56,  59,  62,  66,  70,  74,  78, 82,
      87, 92, 97, 102, 108, 114, 120, 126, 133, 140, 147, 155, 163, 172, 181, 191};
  std::vector<std::int32_t> efforts;
  for (const StageRecord& s : stages) {
    efforts.push_back(s.effort);
    EXPECT_EQ(s.moves, s.effort);
  }
  EXPECT_EQ(efforts, expected);
  EXPECT_EQ(stages.front().temperature, 65536.0);
  // Each stage cools by a factor of 0.8, and 65536 x 0.8^49 = 1.1692. One more step would fall
  // below 1, which ends the schedule at fifty stages.
  EXPECT_NEAR(stages.back().temperature, 1.1692, 1e-4);
}

TEST(CoolingSchedule, RangeLimiterOfTheWorkedExample) {
  // 20 rows and 10 columns: rowWindow starts at 20 and columnWindow4 at 40.
  const auto stages = stagesOf(netlistOf(20, 40), ScheduleParameters{65536.0, 10, 1.05});
  ASSERT_EQ(stages.size(), 50u);
  struct Expected {
    std::int32_t effort, rowWindow, columnWindow4;
  };
  // columnWindow4 counts columns times four, so it moves in steps of 4: it stays at 40, ten
  // columns, for four stages and then drops to 36, nine columns.
  const Expected passes[] = {{10, 20, 40}, {11, 19, 40}, {12, 18, 40}, {13, 17, 40}, {14, 16, 36}};
  for (std::size_t i = 0; i < std::size(passes); ++i) {
    EXPECT_EQ(stages[i].effort, passes[i].effort) << "stage " << i + 1;
    EXPECT_EQ(stages[i].rowWindow, passes[i].rowWindow) << "stage " << i + 1;
    EXPECT_EQ(stages[i].columnWindow4, passes[i].columnWindow4) << "stage " << i + 1;
  }
  for (const StageRecord& s : stages) {
    EXPECT_EQ(s.columnWindow4 % 4, 0);
    // Stage 1 takes its windows from the lattice size, which can lie below the floor of 3 rows and
    // 12, three columns. The check therefore starts at stage 2.
    if (s.stage > 1) {
      EXPECT_GE(s.rowWindow, 3);
      EXPECT_GE(s.columnWindow4, 12);
    }
  }
}

TEST(CoolingSchedule, StartingTemperatureDecidesTheStages) {
  struct Case {
    double T0;
    std::size_t stages;
  };
  // The first stage runs whatever the temperature; another follows only while the cooled value is
  // above 1. 1.25 cools to exactly 1.0 and stops, while 1.3 cools to 1.04, runs again, and stops
  // at 0.832.
  const Case cases[] = {{1.25, 1}, {1.3, 2},  {1.0, 1},
                        {0.0, 1},  {-7.5, 1}, {-std::numeric_limits<double>::infinity(), 1}};
  for (const Case& c : cases) {
    const auto stages = stagesOf(netlistOf(3, 8), ScheduleParameters{c.T0, 6, 1.05});
    ASSERT_EQ(stages.size(), c.stages) << c.T0;
    EXPECT_EQ(stages[0].temperature, c.T0);
    EXPECT_EQ(stages[0].effort, 6);
    EXPECT_EQ(stages[0].rowWindow, 3);
    EXPECT_EQ(stages[0].columnWindow4, 8);
  }
  EXPECT_EQ(stagesOf(netlistOf(3, 8), ScheduleParameters{1.3, 6, 1.05})[1].temperature, 0.8 * 1.3);
}

TEST(CoolingSchedule, EffortGrowth) {
  struct Case {
    std::int32_t M;
    double Beta;
    std::vector<std::int32_t> efforts;  // of the first stages
  };
  // Rounding up keeps a shrinking positive effort from reaching 0: 5 x 0.5 = 2.5 gives 3, then 2,
  // then 1, and 0.5 gives 1 again. Zero stays zero, and a negative effort keeps its sign.
  const Case cases[] = {
      {0, 1.05, {0, 0, 0, 0}},
      {10, 0.0, {10, 0, 0, 0}},
      {10, 0.5, {10, 5, 3, 2, 1, 1, 1}},
      {-4, 2.0, {-4, -8, -16}},
  };
  for (const Case& c : cases) {
    const auto stages = stagesOf(netlistOf(3, 8), ScheduleParameters{100.0, c.M, c.Beta});
    for (std::size_t i = 0; i < c.efforts.size(); ++i) {
      EXPECT_EQ(stages[i].effort, c.efforts[i]) << "M " << c.M << " Beta " << c.Beta;
      // A stage makes at least one move, even when its effort is zero or negative.
      EXPECT_EQ(stages[i].moves, std::max(1, c.efforts[i]));
    }
  }
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(growEffort(20, 1.05), 21);
  // Products beyond the 32-bit range stop at its nearest end instead of wrapping round.
  EXPECT_EQ(growEffort(kMax, 1.05), kMax);
  EXPECT_EQ(growEffort(3, inf), kMax);
  EXPECT_EQ(growEffort(-3, inf), kMin);
  EXPECT_EQ(growEffort(0, inf), 0);  // 0 x infinity is not a number
  EXPECT_EQ(growEffort(kMin, 1.5), kMin);
}

TEST(CoolingSchedule, NarrowLatticesRaiseTheirWindowsToTheFloor) {
  // One row (and two rows): rowWindow is 3 from the second stage on.
  for (int cells : {1, 2}) {
    const auto stages = stagesOf(netlistOf(cells, 40), ScheduleParameters{});
    EXPECT_EQ(stages[0].rowWindow, cells);
    EXPECT_EQ(stages[1].rowWindow, 3);
  }
  // Two columns: columnWindow4 8 becomes 12 in pass 19, at T = 944.47.
  const auto stages = stagesOf(netlistOf(4, 8), ScheduleParameters{});
  // Index i holds stage i + 1, so index 19 below is stage 20, at 65536 x 0.8^19 = 944.47.
  for (std::size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(stages[i].columnWindow4, 8) << "stage " << i + 1;
  }
  EXPECT_EQ(stages[19].columnWindow4, 12);
  EXPECT_NEAR(stages[19].temperature, 944.47, 0.01);
}

// What a stage record says of its stage, on one scripted move that raises the
// cost at a negative temperature (which keeps every move): cells 1 and 2 share
// net 1 (weight 3) side by side; cell 2 goes down to (1,1), and net 1 then
// spans 8. The stage ends at cost 24; the best stays the start, 12.
TEST(CoolingSchedule, StageRecordsTellTheEndAndTheBestApart) {
  const std::vector<Cell> cells = {Cell(1, 1, 1), Cell(2, 1, 1), Cell(3, 2, 2)};
  const testing::Fixture f = testing::fixtureWith(4, 3, cells, {{0, 1}, {2}}, {3, 1}, 2);
  Placement placement(f.netlist, f.lattice);
  // After one draw ahead of the proposal come cell 2, row offset 1 and column offset 0, which take
  // the cell from (0,1) to (1,1). The last draw is used after the move.
  testing::ScriptedRandom random({0, 2, 1, 0, 500});
  std::vector<StageRecord> stages;
  EXPECT_FALSE(anneal(placement, random, ScheduleParameters{-1.0, 1, 1.05},
                      [&](const StageRecord& r) { stages.push_back(r); }));
  ASSERT_EQ(stages.size(), 1u);
  const StageRecord& s = stages[0];
  EXPECT_EQ(s.stage, 1);
  EXPECT_EQ(s.temperature, -1.0);
  EXPECT_EQ(s.effort, 1);
  EXPECT_EQ(s.moves, 1);
  EXPECT_EQ(s.accepted, 1);
  // Net 1 costs its weight times its span, 3 x 8 = 24, against 3 x 4 = 12 at the start. Net 2 has
  // a single cell and adds nothing.
  EXPECT_EQ(s.endCost, 24);
  EXPECT_EQ(s.bestCost, 12);
  EXPECT_EQ(s.rowWindow, 3);
  EXPECT_EQ(s.columnWindow4, 16);
  EXPECT_TRUE(random.scriptUsedUp());
}

}  // namespace
}  // namespace orvalen
