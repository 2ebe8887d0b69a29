/*
 * Checks how PlainLattice fills, counts and shifts cells on small grids written out by hand. The
 * oneRow helper turns a list of ids into a lattice of one row, and rowOf copies a row back into a
 * list, so a shift is judged by the whole row it leaves. Each case in a table builds its own
 * lattice, so no change carries over into the next.
 */
#include "oracle/plain_lattice.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvalen::oracle {
namespace {

// Id 0 is a real cell, so a free slot needs its own value.
constexpr CellId A = 0, B = 1, C = 2, D = 3, _ = kNoCell;

PlainLattice oneRow(const std::vector<CellId>& slots) {
  PlainLattice lattice;
  lattice.allocate(static_cast<std::int32_t>(slots.size()), 1);
  for (std::size_t c = 0; c < slots.size(); ++c) {
    lattice.row(0)[c] = slots[c];
  }
  return lattice;
}

std::vector<CellId> rowOf(const PlainLattice& lattice, std::int32_t r) {
  return std::vector<CellId>(lattice.row(r), lattice.row(r) + lattice.getColumns());
}

TEST(PlainLattice, DefaultIsEmptyAndHasNoRoom) {
  PlainLattice lattice;
  EXPECT_FALSE(lattice.insertFirstFree(A));
  EXPECT_EQ(lattice.rowOccupancy(0), -1);
  EXPECT_EQ(lattice.row(0), nullptr);
}

TEST(PlainLattice, InsertFirstFreeFillsRowByRow) {
  PlainLattice lattice;
  lattice.allocate(3, 2);
  for (CellId id = 0; id < 6; ++id) {
    EXPECT_TRUE(lattice.insertFirstFree(id));
  }
  EXPECT_EQ(rowOf(lattice, 0), (std::vector<CellId>{0, 1, 2}));
  EXPECT_EQ(rowOf(lattice, 1), (std::vector<CellId>{3, 4, 5}));
  EXPECT_FALSE(lattice.insertFirstFree(6));
  EXPECT_EQ(lattice.row(2), nullptr);
  EXPECT_EQ(lattice.row(1), lattice.row(0) + 3);
}

TEST(PlainLattice, RowOccupancyCountsWhereverCellsStand) {
  const PlainLattice lattice = oneRow({A, _, B, _});
  EXPECT_EQ(lattice.rowOccupancy(0), 2);
  // -1 means no such row, which keeps it apart from the 0 of an existing row without cells.
  EXPECT_EQ(lattice.rowOccupancy(-1), -1);
  EXPECT_EQ(lattice.rowOccupancy(1), -1);
  EXPECT_EQ(oneRow({_, _}).rowOccupancy(0), 0);
}

TEST(PlainLattice, MakeRoom) {
  struct Case {
    std::vector<CellId> before;
    std::int32_t column;
    bool answer;
    std::vector<CellId> after;
  };
  // Opening column 1 shifts B and C right into the free slot. A column that is already free
  // succeeds with nothing moved; a full row or a column outside it fails and stays unchanged.
  const Case cases[] = {
      {{A, B, C, _}, 1, true, {A, _, B, C}},   {{A, B, C, _}, 3, true, {A, B, C, _}},
      {{A, B, C, _}, -1, false, {A, B, C, _}}, {{A, B, C, _}, 4, false, {A, B, C, _}},
      {{A, B, C, D}, 2, false, {A, B, C, D}},  {{A, _, _, _}, 3, true, {A, _, _, _}},
  };
  for (const Case& c : cases) {
    PlainLattice lattice = oneRow(c.before);
    EXPECT_EQ(lattice.makeRoom(0, c.column), c.answer) << "column " << c.column;
    EXPECT_EQ(rowOf(lattice, 0), c.after) << "column " << c.column;
  }
}

TEST(PlainLattice, CloseGapClosesOnlyTheFirstSingleGap) {
  struct Case {
    std::vector<CellId> before;
    std::vector<CellId> after;
  };
  // A single free slot closes even at column 0, but two side by side stay open.
  const Case cases[] = {
      {{A, _, B, C}, {A, B, C, _}},
      {{A, _, _, B}, {A, _, _, B}},
      {{_, A, B, C}, {A, B, C, _}},
      {{A, B, C, _}, {A, B, C, _}},
      {{A}, {A}},
      {{_, _, _}, {_, _, _}},
  };
  for (const Case& c : cases) {
    PlainLattice lattice = oneRow(c.before);
    lattice.closeGap(0);
    EXPECT_EQ(rowOf(lattice, 0), c.after);
  }
}

}  // namespace
}  // namespace orvalen::oracle
