#include "anneal/placement_cost.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "anneal/placement.h"
#include "anneal/random_source.h"
#include "oracle/plain_placement.h"
#include "placement_fixtures.h"

namespace orvalen {
namespace {

using testing::Fixture;
using testing::fixtureWith;

// The cost three ways: from scratch, kept incrementally after building, and by
// the plain full scan.
void expectCost(const Fixture& f, std::int64_t expected, const char* what) {
  EXPECT_EQ(placementCost(f.netlist, f.lattice), expected) << what;
  PlacementCost kept;
  kept.build(f.netlist, f.lattice);
  EXPECT_EQ(kept.total(), expected) << what;
  EXPECT_EQ(oracle::PlainPlacement(f.netlist, f.lattice).cost(), expected) << what;
}

// Brings `kept` up to date after `changes` moved cells of `f.lattice` and
// checks it against the cost from scratch; with `undo`, takes the change back
// and checks again.
void checkChange(PlacementCost& kept, Fixture& f, const std::vector<CellShift>& changes, bool undo,
                 int step) {
  kept.update(changes);
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice)) << "step " << step;
  if (undo) {
    f.lattice.undo(changes);
    kept.revert();
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice)) << "step " << step << " undone";
  }
}

TEST(PlacementCost, SpansOfSmallNets) {
  struct Case {
    const char* what;
    std::vector<std::vector<CellId>> layout;
    std::int64_t span;
  };
  // Cell 0 carries net 1 alone unless a layout pairs it with cell 1.
  const Case cases[] = {
      {"side by side", {{0, 1}}, 4},
      {"one above the other", {{0}, {1}}, 4},
      {"diagonal", {{2, 0}, {1}}, 8},
      {"row 0 column 1 and row 2 column 4", {{2, 0}, {3}, {4, 5, 6, 7, 1}}, 20},
  };
  for (const Case& c : cases) {
    std::vector<Cell> cells = {Cell(1, 1, 9), Cell(2, 1, 9)};
    for (int i = 0; i < 6; ++i)
      cells.emplace_back(3 + i, 9, 9);
    std::vector<std::vector<CellId>> layout = c.layout;
    // Park the cells the layout leaves out in the rows after it.
    std::vector<bool> used(cells.size(), false);
    for (const auto& row : layout)
      for (CellId id : row)
        used[static_cast<std::size_t>(id)] = true;
    for (std::size_t id = 0; id < cells.size(); ++id) {
      if (!used[id])
        layout.push_back({static_cast<CellId>(id)});
    }
    expectCost(fixtureWith(5, 10, cells, layout, {3}, 1), 3 * c.span, c.what);
  }
}

TEST(PlacementCost, NetsNoPlacedCellCarries) {
  // 10 rows, 5 columns: an uncarried net spans -(4 * 15 + 82) = -142.
  EXPECT_EQ(uncarriedNetSpan(10, 5), -142);
  const std::vector<Cell> cells = {Cell(1, 1, 1), Cell(2, 1, 1)};
  expectCost(fixtureWith(5, 10, cells, {{0, 1}}, {1, 2}, 2), 4 * 1 + -142 * 2, "net 2 uncarried");
  expectCost(fixtureWith(5, 10, cells, {{0, 1}}, {1}, 2), 4, "net 2 without a weight");
}

TEST(PlacementCost, WeightsAndNetNumbers) {
  // Cells 1 and 2 side by side carry nets 1 and 2; net 7 is above netCount.
  const std::vector<Cell> cells = {Cell(1, 1, 2, 7), Cell(2, 2, 1, 7), Cell(3, 1, 1)};
  const std::vector<std::vector<CellId>> layout = {{0, 1}, {2}};
  struct Case {
    std::vector<std::int32_t> weights;
    std::int64_t cost;
  };
  // Net 1 spans cells at (0,0), (0,1), (1,0): 8; net 2 spans (0,0), (0,1): 4.
  const Case cases[] = {{{5, 3}, 5 * 8 + 3 * 4}, {{0, 3}, 12}, {{-2, 3}, -16 + 12}, {{0, 0}, 0}};
  for (const Case& c : cases) {
    expectCost(fixtureWith(4, 3, cells, layout, c.weights, 2), c.cost, "weights");
  }
  // A cell counted once however many pins carry the net.
  const std::vector<Cell> repeated = {Cell(1, 1, 1, 1, 1, 1), Cell(2, 1, 1)};
  expectCost(fixtureWith(4, 2, repeated, {{0}, {1}}, {2}, 1), 8, "repeated pins");
}

