#include "anneal/cell_index.h"

#include <gtest/gtest.h>

#include "anneal/random_source.h"
#include "oracle/plain_placement.h"
#include "placement_fixtures.h"

namespace orvalen {
namespace {

// Layouts where numbers repeat: the index must settle on the slot each scan
// settles on, for the displacement's first match and for the swap's scan that
// goes on until both slots are marked.
TEST(CellIndex, AgreesWithLatticeScansWhenNumbersRepeat) {
  RandomSource random;
  random.seedRandom(2024);
  for (int trial = 0; trial < 200; ++trial) {
    const std::int32_t columns = random.randomInRange(1, 4);
    const std::int32_t highest = random.randomInRange(1, 5);
    const std::int32_t count = random.randomInRange(1, 12);
    std::vector<Cell> cells;
    for (CellId id = 0; id < count; ++id) {
      cells.emplace_back(random.randomInRange(0, highest + 1), 1, 1);
    }
    const auto layout = testing::randomPackedLayout(random, count, columns, 4);
    PlacementState state = testing::stateWith(columns, count, cells, layout, {1}, 1);
    state.cellCount = highest;
    CellIndex index;
    index.build(state);
    const oracle::PlainPlacement plain(state);
    // Moves draw numbers from 1 to cellCount; others are never looked up.
    for (std::int32_t t = 1; t <= highest; ++t) {
      EXPECT_EQ(index.locateCell(t, state.workingLattice), plain.locateCell(t));
      for (std::int32_t u = 1; u <= highest; ++u) {
        const auto fast = index.locateSwapCells(t, u, state.workingLattice);
        const auto slow = plain.locateSwapCells(t, u);
        ASSERT_EQ(fast.has_value(), slow.has_value()) << "trial " << trial;
        if (fast) {
          EXPECT_EQ(fast->source, slow->source) << "trial " << trial << " t=" << t << " u=" << u;
          EXPECT_EQ(fast->target, slow->target) << "trial " << trial << " t=" << t << " u=" << u;
        }
      }
    }
  }
}

TEST(CellIndex, LaterDuplicateOfTheFirstNumberTakesTheSourceOver) {
  // Row-major: 1, 1, 2, 1. The swap scan stops at the 2: the source is the
  // second 1, while the displacement's scan stops at the first.
  const std::vector<Cell> cells = {Cell(1, 1, 1), Cell(1, 1, 1), Cell(2, 1, 1), Cell(1, 1, 1)};
  const PlacementState state = testing::stateWith(4, 2, cells, {{0, 1, 2, 3}}, {1}, 1);
  CellIndex index;
  index.build(state);
  EXPECT_EQ(index.locateCell(1, state.workingLattice), (Slot{0, 0}));
  const auto swap = index.locateSwapCells(1, 2, state.workingLattice);
  ASSERT_TRUE(swap);
  EXPECT_EQ(swap->source, (Slot{0, 1}));
  EXPECT_EQ(swap->target, (Slot{0, 2}));
  const auto same = index.locateSwapCells(1, 1, state.workingLattice);
  EXPECT_EQ(same->source, (Slot{0, 0}));
  EXPECT_EQ(same->target, (Slot{0, 0}));
  EXPECT_FALSE(index.locateSwapCells(1, 3, state.workingLattice));
}

}  // namespace
}  // namespace orvalen
