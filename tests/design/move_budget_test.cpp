// The move budget: schedules counted against efforts worked out by hand and
// against the moves real runs make, the chosen M against its neighbours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/move_budget.h"
#include "kit_support.h"
#include "move_budget_fixtures.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

constexpr std::int32_t kLargestM = std::numeric_limits<std::int32_t>::max();
const double kInfinity = std::numeric_limits<double>::infinity();

TEST(KitMoveBudget, SchedulesCountTheMovesOfEveryStage) {
  const std::vector<std::int64_t> defaultEfforts = {
      10, 11, 12, 13,  14,  15,  16,  17,  18,  19,  20,  21,  23,  25,  27,  29, 31,
      33, 35, 37, 39,  41,  44,  47,  50,  53,  56,  59,  62,  66,  70,  74,  78, 82,
      87, 92, 97, 102, 108, 114, 120, 126, 133, 140, 147, 155, 163, 172, 181, 191};
  ASSERT_EQ(defaultEfforts.size(), 50u);
  struct Case {
    const char* what;
    ScheduleParameters parameters;
    std::optional<std::int64_t> moves;
  };
  const Case cases[] = {
      {"the defaults' 50 efforts",
       {},
       std::accumulate(defaultEfforts.begin(), defaultEfforts.end(), std::int64_t{0})},
      {"T0 1.25 cools to exactly 1.0: one stage", {1.25, 10, 1.05}, 10},
      {"T0 1.3: stages at 1.3 and 1.04", {1.3, 10, 1.05}, 10 + 11},
      {"T0 1.0: one stage", {1.0, 7, 1.05}, 7},
      {"T0 0: one stage", {0.0, 7, 1.05}, 7},
      {"a negative T0: one stage", {-40.0, 7, 1.05}, 7},
      {"M 0: one move in each of 50 stages", {65536.0, 0, 1.05}, 50},
      {"a negative M: one move a stage", {65536.0, -3, 1.05}, 50},
      {"Beta 0.5: 10, 5, 3, 2, then 1 to the end", {65536.0, 10, 0.5}, 10 + 5 + 3 + 2 + 46},
      {"Beta 0: the effort is 0 from the second stage on", {65536.0, 10, 0.0}, 10 + 49},
      {"a negative Beta: efforts 3, -6, 12, -24", {2.0, 3, -2.0}, 3 + 1 + 12 + 1},
      {"the largest M saturates and stays", {1.3, kLargestM, 1.05}, 2 * std::int64_t{kLargestM}},
      {"an infinite Beta saturates", {1.3, 1, kInfinity}, 1 + std::int64_t{kLargestM}},
      {"an infinite T0 never ends", {kInfinity, 10, 1.05}, std::nullopt},
      {"minus infinity: one stage", {-kInfinity, 10, 1.05}, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scheduleMoves(c.parameters), c.moves) << c.what;
  }
}

TEST(KitMoveBudget, SchedulesMakeTheMovesOfARealRun) {
  const testing::Loaded loaded = testing::loadText(kSixCells);
  const ScheduleParameters schedules[] = {
      {},
      {1.25, 10, 1.05},
      {1.3, 10, 1.05},
      {0.0, 3, 1.05},
      {500.0, 0, 1.05},
      {500.0, -2, 1.2},
      {500.0, 10, 0.5},
      {500.0, 4, 1.3},
      {50.0, 3, -1.5},
      {9.0, 20, 0.0},
  };
  for (const ScheduleParameters& p : schedules) {
    const RunResult run = runPlacement(loaded.netlist, p, 5u);
    ASSERT_EQ(run.outcome, RunOutcome::kFinished);
    EXPECT_EQ(scheduleMoves(p), run.moveCount) << p.T0 << " " << p.M << " " << p.Beta;
  }
}