// Cells 0 to n - 1 side by side in one row, net k joining cells k - 1 and k at
// weight k. A displacement from one end of the row to the other shifts every
// cell, so every net is touched by both its cells in one update; rows short
// and long enough to take either way through the update.
TEST(PlacementCost, RowLongShiftsAndTheirUndo) {
  for (const std::int32_t n : {6, 17, 24, 40}) {
    std::vector<Cell> cells;
    std::vector<CellId> row;
    std::vector<std::int32_t> weights;
    for (std::int32_t i = 0; i < n; ++i) {
      cells.emplace_back(i + 1, i, i + 1);  // net 0 and net n take no part
      row.push_back(i);
    }
    for (std::int32_t k = 1; k < n; ++k) {
      weights.push_back(k);
    }
    Fixture f = fixtureWith(n + 5, n, cells, {row}, weights, n - 1);
    // Every net spans one column: 4 * (1 + ... + n - 1).
    const auto m = static_cast<std::int64_t>(n);
    const std::int64_t together = 2 * m * (m - 1);
    struct Shift {
      const char* what;
      Slot from, to;
      std::size_t shifted;
      std::int64_t expected;
    };
    const Shift shifts[] = {
        // Cell 0 goes to column n - 1 and the others one column left: net 1
        // spans n - 1 columns.
        {"first cell to the end",
         {0, 0},
         {0, n},
         static_cast<std::size_t>(n),
         together + 4 * (m - 2)},
        // Cell n - 2 comes to column 0 and cells 0 to n - 3 go one column right:
        // net n - 2 spans n - 2 columns, net n - 1 spans n - 1.
        {"next to last cell to the front",
         {0, n - 1},
         {0, 0},
         static_cast<std::size_t>(n - 1),
         together + 4 * (m - 3) * (m - 2) + 4 * (m - 2) * (m - 1)},
        // Again, so that every undo is followed by an update that reads what
        // it left.
        {"first cell to the end again",
         {0, 0},
         {0, n},
         static_cast<std::size_t>(n),
         together + 4 * (m - 2)},
    };
    PlacementCost kept;
    kept.build(f.netlist, f.lattice);
    ASSERT_EQ(kept.total(), together) << n;
    for (const Shift& shift : shifts) {
      std::vector<CellShift> changes;
      f.lattice.displace(shift.from, shift.to, changes);
      ASSERT_EQ(changes.size(), shift.shifted) << shift.what;
      kept.update(changes);
      EXPECT_EQ(kept.total(), shift.expected) << n << ", " << shift.what;
      EXPECT_EQ(placementCost(f.netlist, f.lattice), shift.expected) << n << ", " << shift.what;
      f.lattice.undo(changes);
      kept.revert();
      EXPECT_EQ(kept.total(), together) << n << ", " << shift.what << " undone";
    }
  }
}

