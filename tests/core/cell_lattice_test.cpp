/*
 * Checks a lattice whose rows stay packed from column 0, and a copy of its rows that is brought up
 * to date piece by piece. The tests build a lattice from nested lists of cell ids, move cells,
 * then read the rows back and hold the position kept for a cell against the slot it is found in.
 * Small cases have results worked out by hand, while a sweep over two short rows runs its moves
 * through a plain slot-by-slot lattice too. Undoing a displacement is the same call with its two
 * slots swapped. The saved-row tests change a working lattice first and then tell the copy what
 * changed.
 */
#include "model/cell_lattice.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <vector>

#include "oracle/plain_lattice.h"

namespace orvalen {
namespace {

using Rows = std::vector<std::vector<CellId>>;

CellLattice latticeOf(std::int32_t columns, std::int32_t rows, const Rows& cells) {
  return CellLattice::withRows(columns, rows, cells);
}

// Stops at the last occupied row, so expected values list no empty rows at the end, and an empty
// lattice compares equal to {}.
Rows rowsOf(const CellLattice& lattice) {
  Rows rows;
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    rows.emplace_back(lattice.row(r).begin(), lattice.row(r).end());
  }
  return rows;
}

// Goes from slot to cell and back to slot, so a stale position shows for a cell still in the
// lattice. The loop looks one row past the occupied ones, where there is such a row, to catch
// cells left behind there.
void expectPositionsAgree(const CellLattice& lattice) {
  for (std::int32_t r = 0; r < lattice.getRows() && r <= lattice.occupiedRows(); ++r) {
    const auto row = lattice.row(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      EXPECT_EQ(lattice.positionOf(row[c]), (Slot{r, static_cast<std::int32_t>(c)}));
    }
  }
}

// With three columns, id 4 lands in row 4 / 3 = 1, column 4 % 3 = 1. The seventh insert is refused
// and must leave the occupied rows as they were.
TEST(CellLattice, InsertFirstFreeFillsRowMajorUntilFull) {
  CellLattice lattice;
  lattice.allocate(3, 2);
  for (CellId id = 0; id < 6; ++id) {
    ASSERT_TRUE(lattice.insertFirstFree(id));
  }
  EXPECT_EQ(rowsOf(lattice), (Rows{{0, 1, 2}, {3, 4, 5}}));
  EXPECT_FALSE(lattice.insertFirstFree(6));
  EXPECT_EQ(lattice.occupiedRows(), 2);
  EXPECT_EQ(lattice.positionOf(4), (Slot{1, 1}));

  // Without allocate there are no slots at all: inserts are refused and even row 0 counts as
  // outside.
  CellLattice empty;
  EXPECT_FALSE(empty.insertFirstFree(0));
  EXPECT_EQ(empty.rowOccupancy(0), -1);
  CellLattice negative;
  negative.allocate(-2, 3);
  EXPECT_FALSE(negative.insertFirstFree(0));
}

TEST(CellLattice, PackedInOrderIsTheLatticeFirstFreeInsertsLeave) {
  struct Case {
    std::int32_t columns, rows;
    std::int64_t count;
    Rows expected;
  };
  const Case cases[] = {
      {3, 2, 6, {{0, 1, 2}, {3, 4, 5}}},
      {3, 2, 5, {{0, 1, 2}, {3, 4}}},
      {3, 2, 9, {{0, 1, 2}, {3, 4, 5}}},  // no room for the last three
      {1, 4, 3, {{0}, {1}, {2}}},
      {5, 3, 11, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10}}},
      {4, 1, 0, {}},
      {0, 3, 2, {}},
      {-2, 3, 2, {}},
      {3, 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.columns << " x " << c.rows << ", " << c.count);
    CellLattice packed = CellLattice::packedInOrder(c.columns, c.rows, c.count);
    CellLattice inserted;
    inserted.allocate(c.columns, c.rows);
    for (CellId id = 0; id < c.count; ++id) {
      // The result is not looked at, because a count above the number of slots is meant to run
      // into refusals: for 3 x 2 and 9, ids 6 to 8 are turned away.
      inserted.insertFirstFree(id);
    }
    EXPECT_EQ(rowsOf(packed), c.expected);
    EXPECT_EQ(rowsOf(inserted), c.expected);
    EXPECT_EQ(packed.occupiedRows(), static_cast<std::int32_t>(c.expected.size()));
    EXPECT_EQ(packed.placedCells(), inserted.placedCells());
    // The sizes are given back as asked for, even when they leave no slots: -2 columns stay -2.
    EXPECT_EQ(packed.getRows(), c.rows);
    EXPECT_EQ(packed.getColumns(), c.columns);
    expectPositionsAgree(packed);
    // Both go on filling the same slots.
    for (CellId id = 20; id < 24; ++id) {
      // Ids from 20 lie above those placed so far, at most 10, so no cell is put in twice.
      // Refusals must agree too: 3 x 2 with five cells takes id 20 and turns the other three away.
      EXPECT_EQ(packed.insertFirstFree(id), inserted.insertFirstFree(id));
    }
    EXPECT_EQ(rowsOf(packed), rowsOf(inserted));
    expectPositionsAgree(packed);
  }
}

