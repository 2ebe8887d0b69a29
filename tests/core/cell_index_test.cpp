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
    const testing::Fixture f = testing::fixtureWith(columns, count, cells, layout, {1}, 1, highest);
    CellIndex index;
    index.build(f.netlist, f.lattice);
    const oracle::PlainPlacement plain(f.netlist, f.lattice);
    // Moves draw numbers from 1 to cellCount; others are never looked up.
    for (std::int32_t t = 1; t <= highest; ++t) {
      EXPECT_EQ(index.locateCell(t, f.lattice), plain.locateCell(t));
      for (std::int32_t u = 1; u <= highest; ++u) {
        const auto fast = index.locateSwapCells(t, u, f.lattice);
        const auto slow = plain.locateSwapCells(t, u);
        ASSERT_EQ(fast.has_value(), slow.has_value()) << "trial " << trial;
        if (fast) {
          EXPECT_EQ(fast->source, slow->source) << "trial " << trial << " t=" << t << " u=" << u;
          EXPECT_EQ(fast->target, slow->target) << "trial " << trial << " t=" << t << " u=" << u;
          // Cells handed over are those in the slots.
          if (fast->sourceCell != kNoCell) {
            EXPECT_EQ(fast->sourceCell, f.lattice.cellAt(fast->source)) << "trial " << trial;
          }
          if (fast->targetCell != kNoCell) {
            EXPECT_EQ(fast->targetCell, f.lattice.cellAt(fast->target)) << "trial " << trial;
          }
        }
      }
    }
  }
}

TEST(CellIndex, LaterDuplicateOfTheFirstNumberTakesTheSourceOver) {
  // Row-major: 1, 1, 2, 1. The swap scan stops at the 2: the source is the
  // second 1, while the displacement's scan stops at the first.
  const std::vector<Cell> cells = {Cell(1, 1, 1), Cell(1, 1, 1), Cell(2, 1, 1), Cell(1, 1, 1)};
  const testing::Fixture f = testing::fixtureWith(4, 2, cells, {{0, 1, 2, 3}}, {1}, 1);
  CellIndex index;
  index.build(f.netlist, f.lattice);
  EXPECT_EQ(index.locateCell(1, f.lattice), (Slot{0, 0}));
  const auto swap = index.locateSwapCells(1, 2, f.lattice);
  ASSERT_TRUE(swap);
  EXPECT_EQ(swap->source, (Slot{0, 1}));
  EXPECT_EQ(swap->target, (Slot{0, 2}));
  const auto same = index.locateSwapCells(1, 1, f.lattice);
  EXPECT_EQ(same->source, (Slot{0, 0}));
  EXPECT_EQ(same->target, (Slot{0, 0}));
  EXPECT_FALSE(index.locateSwapCells(1, 3, f.lattice));
}

// A draw covers 32768 values, so randomInRange(1, cellCount) can yield 32768
// and that cell must be found; 32769 can never be drawn.
TEST(CellIndex, FindsTheHighestDrawableCell) {
  std::vector<Cell> cells;
  std::vector<std::vector<CellId>> layout(513);
  for (CellId id = 0; id < 32769; ++id) {
    cells.emplace_back(id + 1, 1, 1);
    layout[static_cast<std::size_t>(id / 64)].push_back(id);
  }
  const testing::Fixture f = testing::fixtureWith(64, 32769, cells, layout, {1}, 1);
  CellIndex index;
  index.build(f.netlist, f.lattice);
  EXPECT_EQ(index.locateCell(32768, f.lattice), (Slot{511, 63}));
  EXPECT_EQ(index.locateCell(1, f.lattice), (Slot{0, 0}));
  const auto swap = index.locateSwapCells(32768, 32767, f.lattice);
  ASSERT_TRUE(swap);
  EXPECT_EQ(swap->source, (Slot{511, 63}));
  EXPECT_EQ(swap->target, (Slot{511, 62}));
}

}  // namespace
}  // namespace orvalen