// Long and short shifts on wide rows, with nets of one to many cells, repeated
// pins, weights below zero and of zero, and nets above the count, each change
// taken back at random: after every update and every undo the kept cost is
// the cost worked out from scratch.
TEST(PlacementCost, RandomShiftsOnWideRowsMatchTheCostFromScratch) {
  RandomSource random;
  random.seedRandom(2024);
  constexpr std::int32_t kColumns = 40;
  constexpr std::int32_t kRows = 6;
  constexpr std::int32_t kNets = 90;
  std::vector<Cell> cells;
  std::vector<std::vector<CellId>> layout(kRows);
  for (std::int32_t r = 0; r < kRows; ++r) {
    const std::int32_t count = random.randomInRange(28, kColumns - 2);
    for (std::int32_t c = 0; c < count; ++c) {
      const auto id = static_cast<CellId>(cells.size());
      // Nets 1 and 2 are carried by many cells; the others by a few.
      const std::int32_t hub = id % 9 == 0 ? 1 : id % 13 == 0 ? 2 : 0;
      cells.emplace_back(id + 1, hub, random.randomInRange(3, kNets + 2),
                         random.randomInRange(3, kNets), random.randomInRange(0, kNets));
      layout[static_cast<std::size_t>(r)].push_back(id);
    }
  }
  std::vector<std::int32_t> weights;
  for (std::int32_t k = 0; k < kNets; ++k) {
    weights.push_back(random.randomInRange(-3, 5));
  }
  Fixture f =
      fixtureWith(kColumns, static_cast<std::int32_t>(cells.size()), cells, layout, weights, kNets);
  PlacementCost kept;
  kept.build(f.netlist, f.lattice);
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  // With no update yet there is nothing to take back.
  kept.revert();
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  std::size_t longShifts = 0;
  for (int step = 0; step < 3000; ++step) {
    std::vector<CellShift> changes;
    const std::int32_t fromRow = random.randomInRange(0, kRows - 1);
    const std::int32_t fromColumn = random.randomInRange(0, f.lattice.rowOccupancy(fromRow) - 1);
    const std::int32_t toRow = random.randomInRange(0, kRows - 1);
    const std::int32_t room = f.lattice.rowOccupancy(toRow);
    if (random.randomInRange(0, 3) == 0) {
      const Slot other{toRow, random.randomInRange(0, room - 1)};
      f.lattice.exchange({fromRow, fromColumn}, other, changes);
    } else if (toRow == fromRow || (room < kColumns && f.lattice.rowOccupancy(fromRow) > 2)) {
      f.lattice.displace({fromRow, fromColumn}, {toRow, random.randomInRange(0, room)}, changes);
    } else {
      continue;
    }
    longShifts += changes.size() > 16 ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(checkChange(kept, f, changes, random.randomInRange(0, 1) == 0, step));
  }
  EXPECT_GT(longShifts, 200u);
}