// Row 2 exists but is empty and gives 0; rows -1 and 3 lie outside the three rows and give -1. An
// unfilled slot inside a row reads as kNoCell.
TEST(CellLattice, RowOccupancyInsideAndOutside) {
  const CellLattice lattice = latticeOf(4, 3, {{0, 1}});
  EXPECT_EQ(lattice.rowOccupancy(0), 2);
  EXPECT_EQ(lattice.rowOccupancy(2), 0);
  EXPECT_EQ(lattice.rowOccupancy(-1), -1);
  EXPECT_EQ(lattice.rowOccupancy(3), -1);
  EXPECT_EQ(lattice.cellAt(Slot{0, 2}), kNoCell);
  EXPECT_EQ(lattice.cellAt(Slot{0, 1}), 1);
}

TEST(CellLattice, DisplacementBetweenRows) {
  // A B C / D E in four columns; B goes to row 1.
  constexpr CellId A = 0, B = 1, C = 2, D = 3, E = 4;
  struct Case {
    std::int32_t column;
    Rows after;
  };
  // The target column is a gap in the row as it stands before the move: 1 puts B before E, and 2,
  // the row's occupancy, puts it at the end.
  for (const Case& c : {Case{1, {{A, C}, {D, B, E}}}, Case{2, {{A, C}, {D, E, B}}}}) {
    CellLattice lattice = latticeOf(4, 2, {{A, B, C}, {D, E}});
    std::vector<CellShift> shifts;
    lattice.displace(Slot{0, 1}, Slot{1, c.column}, shifts);
    EXPECT_EQ(rowsOf(lattice), c.after);
    expectPositionsAgree(lattice);
    lattice.displace(Slot{1, c.column}, Slot{0, 1}, shifts);
    EXPECT_EQ(rowsOf(lattice), (Rows{{A, B, C}, {D, E}}));
  }
}

// Room is made at the target before the source slot is read, so within a row a target at or left
// of the source changes which cell slot 3 holds. Target 0 gives _ A B C D E, where slot 3 holds C,
// and closing the gap leaves C A B D E. Target 5 leaves slot 3 alone, so D itself goes to the end.
// Eight columns leave space for the row's passing sixth slot.
TEST(CellLattice, DisplacementWithinARow) {
  constexpr CellId A = 0, B = 1, C = 2, D = 3, E = 4;
  struct Case {
    std::int32_t target;
    std::vector<CellId> after;
  };
  const Case cases[] = {
      {5, {A, B, C, E, D}}, {0, {C, A, B, D, E}}, {1, {A, C, B, D, E}},
      {2, {A, B, C, D, E}}, {3, {A, B, C, D, E}}, {4, {A, B, C, D, E}},
  };
  for (const Case& c : cases) {
    CellLattice lattice = latticeOf(8, 1, {{A, B, C, D, E}});
    std::vector<CellShift> shifts;
    lattice.displace(Slot{0, 3}, Slot{0, c.target}, shifts);
    EXPECT_EQ(rowsOf(lattice), (Rows{c.after})) << "target " << c.target;
    expectPositionsAgree(lattice);
    // For target 5 the source of the undo lies one past the row's end. It names D once room at 3
    // has pushed E and D right: A B C _ E D.
    lattice.displace(Slot{0, c.target}, Slot{0, 3}, shifts);
    EXPECT_EQ(rowsOf(lattice), (Rows{{A, B, C, D, E}})) << "undo of target " << c.target;
  }
}

