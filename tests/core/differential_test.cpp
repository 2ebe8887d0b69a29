// The fast engine beside the plain one, on generated netlists: every question
// a move asks gets the same answer from both, after every change the lattices
// match slot for slot and the kept cost equals the full recomputation, and
// whole runs print the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "oracle/lockstep.h"
#include "oracle/plain_cost.h"
#include "oracle/plain_placement.h"
#include "test_support.h"

namespace orvalen {
namespace {

struct Shape {
  int cells;
  int columns;
  int netLines;
  int highestNet;  // highest net named on cell lines, may pass the net lines
  bool duplicates;
  bool gap;
};

// Every choice comes from the given source, in a fixed order, so a seed reproduces the same
// netlist text. Changing the number or order of draws changes every netlist generated after it.
std::string generateNetlist(const Shape& shape, RandomSource& random) {
  // The extra 0 to 3 leaves a remainder without adding a column: for 3 columns the width is 12 to
  // 15, and a quarter of it, rounded down, is still 3.
  std::string text = std::to_string(4 * shape.columns + random.randomInRange(0, 3)) + "\n";
  for (int n = 1; n <= shape.netLines; ++n) {
    text += 'N';
    // Weights may be zero or negative, so a longer net does not always cost more.
    text += std::to_string(n) + " " + std::to_string(random.randomInRange(-2, 6)) + "\n";
  }
  std::vector<int> numbers;
  for (int c = 1; c <= shape.cells; ++c) {
    numbers.push_back(c);
  }
  if (shape.gap && shape.cells > 2) {
    // The last index is left out of the range, so the highest number stays and the removed one is
    // a real gap: of 5 cells, one of 1 to 4 goes.
    numbers.erase(numbers.begin() + random.randomInRange(0, shape.cells - 2));
  }
  // Runs after the gap is made, so one of the three repeats may bring the removed number back.
  if (shape.duplicates) {
    for (int i = 0; i < 3; ++i) {
      numbers.push_back(random.randomInRange(1, shape.cells));
    }
  }
  // Shuffles from the back, swapping each entry with one at or before it, so the cell lines come
  // in no particular order.
  for (std::size_t i = numbers.size(); i > 1; --i) {
    std::swap(numbers[i - 1], numbers[static_cast<std::size_t>(
                                  random.randomInRange(0, static_cast<std::int32_t>(i) - 1))]);
  }
  for (int number : numbers) {
    text += 'C';
    text += std::to_string(number);
    const int nets = random.randomInRange(2, 5);
    for (int n = 0; n < nets; ++n) {
      // Starts at net 0, which has no net line, and may name the same net twice on one cell.
      text += " N" + std::to_string(random.randomInRange(0, shape.highestNet));
    }
    text += "\n";
  }
  return text;
}

Shape randomShape(RandomSource& random) {
  Shape shape;
  // One shape in four has only 1 to 3 cells, which brings up the cases where a move finds little
  // or no room.
  shape.cells =
      random.randomInRange(1, 4) == 1 ? random.randomInRange(1, 3) : random.randomInRange(4, 24);
  shape.columns = random.randomInRange(1, 6);
  shape.netLines = random.randomInRange(1, 8);
  // Up to three nets above the last net line may be named, so some cells can sit on nets that were
  // given no weight.
  shape.highestNet = shape.netLines + random.randomInRange(0, 3);
  shape.duplicates = random.randomInRange(0, 4) == 0;
  shape.gap = random.randomInRange(0, 6) == 0;
  return shape;
}

TEST(Differential, FastEngineMatchesThePlainOneMoveByMove) {
  RandomSource generator;
  generator.seedRandom(31337);
  int runs = 0;
  int failedRuns = 0;
  int changes = 0;
  for (int trial = 0; trial < 120; ++trial) {
    const std::string netlist = generateNetlist(randomShape(generator), generator);
    const auto loaded = testing::loadText(netlist);
    if (!loaded.netlist.isUsable()) {
      continue;
    }
    Placement fast(loaded.netlist, loaded.lattice);
    oracle::PlainPlacement plain(loaded.netlist, loaded.lattice);
    // The annealer drives this pair as if it were one placement, so both engines face the same
    // moves from a single random source.
    oracle::Lockstep lockstep(fast, plain);
    RandomSource random;
    random.seedRandom(static_cast<std::uint32_t>(trial) * 7919u);
    // 0.5 gives a single stage, while 40 gives 17, since 40 x 0.8^16 is 1.13 and the next step
    // falls below 1. Braces evaluate from left to right, so the temperature is drawn before the
    // effort.
    const ScheduleParameters parameters{generator.randomInRange(1, 3) == 1 ? 0.5 : 40.0,
                                        generator.randomInRange(1, 30), 1.1};
    const bool finished = !anneal(lockstep, random, parameters);
    // Checked for failed runs too: the engines must agree up to the point where the run ended. The
    // netlist is printed so that a mismatch can be replayed.
    ASSERT_EQ(lockstep.mismatch(), "") << "netlist:\n" << netlist;
    ++runs;
    failedRuns += finished ? 0 : 1;
    changes += lockstep.changes();
  }
  // The generated netlists reach both endings, and the moves change things.
  EXPECT_GT(runs, 80);
  EXPECT_GT(failedRuns, 0);
  EXPECT_LT(failedRuns, runs);
  EXPECT_GT(changes, 10000);
}

TEST(Differential, WholeRunsGiveTheSameResult) {
  RandomSource generator;
  generator.seedRandom(4242);
  for (int trial = 0; trial < 60; ++trial) {
    const std::string netlist = generateNetlist(randomShape(generator), generator);
    // Unusable netlists are not skipped here, since both programs must also report the same
    // outcome for them.
    const auto loaded = testing::loadText(netlist);
    // Efforts from -2 to 0 are included; such a stage still makes one move.
    const ScheduleParameters parameters{30.0, generator.randomInRange(-2, 20), 1.2};
    const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(trial);
    const RunResult fast = runPlacement(loaded.netlist, parameters, seed);
    const RunResult plain = oracle::runPlainPlacement(loaded.netlist, parameters, seed);
    EXPECT_EQ(fast.outcome, plain.outcome) << netlist;
    EXPECT_EQ(fast.failure, plain.failure) << netlist;
    EXPECT_EQ(fast.bestRows, plain.bestRows) << netlist;
    EXPECT_EQ(fast.bestCost, plain.bestCost) << netlist;
    EXPECT_EQ(fast.moveCount, plain.moveCount) << netlist;
  }
}

// The incremental cost beside its plain twin, which recomputes the whole
// cost after every change: driven by the same draws, the two placements must
// make the same run, stage for stage.
TEST(Differential, IncrementalCostMatchesItsPlainTwin) {
  RandomSource generator;
  generator.seedRandom(777);
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    const std::string netlist = generateNetlist(randomShape(generator), generator);
    const auto loaded = testing::loadText(netlist);
    if (!loaded.netlist.isUsable()) {
      continue;
    }
    const ScheduleParameters parameters{20.0, generator.randomInRange(1, 12), 1.2};
    std::vector<StageRecord> fastStages, plainStages;
    Placement fast(loaded.netlist, loaded.lattice);
    // The same placement template with another cost class, so a difference between the runs points
    // to the cost.
    BasicPlacement<oracle::PlainPlacementCost> plain(loaded.netlist, loaded.lattice);
    // Each run needs its own source with the same seed; with a shared one the second run would
    // continue where the first stopped and draw different moves.
    RandomSource fastRandom, plainRandom;
    fastRandom.seedRandom(static_cast<std::uint32_t>(trial));
    plainRandom.seedRandom(static_cast<std::uint32_t>(trial));
    const RunResult a = annealPlacement(fast, fastRandom, parameters,
                                        [&](const StageRecord& r) { fastStages.push_back(r); });
    const RunResult b = annealPlacement(plain, plainRandom, parameters,
                                        [&](const StageRecord& r) { plainStages.push_back(r); });
    EXPECT_EQ(a.failure, b.failure) << netlist;
    EXPECT_EQ(a.bestRows, b.bestRows) << netlist;
    EXPECT_EQ(a.bestCost, b.bestCost) << netlist;
    // Must stop the test on a difference, because the loop below indexes both lists by the length
    // of the first.
    ASSERT_EQ(fastStages.size(), plainStages.size()) << netlist;
    for (std::size_t i = 0; i < fastStages.size(); ++i) {
      EXPECT_EQ(fastStages[i].endCost, plainStages[i].endCost) << netlist;
      EXPECT_EQ(fastStages[i].accepted, plainStages[i].accepted) << netlist;
    }
    compared += static_cast<int>(fastStages.size());
  }
  // A full run from 20 has 14 stages, so 80 trials give at most 1120. The bound fails if too many
  // netlists are skipped or end early.
  EXPECT_GT(compared, 1000);
}

// The same on a netlist whose cost tables are larger than a core's cache and
// whose rows are long, so that the update fetches memberships and nets ahead
// along every row shift.
TEST(Differential, IncrementalCostOfALargeNetlistMatchesItsPlainTwin) {
  RandomSource generator;
  generator.seedRandom(99);
  // 2500 cells on 100 columns with 2500 nets, all of them with net lines, and neither repeats nor
  // a gap, so no cell number is missing for a swap.
  const Shape shape{2500, 100, 2500, 2500, false, false};
  const std::string netlist = generateNetlist(shape, generator);
  const auto loaded = testing::loadText(netlist);
  ASSERT_TRUE(loaded.netlist.isUsable());
  const ScheduleParameters parameters{20.0, 3, 1.2};
  Placement fast(loaded.netlist, loaded.lattice);
  BasicPlacement<oracle::PlainPlacementCost> plain(loaded.netlist, loaded.lattice);
  RandomSource fastRandom, plainRandom;
  fastRandom.seedRandom(5);
  plainRandom.seedRandom(5);
  std::vector<StageRecord> fastStages, plainStages;
  const RunResult a = annealPlacement(fast, fastRandom, parameters,
                                      [&](const StageRecord& r) { fastStages.push_back(r); });
  const RunResult b = annealPlacement(plain, plainRandom, parameters,
                                      [&](const StageRecord& r) { plainStages.push_back(r); });
  EXPECT_EQ(a.failure, b.failure);
  EXPECT_EQ(a.bestRows, b.bestRows);
  EXPECT_EQ(a.bestCost, b.bestCost);
  ASSERT_EQ(fastStages.size(), plainStages.size());
  std::int64_t accepted = 0;
  for (std::size_t i = 0; i < fastStages.size(); ++i) {
    EXPECT_EQ(fastStages[i].endCost, plainStages[i].endCost) << "stage " << i;
    accepted += fastStages[i].accepted;
  }
  // Efforts grow 3, 4, 5, 6, 8 and so on up to 48 over 14 stages, 251 moves in all. Enough of them
  // must be kept for the incremental update to be exercised.
  EXPECT_GT(accepted, 100);
}

}  // namespace
}  // namespace orvalen