// Small nets keep their slots in 16 bits where every slot of the lattice has a
// row and a column below 65536, in 32 bits beyond. On either side of that
// edge, with cells in the last row or column it allows and nets joining the
// first cells with the last, every update and undo keeps the cost from
// scratch.
TEST(PlacementCost, SlotsOnEitherSideOfSixteenBits) {
  struct Case {
    const char* what;
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t fullRows;    // rows 0 to fullRows - 1 hold `columns` cells
    std::int32_t cellsAfter;  // cells in each row after those, up to `rows`
  };
  const Case cases[] = {
      {"a full row of 65536 columns", 65536, 3, 1, 9},
      {"a full row of 65537 columns", 65537, 3, 1, 9},
      {"65536 rows", 2, 65536, 0, 1},
      {"65537 rows", 2, 65537, 0, 1},
      {"few cells on rows of 70000 columns", 70000, 6, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RandomSource random;
    random.seedRandom(7);
    std::vector<std::vector<CellId>> layout;
    std::int32_t count = 0;
    for (std::int32_t r = 0; r < c.rows; ++r) {
      std::vector<CellId>& row = layout.emplace_back();
      for (std::int32_t k = 0; k < (r < c.fullRows ? c.columns : c.cellsAfter); ++k) {
        row.push_back(count++);
      }
    }
    // Nets of three neighbours, nets of two joining the first cells with the
    // last, and one net of every 4096th cell; weights 1 to 3.
    const std::int32_t triples = (count + 2) / 3;
    const std::int32_t pairs = std::min(count / 2, 40);
    const std::int32_t hub = triples + pairs + 1;
    std::vector<Cell> cells;
    for (std::int32_t id = 0; id < count; ++id) {
      const std::int32_t mirror = std::min(id, count - 1 - id);
      cells.emplace_back(id + 1, id / 3 + 1, mirror < pairs ? triples + 1 + mirror : 0,
                         id % 4096 == 0 ? hub : 0);
    }
    std::vector<std::int32_t> weights;
    for (std::int32_t k = 0; k < hub; ++k) {
      weights.push_back(k % 3 + 1);
    }
    Fixture f = fixtureWith(c.columns, c.rows, cells, layout, weights, hub);
    PlacementCost kept;
    kept.build(f.netlist, f.lattice);
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
    const std::int32_t usedRows = f.lattice.occupiedRows();
    // A row or column at either end, or anywhere between.
    const auto pick = [&](std::int32_t last) {
      const std::int32_t way = random.randomInRange(0, 2);
      return way == 0 ? 0 : way == 1 ? last : random.randomInRange(0, last);
    };
    for (int step = 0; step < 40; ++step) {
      std::vector<CellShift> changes;
      const std::int32_t fromRow = pick(usedRows - 1);
      const Slot from{fromRow, pick(f.lattice.rowOccupancy(fromRow) - 1)};
      const std::int32_t toRow = pick(usedRows - 1);
      const std::int32_t room = f.lattice.rowOccupancy(toRow);
      if (toRow == fromRow && room > 1) {
        f.lattice.displace(from, {toRow, pick(room - 1)}, changes);
      } else {
        f.lattice.exchange(from, {toRow, pick(room - 1)}, changes);
      }
      ASSERT_NO_FATAL_FAILURE(checkChange(kept, f, changes, random.randomInRange(0, 1) == 0, step));
    }
  }
}

// A program driving the cost may hand it a lattice whose rows are longer than
// its columns, or move a cell further than 16-bit slots reach: the slots then
// are, or become, 32 bits, and the cost stays the cost from scratch.
TEST(PlacementCost, CellsBeyondSixteenBitsOnAnyLattice) {
  struct Case {
    const char* what;
    std::int32_t columns;  // of the lattice; its first row holds 65536 or 65537 cells
    std::int32_t firstRow;
    Slot from;  // then a cell of the second row goes here
    Slot to;
  };
  const Case cases[] = {
      {"a row longer than the lattice's columns", 4, 65537, {1, 0}, {0, 65536}},
      {"a move to column 65536", 8, 65536, {1, 0}, {0, 65536}},
      {"a move to column 65535", 8, 65536, {1, 0}, {0, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<CellId>> layout(2);
    const std::int32_t count = c.firstRow + 2;
    for (std::int32_t id = 0; id < count; ++id) {
      layout[id < c.firstRow ? 0 : 1].push_back(id);
    }
    // Net 1 joins the first cell with both cells of the second row; the
    // others join three neighbours each.
    std::vector<Cell> cells;
    for (std::int32_t id = 0; id < count; ++id) {
      cells.emplace_back(id + 1, id == 0 || id >= c.firstRow ? 1 : 0, id / 3 + 2);
    }
    const std::int32_t nets = count / 3 + 2;
    Fixture f = fixtureWith(c.columns, 2, cells, layout,
                            std::vector<std::int32_t>(static_cast<std::size_t>(nets), 2), nets);
    PlacementCost kept;
    kept.build(f.netlist, f.lattice);
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
    std::vector<CellShift> changes;
    f.lattice.displace(c.from, c.to, changes);
    kept.update(changes);
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
    f.lattice.undo(changes);
    kept.revert();
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
    // And again, kept, then a swap of the first cell with the last.
    changes.clear();
    f.lattice.displace(c.from, c.to, changes);
    kept.update(changes);
    changes.clear();
    f.lattice.exchange({0, 0}, {0, f.lattice.rowOccupancy(0) - 1}, changes);
    kept.update(changes);
    EXPECT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  }
}

// A large net of more cells than a 16-bit rank counts keeps the cells ranked
// from 65535 on apart. Two such nets join every cell (so that each cell
// ranked that far has two entries apart, in either order); a cell's rank is
// its place in cell order. The last row holds cell 65535 alone, the row
// before it the last cell alone: as each leaves, both boxes shrink and are
// rebuilt from their cells' slots. Then swaps and shifts take cells ranked
// about that far anywhere: every update and undo keeps the cost from scratch.
TEST(PlacementCost, NetsOfMoreCellsThanSixteenBitsCount) {
  constexpr std::int32_t kColumns = 300;
  constexpr std::int32_t kCells = 221 * kColumns;
  constexpr CellId kFirstFar = 65535;
  constexpr CellId kLastCell = kCells - 1;
  constexpr std::int32_t kLastRow = 222;
  std::vector<Cell> cells;
  std::vector<std::vector<CellId>> layout(kLastRow + 1);
  std::int32_t row = 0;
  for (CellId id = 0; id < kCells; ++id) {
    // Nets 1 and 2 hold every cell, named in either order; nets from 3 join
    // neighbours in threes.
    const bool swapped = id % 2 == 0;
    cells.emplace_back(id + 1, swapped ? 2 : 1, swapped ? 1 : 2, id / 3 + 3);
    if (id == kFirstFar || id == kLastCell) {
      layout[static_cast<std::size_t>(id == kFirstFar ? kLastRow : kLastRow - 1)].push_back(id);
      continue;
    }
    // Row 1 keeps two slots free.
    const std::int32_t length = row == 1 ? kColumns - 2 : kColumns;
    if (static_cast<std::int32_t>(layout[static_cast<std::size_t>(row)].size()) == length) {
      ++row;
    }
    layout[static_cast<std::size_t>(row)].push_back(id);
  }
  ASSERT_EQ(row, kLastRow - 2);
  const std::int32_t nets = kCells / 3 + 3;
  std::vector<std::int32_t> weights(static_cast<std::size_t>(nets), 1);
  weights[0] = 3;
  weights[1] = 2;
  Fixture f = fixtureWith(kColumns, kLastRow + 1, cells, layout, weights, nets, kCells);
  PlacementCost kept;
  kept.build(f.netlist, f.lattice);
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));

  // Each lone cell to row 1, the first also back and again.
  std::vector<CellShift> changes;
  f.lattice.displace({kLastRow, 0}, {1, kColumns - 2}, changes);
  kept.update(changes);
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  f.lattice.undo(changes);
  kept.revert();
  ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  for (const Slot from : {Slot{kLastRow, 0}, Slot{kLastRow - 1, 0}}) {
    changes.clear();
    f.lattice.displace(from, {1, f.lattice.rowOccupancy(1)}, changes);
    kept.update(changes);
    ASSERT_EQ(kept.total(), placementCost(f.netlist, f.lattice));
  }

  RandomSource random;
  random.seedRandom(7);
  const std::int32_t lastFull = kLastRow - 2;
  for (int step = 0; step < 300; ++step) {
    changes.clear();
    const std::int32_t fromRow = random.randomInRange(lastFull - 3, lastFull);
    const Slot from{fromRow, random.randomInRange(0, f.lattice.rowOccupancy(fromRow) - 1)};
    const std::int32_t toRow =
        random.randomInRange(0, 2) == 0 ? 0 : random.randomInRange(0, lastFull);
    const std::int32_t room = f.lattice.rowOccupancy(toRow);
    if (step % 3 != 0 || room == kColumns || f.lattice.rowOccupancy(fromRow) < 2) {
      f.lattice.exchange(from, {toRow, random.randomInRange(0, room - 1)}, changes);
    } else {
      f.lattice.displace(from, {toRow, random.randomInRange(0, room)}, changes);
    }
    ASSERT_NO_FATAL_FAILURE(checkChange(kept, f, changes, random.randomInRange(0, 2) == 0, step));
  }
}

// Every construction of a cell gives it at most five nets; a program may
// still write six distinct ones on its pins. The cost refuses such a cell,
// and is left as it was, unless a net of weight 0 leaves five that count.
TEST(PlacementCost, ACellOfSixNetsIsRefused) {
  Cell six(1, 1, 2);
  six.pins = {1, 2, 3, 4, 5, 6};
  const auto netlistWith = [&](std::vector<std::int32_t> weights) {
    return fixtureWith(4, 2, {six, Cell(2, 1, 6)}, {{0, 1}}, std::move(weights), 6);
  };
  PlacementCost kept;
  const Fixture fine = netlistWith({1, 1, 1, 1, 1, 1});
  const Fixture small = fixtureWith(4, 2, {Cell(1, 1, 2), Cell(2, 1, 2)}, {{0, 1}}, {3, 1}, 2);
  kept.build(small.netlist, small.lattice);
  EXPECT_THROW(kept.build(fine.netlist, fine.lattice), std::invalid_argument);
  EXPECT_EQ(kept.total(), placementCost(small.netlist, small.lattice));
  EXPECT_THROW(Placement(fine.netlist, fine.lattice), std::invalid_argument);
  const Fixture fiveCount = netlistWith({1, 1, 0, 1, 1, 1});
  kept.build(fiveCount.netlist, fiveCount.lattice);
  EXPECT_EQ(kept.total(), placementCost(fiveCount.netlist, fiveCount.lattice));
  std::vector<CellShift> changes;
  Fixture moved = netlistWith({1, 1, 0, 1, 1, 1});
  kept.build(moved.netlist, moved.lattice);
  moved.lattice.exchange({0, 0}, {0, 1}, changes);
  kept.update(changes);
  EXPECT_EQ(kept.total(), placementCost(moved.netlist, moved.lattice));
}

TEST(PlacementCost, HugeLatticesKeepExactSpans) {
  // Rows numbered up to the largest int32: spans leave the 32-bit range.
  const std::vector<Cell> cells = {Cell(1, 1, 1)};
  const Fixture f = fixtureWith(536870911, 2147483647, cells, {{0}}, {1, 1000}, 2);
  const std::int64_t empty = -(4 * (2147483647LL + 536870911LL) + 82);
  EXPECT_EQ(placementCost(f.netlist, f.lattice), empty * 1000);
  PlacementCost kept;
  kept.build(f.netlist, f.lattice);
  EXPECT_EQ(kept.total(), empty * 1000);
  EXPECT_TRUE(costFitsIn64Bits(f.netlist));
}

TEST(PlacementCost, CostsBeyondSixtyFourBitsAreRecognised) {
  const std::vector<Cell> cells = {Cell(1, 3, 3)};
  EXPECT_FALSE(costFitsIn64Bits(
      fixtureWith(536870911, 2147483647, cells, {{0}}, {2147483647, 2147483647}, 2).netlist));
  // One row of 536870911 columns: an uncarried net spans -(4 (1 + 536870911)
  // + 82) = -2147483730, and two of them at weight 2^31 - 1 sum to
  // -9223372384747126620, beyond the 64-bit range; the rows alone would not.
  EXPECT_FALSE(costFitsIn64Bits(
      fixtureWith(536870911, 1, cells, {{0}}, {2147483647, 2147483647}, 2).netlist));
  EXPECT_TRUE(costFitsIn64Bits(fixtureWith(536870911, 1, cells, {{0}}, {2147483647}, 1).netlist));
  // The same weights on carried nets fit: their boxes stay small.
  const std::vector<Cell> carried = {Cell(1, 1, 2), Cell(2, 1, 2)};
  EXPECT_TRUE(costFitsIn64Bits(
      fixtureWith(536870911, 2147483647, carried, {{0, 1}}, {2147483647, 2147483647}, 2).netlist));
}

}  // namespace
}  // namespace orvalen