// Every displacement on small packed lattices, against the slot-by-slot row
// operations: the same slots afterwards, after the undo too, and `shifts`
// names exactly the cells whose slot changed, the one that changed rows first.
TEST(CellLattice, DisplaceMatchesSlotBySlotRowOperations) {
  constexpr std::int32_t kColumns = 5;
  for (std::int32_t top = 1; top <= kColumns; ++top) {
    for (std::int32_t bottom = 0; bottom < kColumns; ++bottom) {
      Rows start(2);
      CellId next = 0;
      for (std::int32_t i = 0; i < top; ++i)
        start[0].push_back(next++);
      for (std::int32_t i = 0; i < bottom; ++i)
        start[1].push_back(next++);
      // rowsOf gives no empty last row, so the start must not hold one either if the comparison
      // after the undo is to match.
      if (bottom == 0)
        start.pop_back();
      const std::int32_t occupancy[2] = {top, bottom};
      for (std::int32_t s = 0; s < top; ++s) {
        for (std::int32_t targetRow = 0; targetRow < 2; ++targetRow) {
          // Making room needs a free slot, so a full row cannot be a target. The bottom row has at
          // most four cells and is never skipped.
          if (occupancy[targetRow] == kColumns)
            continue;
          for (std::int32_t g = 0; g <= occupancy[targetRow]; ++g) {
            CellLattice packed = latticeOf(kColumns, 2, start);
            oracle::PlainLattice plain;
            plain.allocate(kColumns, 2);
            for (std::size_t r = 0; r < start.size(); ++r) {
              for (std::size_t c = 0; c < start[r].size(); ++c)
                plain.row(static_cast<std::int32_t>(r))[c] = start[r][c];
            }
            auto samePlacement = [&](const char* when) {
              for (std::int32_t r = 0; r < 2; ++r) {
                for (std::int32_t c = 0; c < kColumns; ++c) {
                  ASSERT_EQ(packed.cellAt(Slot{r, c}), plain.row(r)[c])
                      << when << " s=" << s << " target=" << targetRow << "," << g;
                }
              }
            };
            std::map<CellId, Slot> before;
            for (CellId id = 0; id < next; ++id)
              before[id] = packed.positionOf(id);
            std::vector<CellShift> shifts;
            packed.displace(Slot{0, s}, Slot{targetRow, g}, shifts);
            // The order matters: room first, then the copy, then the emptied slot closed. With
            // cells 0 1 2, s = 2 and g = 0, the row becomes _ 0 1 2, slot 2 now holds 1, and the
            // end is 1 0 2. Reading the source before making room would move cell 2 instead.
            ASSERT_TRUE(plain.makeRoom(targetRow, g));
            plain.row(targetRow)[g] = plain.row(0)[s];
            plain.row(0)[s] = kNoCell;
            plain.closeGap(0);
            samePlacement("move");
            std::map<CellId, Slot> moved;
            bool stayedInRow = false;
            for (const CellShift& shift : shifts) {
              EXPECT_EQ(shift.from, before[shift.cell]);
              moved[shift.cell] = packed.positionOf(shift.cell);
              // The cell that changed rows is listed before any that did not.
              if (shift.from.row == shift.to.row) {
                stayedInRow = true;
              } else {
                EXPECT_FALSE(stayedInRow) << "s=" << s << " target=" << targetRow << "," << g;
              }
            }
            for (CellId id = 0; id < next; ++id) {
              EXPECT_EQ(moved.count(id) == 1, before[id] != packed.positionOf(id)) << "cell " << id;
            }
            packed.displace(Slot{targetRow, g}, Slot{0, s}, shifts);
            // This cannot run out of room: row 0 has either just given a cell away or, as its own
            // target, was not full.
            plain.makeRoom(0, s);
            plain.row(0)[s] = plain.row(targetRow)[g];
            plain.row(targetRow)[g] = kNoCell;
            plain.closeGap(targetRow);
            samePlacement("undo");
            EXPECT_EQ(rowsOf(packed), start);
          }
        }
      }
    }
  }
}

TEST(CellLattice, OccupiedRowsFollowDisplacements) {
  CellLattice lattice = latticeOf(3, 4, {{0, 1, 2}, {3}});
  std::vector<CellShift> shifts;
  // Cell 0 opens row 2 while rows 0 and 1 keep cells of their own, so the count goes from 2 to 3.
  lattice.displace(Slot{0, 0}, Slot{2, 0}, shifts);
  EXPECT_EQ(lattice.occupiedRows(), 3);
  lattice.displace(Slot{2, 0}, Slot{0, 0}, shifts);
  lattice.displace(Slot{1, 0}, Slot{0, 3 - 1}, shifts);
  EXPECT_EQ(lattice.occupiedRows(), 1);
}

TEST(CellLattice, ExchangeSwapsCellsAndPositions) {
  CellLattice lattice = latticeOf(3, 2, {{0, 1, 2}, {3}});
  std::vector<CellShift> shifts;
  lattice.exchange(Slot{0, 1}, Slot{1, 0}, shifts);
  EXPECT_EQ(rowsOf(lattice), (Rows{{0, 3, 2}, {1}}));
  expectPositionsAgree(lattice);
  ASSERT_EQ(shifts.size(), 2u);
  // Emptied so that the check below sees just what the second exchange adds: a slot exchanged with
  // itself moves no cell and must report none.
  shifts.clear();
  lattice.exchange(Slot{0, 2}, Slot{0, 2}, shifts);
  EXPECT_TRUE(shifts.empty());
}

