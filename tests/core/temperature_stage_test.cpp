#include "anneal/temperature_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "anneal/placement.h"
#include "placement_fixtures.h"
#include "scripted_random.h"
#include "test_support.h"

namespace orvalen {
namespace {

TEST(Acceptance, BoundAgainstTheFractionSteps) {
  struct Case {
    std::int64_t increase;
    double temperature;
    int lastAccepted;  // the largest k whose fraction k * 0.001 is kept
  };
  const Case cases[] = {
      {10, 10.0, 367},  // exp(-1) = 0.36788
      {5, 10.0, 606},   // exp(-0.5) = 0.60653
      {0, 10.0, 999},   // the bound 1 keeps every fraction
      {1, 1e-300, -1},  // nothing is kept
  };
  for (const Case& c : cases) {
    const long double bound = acceptanceBound(c.increase, c.temperature);
    if (c.lastAccepted >= 0) {
      EXPECT_LT(c.lastAccepted * 0.001, bound) << c.increase << "/" << c.temperature;
    }
    if (c.lastAccepted < 999) {
      EXPECT_GE((c.lastAccepted + 1) * 0.001, bound) << c.increase << "/" << c.temperature;
    }
  }
}

TEST(Acceptance, BoundKeepsTheExtendedExponentRange) {
  EXPECT_EQ(std::exp(-1000.0), 0.0);
  EXPECT_GT(acceptanceBound(1000, 1.0), 0.0L);
  EXPECT_GT(acceptanceBound(11390, 1.0), 0.0L);
  EXPECT_EQ(acceptanceBound(11500, 1.0), 0.0L);
  // Rounded to double precision: exp(-1) as a double.
  EXPECT_EQ(acceptanceBound(1, 1.0), static_cast<long double>(std::exp(-1.0)));
  EXPECT_GT(acceptanceBound(10, -5.0), 1.0L);
  // Each bound keeps a double's 53 significant bits, below the double range too.
  for (const std::int64_t increase : {3, 700, 745, 800, 5000, 11000}) {
    int exponent = 0;
    const long double significand = std::frexp(acceptanceBound(increase, 1.0), &exponent);
    const long double scaled = std::ldexp(significand, 53);
    EXPECT_EQ(scaled, std::floor(scaled)) << increase;
    EXPECT_GT(significand, 0.0L) << increase;
  }
  EXPECT_TRUE(std::isnan(acceptanceBound(3, std::nan(""))));
}

TEST(Acceptance, DrawsOnlyWhenTheCostDoesNotFall) {
  RandomSource random;
  const std::uint32_t start = random.state();
  EXPECT_TRUE(acceptsMove(-1, 0.0, random));
  EXPECT_EQ(random.state(), start);
  EXPECT_FALSE(acceptsMove(0, 0.0, random));  // zero temperature: not even an unchanged cost
  EXPECT_NE(random.state(), start);
  EXPECT_FALSE(acceptsMove(0, -0.0, random));
  EXPECT_TRUE(acceptsMove(0, 1.0, random));
  EXPECT_TRUE(acceptsMove(1000000, -3.0, random));  // a negative temperature keeps everything
  EXPECT_FALSE(acceptsMove(0, std::nan(""), random));
}

// The stage's rule keeps the bounds it computed; it must answer exactly as
// the plain rule, also for increases that share a place in what it keeps
// (multiples of four 1024 apart, and their neighbours), increases that are
// not multiples of four, and at temperatures where the bound leaves the
// double range.
TEST(Acceptance, StageRuleAnswersAsThePlainRule) {
  const double temperatures[] = {10.0, 300.0, 2000.0, 0.37,  1e-300,
                                 0.0,  -0.0,  -3.0,   7e300, std::nan("")};
  RandomSource increases;
  increases.seedRandom(99);
  for (const double t : temperatures) {
    StageAcceptance stage(t);
    RandomSource a, b;
    a.seedRandom(5);
    b.seedRandom(5);
    for (int i = 0; i < 4000; ++i) {
      const std::int64_t increase =
          i % 3 == 0   ? 1024 * increases.randomInRange(0, 40) + increases.randomInRange(0, 3)
          : i % 3 == 1 ? 256 * increases.randomInRange(0, 40)
                       : increases.randomInRange(-5, 1500);
      ASSERT_EQ(stage.accepts(increase, a), acceptsMove(increase, t, b))
          << "increase " << increase << " at " << t;
      ASSERT_EQ(a.state(), b.state());
    }
  }
}

TEST(TemperatureStage, MakesEffortMovesAndAtLeastOne) {
  struct Case {
    std::int32_t effort;
    std::int64_t moves;
  };
  const Case cases[] = {
      {10, 10}, {1, 1}, {0, 1}, {-5, 1}, {std::numeric_limits<std::int32_t>::min(), 1}};
  for (const Case& c : cases) {
    const auto loaded = testing::loadText("8\nN1 1\nC1 N1 N2\nC2 N1 N1\n");
    Placement placement(loaded.netlist, loaded.lattice);
    placement.startAnnealing();
    for (int i = 0; i < 7; ++i) {
      placement.countMove();
    }
    RandomSource random;
    const StageResult result = annealStage(placement, random, 5.0, c.effort, 2, 8);
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.moves, c.moves) << c.effort;
    EXPECT_EQ(placement.moveCount(), 7 + c.moves);
  }
}

TEST(TemperatureStage, NewBestIsSavedAndKept) {
  // Cell 4 on row 1 shares a heavy net with cell 3 at the far end of row 0;
  // bringing them together lowers the cost, which a stage at zero
  // temperature keeps as its best.
  const auto loaded = testing::loadText("12\nN1 5\nN2 1\nC1 N2 N2\nC2 N2 N2\nC3 N1 N1\nC4 N1 N1\n");
  Placement placement(loaded.netlist, loaded.lattice);
  const std::int64_t start = placement.cost();
  placement.startAnnealing();
  RandomSource random;
  random.seedRandom(17);
  annealStage(placement, random, 0.0, 200, 2, 12);
  EXPECT_LT(placement.bestCost(), start);
  // At zero temperature every kept move lowered the cost: the working
  // placement is the best one.
  EXPECT_EQ(placement.cost(), placement.bestCost());
  EXPECT_EQ(placementCost(loaded.netlist, placement.working()), placement.cost());
}

// Cells 1 and 2 share net 1 (weight 3) side by side in row 0; cell 3 below
// them carries net 2 alone. Moving cell 2 down beside cell 3 raises the cost.
TEST(TemperatureStage, RejectedMoveLeavesThePlacementAsItWas) {
  const std::vector<Cell> cells = {Cell(1, 1, 1), Cell(2, 1, 1), Cell(3, 2, 2)};
  const testing::Fixture f = testing::fixtureWith(4, 3, cells, {{0, 1}, {2}}, {3, 1}, 2);
  Placement placement(f.netlist, f.lattice);
  placement.startAnnealing();
  const std::int64_t start = placement.cost();
  ASSERT_EQ(start, 3 * 4);
  // A displacement (kind 0) of cell 2 from (0,1) by one row, column offset
  // 0, to (1,1): net 1 spans 8. The fraction 0.0 is drawn, yet at
  // temperature 0 nothing that does not lower the cost is kept.
  testing::ScriptedRandom random({0, 2, 1, 0, 0});
  const StageResult result = annealStage(placement, random, 0.0, 1, 3, 12);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.moves, 1);
  EXPECT_EQ(result.accepted, 0);
  EXPECT_TRUE(random.scriptUsedUp());
  // The kind, the cell, the row and column offsets, the fraction.
  EXPECT_EQ(random.draws(), (std::vector<testing::ScriptedRandom::Draw>{
                                {0, 1}, {1, 3}, {-3, 3}, {-3, 3}, {0, 999}}));
  EXPECT_EQ(placement.cost(), start);
  EXPECT_EQ(placementCost(f.netlist, placement.working()), start);
  EXPECT_TRUE(std::ranges::equal(placement.working().row(0), std::vector<CellId>{0, 1}));
  EXPECT_TRUE(std::ranges::equal(placement.working().row(1), std::vector<CellId>{2}));
  EXPECT_EQ(placement.working().occupiedRows(), 2);
  EXPECT_EQ(placement.working().positionOf(1), (Slot{0, 1}));
  EXPECT_EQ(placement.bestCost(), start);
}

}  // namespace
}  // namespace orvalen
