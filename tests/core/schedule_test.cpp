// The schedule alone: its stages, their count and their moves, against values
// worked out by hand.
#include "anneal/schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "test_support.h"

namespace orvalen {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
const double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Copies the stages in walking order so that a test can index them and ask how many there are.
std::vector<Stage> stagesOf(const Schedule& schedule) {
  std::vector<Stage> stages;
  for (const Stage& stage : schedule) {
    stages.push_back(stage);
  }
  return stages;
}

// The first stage runs at any T0. Each later one has 0.8 times the temperature before it and runs
// only while that is above 1.0: from 1.3, 1.04 still runs and 0.832 does not.
TEST(Schedule, CountsItsStagesAndMoves) {
  struct Case {
    const char* what;
    ScheduleParameters parameters;
    std::int32_t stages;
    std::int64_t moves;
  };
  // Parameters stand as T0, M, Beta. The effort may fall to zero or below, yet a stage still makes
  // one move. A negative effort is carried on as it is: with Beta -2, only -6 leads on to 12, and
  // the moves are 3 + 1 + 12 + 1 = 17. Halves go up, so 5 x 0.5 = 2.5 becomes 3.
  const Case cases[] = {
      // 10, 11, ..., 191: the 50 efforts of the defaults add up to 3375.
      {"the defaults", {}, 50, 3375},
      {"T0 1.25 cools to exactly 1.0: one stage", {1.25, 10, 1.05}, 1, 10},
      {"T0 1.3: stages at 1.3 and 1.04", {1.3, 10, 1.05}, 2, 10 + 11},
      {"T0 2: at 2, 1.6, 1.28 and 1.024", {2.0, 5, 2.0}, 4, 5 + 10 + 20 + 40},
      {"T0 1.0", {1.0, 7, 1.05}, 1, 7},
      {"T0 0", {0.0, 7, 1.05}, 1, 7},
      {"a negative T0", {-40.0, 7, 1.05}, 1, 7},
      {"minus infinity", {-kInfinity, 7, 1.05}, 1, 7},
      {"a T0 that is not a number is not above 1.0", {kNotANumber, 7, 1.05}, 1, 7},
      {"M 0: one move a stage", {65536.0, 0, 1.05}, 50, 50},
      {"a negative M: one move a stage", {65536.0, -3, 1.05}, 50, 50},
      {"Beta 0.5: 10, 5, 3, 2, then 1", {65536.0, 10, 0.5}, 50, 10 + 5 + 3 + 2 + 46},
      {"a negative Beta: 3, -6, 12, -24", {2.0, 3, -2.0}, 4, 3 + 1 + 12 + 1},
      {"a Beta that is not a number: 0 from the second stage", {1.3, 5, kNotANumber}, 2, 5 + 1},
  };
  for (const Case& c : cases) {
    const Schedule schedule(c.parameters);
    EXPECT_TRUE(schedule.ends()) << c.what;
    EXPECT_EQ(schedule.stageCount(), c.stages) << c.what;
    EXPECT_EQ(schedule.totalMoves(), c.moves) << c.what;
  }
}

// An effort beyond the int32 range stops at the nearer end of it, while the total is an int64 and
// keeps growing.
TEST(Schedule, EffortsSaturateAndTheirSumDoesNot) {
  struct Case {
    const char* what;
    ScheduleParameters parameters;
    std::int64_t moves;
  };
  // kMax x 1.05 stays at kMax, so two stages already total more than an int32 holds. An effort
  // stopped at the low end still counts as one move.
  const Case cases[] = {
      {"the largest M grows no further", {1.3, kMax, 1.05}, 2 * std::int64_t{kMax}},
      {"an infinite Beta: the largest effort", {1.3, 1, kInfinity}, 1 + std::int64_t{kMax}},
      {"the lowest M: one move a stage", {2.0, kMin, 1.5}, 4},
      {"a negative M and an infinite Beta: the lowest effort", {1.3, -1, kInfinity}, 2},
      // 1e308 x 0.8^k is above 1 for k up to 3178 (ln 1e308 / ln 1.25 =
      // 3178.2): 3179 stages of 2^31 - 1 moves each, beyond the int32 range.
      {"3179 stages of the largest effort", {1e308, kMax, 1.0}, 3179 * std::int64_t{kMax}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Schedule(c.parameters).totalMoves(), c.moves) << c.what;
  }
}

TEST(Schedule, HugeTemperaturesEndAfterThousandsOfStages) {
  // ln T0 / ln 1.25: 3178.2 for 1e308, 3180.8 for the largest double.
  EXPECT_EQ(Schedule({1e308, 1, 1.0}).stageCount(), 3179);
  // The powers of 0.8 from 0 to 3180 stay above 1.0, which makes 3181 stages. With M 1 and Beta
  // 1.0 each makes one move, so the total equals the count.
  EXPECT_EQ(Schedule({std::numeric_limits<double>::max(), 1, 1.0}).stageCount(), 3181);
  EXPECT_EQ(Schedule({std::numeric_limits<double>::max(), 1, 1.0}).totalMoves(), 3181);
}

TEST(Schedule, AnInfiniteTemperatureNeverEndsAndHasNoStages) {
  // Infinity times 0.8 is still infinity, so the temperature never comes down to 1.0. The walk has
  // to be empty, or a loop over the stages would not finish.
  const Schedule schedule({kInfinity, 10, 1.05}, 20, 10);
  EXPECT_FALSE(schedule.ends());
  EXPECT_EQ(schedule.stageCount(), std::nullopt);
  EXPECT_EQ(schedule.totalMoves(), std::nullopt);
  EXPECT_TRUE(schedule.begin() == schedule.end());
}

// The windows start from the lattice size: 3 rows give 3, and 2 columns give 4 x 2 = 8.
TEST(Schedule, TheFirstStageRunsAtT0WithMAndTheWholeLattice) {
  for (const double T0 : {1.25, 1.0, 0.0, -7.5, -kInfinity, 65536.0}) {
    const std::vector<Stage> stages = stagesOf(Schedule({T0, 6, 1.05}, 3, 2));
    ASSERT_FALSE(stages.empty()) << T0;
    EXPECT_EQ(stages[0].number, 1);
    EXPECT_EQ(stages[0].temperature, T0);
    EXPECT_EQ(stages[0].effort, 6);
    EXPECT_EQ(stages[0].rowWindow, 3);
    EXPECT_EQ(stages[0].columnWindow4, 8);
    // 1.25 x 0.8 is 1.0, which is not above 1.0, so there is no second stage from 1.25 down.
    if (T0 <= 1.25) {
      EXPECT_EQ(stages.size(), 1u) << T0;
    }
  }
}

TEST(Schedule, StagesOfTheWorkedExample) {
  // 20 rows and 10 columns: the windows start at 20 and 40.
  const std::vector<Stage> stages = stagesOf(Schedule({65536.0, 10, 1.05}, 20, 10));
  ASSERT_EQ(stages.size(), 50u);
  struct Expected {
    double temperature;
    std::int32_t effort, rowWindow, columnWindow4;
  };
  // The row window falls by one at each of these stages. The column window moves in steps of 4, so
  // it holds 40 for four stages before it drops to 36.
  const Expected first[] = {{65536.0, 10, 20, 40},
                            {52428.8, 11, 19, 40},
                            {41943.04, 12, 18, 40},
                            {33554.432, 13, 17, 40},
                            {26843.5456, 14, 16, 36}};
  for (std::size_t i = 0; i < std::size(first); ++i) {
    EXPECT_EQ(stages[i].number, static_cast<std::int32_t>(i + 1));
    // Repeated multiplication by 0.8 rounds, so temperatures get a tolerance; efforts and windows
    // are integers and must match exactly.
    EXPECT_NEAR(stages[i].temperature, first[i].temperature, 1e-9) << "stage " << i + 1;
    EXPECT_EQ(stages[i].effort, first[i].effort) << "stage " << i + 1;
    EXPECT_EQ(stages[i].rowWindow, first[i].rowWindow) << "stage " << i + 1;
    EXPECT_EQ(stages[i].columnWindow4, first[i].columnWindow4) << "stage " << i + 1;
  }
  // One more step would give about 0.935, so stage 50 is the last.
  EXPECT_NEAR(stages.back().temperature, 1.1692, 1e-4);
  EXPECT_EQ(stages.back().effort, 191);
}

TEST(Schedule, WalkingTheStagesGivesTheirCountAndMoves) {
  const ScheduleParameters schedules[] = {
      {}, {1.3, 7, 1.05}, {1000.0, 200, 1.1}, {5000.0, 10, -1.0}, {1e308, 3, 0.9}};
  for (const ScheduleParameters& p : schedules) {
    const Schedule schedule(p, 30, 12);
    std::int32_t count = 0;
    std::int64_t moves = 0;
    for (const Stage& stage : schedule) {
      EXPECT_EQ(stage.number, ++count);
      // The first stage is left out because it runs even at 1.0 or below.
      if (stage.number > 1) {
        EXPECT_GT(stage.temperature, 1.0);
      }
      // Adding moves() instead of the effort matters for Beta -1.0, where the effort swings
      // between 10 and -10 and the stages make 10 moves and 1.
      moves += stage.moves();
    }
    EXPECT_EQ(schedule.stageCount(), count) << p.T0;
    EXPECT_EQ(schedule.totalMoves(), moves) << p.T0;
  }
}

TEST(Schedule, NarrowLatticesTakeTheFloorOfTheWindows) {
  // One and two rows: the row window is 3 from the second stage on.
  for (const std::int32_t rows : {1, 2}) {
    const std::vector<Stage> stages = stagesOf(Schedule({}, rows, 10));
    // The first stage takes the row count as it is, without the floor, so the window grows from 1
    // or 2 to 3 afterwards.
    EXPECT_EQ(stages[0].rowWindow, rows);
    EXPECT_EQ(stages[1].rowWindow, 3);
  }
  // Two columns: 8 until the product falls by 4, in pass 19 at T = 944.47.
  const std::vector<Stage> stages = stagesOf(Schedule({}, 4, 2));
  for (std::size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(stages[i].columnWindow4, 8) << "stage " << i + 1;
  }
  // The floor for this window is 12, so leaving 8 makes it rise, although the temperature falls.
  EXPECT_EQ(stages[19].columnWindow4, 12);
  EXPECT_NEAR(stages[19].temperature, 944.47, 0.01);
}

// 4 x 600,000,000 is 2,400,000,000, above the int32 limit of 2147483647. Stopping at 2147483644
// keeps the window divisible by 4.
TEST(Schedule, AColumnWindowBeyondInt32IsItsLargestMultipleOf4) {
  const std::vector<Stage> stages = stagesOf(Schedule({1.0, 1, 1.0}, 5, 600'000'000));
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0].columnWindow4, 2147483644);
}

// The refusal comes before any work: no stage is reported, no move is counted, and the random
// state is still the seed 1, so nothing was drawn.
TEST(Schedule, TheAnnealingRefusesAScheduleThatNeverEnds) {
  const testing::Loaded loaded = testing::loadText("20\nN1 1\nC1 N1 N1\nC2 N1 N1\n");
  Placement placement(loaded.netlist, loaded.lattice);
  RandomSource random;
  random.seedRandom(1);
  std::int32_t stages = 0;
  const auto failure = anneal(placement, random, ScheduleParameters{kInfinity, 10, 1.05},
                              [&](const StageRecord&) { ++stages; });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, RunFailure::Kind::kInfiniteTemperature);
  EXPECT_EQ(stages, 0);
  EXPECT_EQ(placement.moveCount(), 0);
  EXPECT_EQ(random.state(), 1u);
}

}  // namespace
}  // namespace orvalen