TEST(KitMoveBudget, MovesGrowStrictlyWithM) {
  for (const double Beta : {1.05, 1.5, 1.0, 0.5, 0.0, -0.7, -2.0}) {
    std::int64_t before = 0;
    for (std::int32_t M = 1; M <= 300; ++M) {
      const std::int64_t moves = scheduleMoves({65536.0, M, Beta}).value_or(-1);
      EXPECT_GT(moves, before) << "M " << M << " Beta " << Beta;
      before = moves;
    }
  }
}

TEST(KitMoveBudget, ChoosesTheMNearestTheBudget) {
  struct Case {
    double T0;
    double Beta;
    std::int64_t cells;
    double movesPerCell;
    std::int32_t M;  // worked out by hand; 0 where only the neighbours are checked
  };
  const Case cases[] = {
      {65536.0, 1.05, 3375, 1.0, 10},  // the defaults' own 3375 moves
      {65536.0, 1.05, 12000, 1.0, 0},
      {65536.0, 1.05, 12000, 200.0, 0},
      {65536.0, 1.05, 12000, 0.5, 0},
      {65536.0, 1.2, 777, 3.3, 0},
      {65536.0, 0.5, 500, 1.0, 0},
      {300.0, 1.3, 60, 40.0, 0},
      {1.0, 1.05, 1, 7.0, 7},    // one stage: M itself
      {1.0, 1.05, 2, 1.25, 2},   // 2.5: between 2 and 3, the smaller
      {1.3, 1.05, 1, 22.0, 10},  // 10 + 11 = 21 and 11 + 12 = 23: the smaller
      {1.3, 1.05, 1, 22.5, 11},
      {1.3, 1.05, 6, 5.0, 14},  // 14 + 15 = 29 and 15 + 16 = 31 around 30
      {65536.0, 1.05, 10, 1e-9, 1},
      {65536.0, 1.05, 1, 1.0, 1},  // below what M 1 makes
  };
  for (const Case& c : cases) {
    const std::int32_t M = budgetedM(c.T0, c.Beta, c.cells, c.movesPerCell);
    const double target = c.movesPerCell * static_cast<double>(c.cells);
    const auto distance = [&](std::int64_t m) {
      return std::fabs(static_cast<double>(movesByHand(c.T0, m, c.Beta)) - target);
    };
    const std::string what = "T0 " + std::to_string(c.T0) + " Beta " + std::to_string(c.Beta) +
                             " target " + std::to_string(target);
    if (c.M != 0) {
      EXPECT_EQ(M, c.M) << what;
    }
    ASSERT_GE(M, 1) << what;
    EXPECT_EQ(scheduleMoves({c.T0, M, c.Beta}), movesByHand(c.T0, M, c.Beta)) << what;
    EXPECT_LE(distance(M), distance(std::int64_t{M} + 1)) << what;
    if (M > 1) {
      EXPECT_LT(distance(M), distance(std::int64_t{M} - 1)) << what << ": M " << M;
    }
  }
}

TEST(KitMoveBudget, BudgetsNoMCanMeet) {
  // One stage of M moves: beyond the largest M there is none nearer.
  EXPECT_EQ(budgetedM(1.0, 1.05, 1000, 1e12), kLargestM);
  EXPECT_EQ(budgetedM(65536.0, 1.05, 2, 1e300), kLargestM);
  EXPECT_EQ(budgetedM(65536.0, 1.05, 1000, 1e308), kLargestM);  // a product beyond doubles
  // Two stages: once 1.05 M passes the int32 maximum (M of 2045222521 and
  // up), the second stage makes that maximum, so M moves and then 2^31 - 1.
  EXPECT_EQ(budgetedM(1.3, 1.05, 1, 2.0 * kLargestM - 1e8), kLargestM - 100'000'000);
  EXPECT_EQ(budgetedM(1.3, 1.05, 2, kLargestM - 5e7), kLargestM - 100'000'000);
  // Every M of an endless schedule makes as many moves: the smallest.
  EXPECT_EQ(budgetedM(kInfinity, 1.05, 100, 5.0), 1);
  // No cells, no moves.
  EXPECT_EQ(budgetedM(65536.0, 1.05, 0, 5.0), 1);
}

}  // namespace
}  // namespace orvalen::kit