TEST(SavedRows, CopyRowsFromBringsChangedRowsUpToDate) {
  CellLattice working = latticeOf(3, 3, {{0, 1, 2}, {3}});
  SavedRows best;
  best.copyFrom(working);
  const auto savedRows = [&] {
    Rows rows;
    for (std::int32_t r = 0; r < best.occupiedRows(); ++r)
      rows.emplace_back(best.row(r).begin(), best.row(r).end());
    return rows;
  };
  EXPECT_EQ(savedRows(), (Rows{{0, 1, 2}, {3}}));
  std::vector<CellShift> shifts;
  working.displace(Slot{0, 0}, Slot{1, 1}, shifts);  // {{1, 2}, {3, 0}}
  working.displace(Slot{1, 0}, Slot{2, 0}, shifts);  // {{1, 2}, {0}, {3}}
  // Only the rows named are copied: row 0 stays as it was.
  const std::int32_t changed[] = {1, 2};
  best.copyRowsFrom(working, changed);
  // Cell 0 stands in two rows of the copy here, since row 0 is still the old one. The copy matches
  // the working lattice again once each changed row has been named.
  EXPECT_EQ(savedRows(), (Rows{{0, 1, 2}, {0}, {3}}));
  const std::int32_t rest[] = {0};
  best.copyRowsFrom(working, rest);
  EXPECT_EQ(savedRows(), (Rows{{1, 2}, {0}, {3}}));
  // The last row emptied: the copy holds one row fewer.
  working.displace(Slot{2, 0}, Slot{0, 0}, shifts);
  // Both ends of the move are named: row 0 gained cell 3, and row 2 must be seen empty for the
  // count to drop from 3 to 2.
  const std::int32_t emptied[] = {0, 2};
  best.copyRowsFrom(working, emptied);
  EXPECT_EQ(best.occupiedRows(), 2);
  EXPECT_EQ(savedRows(), (Rows{{3, 1, 2}, {0}}));
  EXPECT_TRUE(best.row(2).empty());
}

TEST(SavedRows, CopyWritesFromTakesEachSlotsLastWriteInsideItsRow) {
  CellLattice working = latticeOf(3, 3, {{0, 1, 2}, {3}});
  SavedRows best;
  best.copyFrom(working);
  std::vector<CellShift> shifts;
  working.displace(Slot{0, 0}, Slot{1, 1}, shifts);  // {{1, 2}, {3, 0}}
  working.displace(Slot{0, 1}, Slot{1, 0}, shifts);  // {{1}, {2, 3, 0}}
  // The slots those two displacements wrote, in order, worked out by hand:
  // (1, 1) is written twice, and (0, 1) lies past row 0's end by now.
  const SavedRows::SlotWrite writes[] = {
      {Slot{1, 1}, 0}, {Slot{0, 0}, 1}, {Slot{0, 1}, 2},
      {Slot{1, 0}, 2}, {Slot{1, 1}, 3}, {Slot{1, 2}, 0},
  };
  const std::int32_t rows[] = {0, 1};
  // Slot (1, 1) must end as 3, its later write, not 0. The write of 2 to (0, 1) must not bring
  // back a second cell, as row 0 now holds one.
  best.copyWritesFrom(working, rows, writes);
  ASSERT_EQ(best.occupiedRows(), 2);
  EXPECT_EQ(std::vector<CellId>(best.row(0).begin(), best.row(0).end()), (std::vector<CellId>{1}));
  EXPECT_EQ(std::vector<CellId>(best.row(1).begin(), best.row(1).end()),
            (std::vector<CellId>{2, 3, 0}));
  // A row the copy has never held: it is made, and filled by its writes.
  working.displace(Slot{1, 2}, Slot{2, 0}, shifts);  // {{1}, {2, 3}, {0}}
  const SavedRows::SlotWrite later[] = {{Slot{2, 0}, 0}};
  // Row 1 has no write of its own but lost its last cell, so it is named for its length to shrink
  // from 3 to 2.
  const std::int32_t laterRows[] = {1, 2};
  best.copyWritesFrom(working, laterRows, later);
  ASSERT_EQ(best.occupiedRows(), 3);
  EXPECT_EQ(std::vector<CellId>(best.row(1).begin(), best.row(1).end()),
            (std::vector<CellId>{2, 3}));
  EXPECT_EQ(std::vector<CellId>(best.row(2).begin(), best.row(2).end()), (std::vector<CellId>{0}));
}

}  // namespace
}  // namespace orvalen
