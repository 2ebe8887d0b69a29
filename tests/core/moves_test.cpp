#include "anneal/moves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <variant>

#include "anneal/placement.h"
#include "placement_fixtures.h"
#include "scripted_random.h"
#include "test_support.h"

namespace orvalen {
namespace {

RandomSource advanced(std::uint32_t seed, int draws) {
  RandomSource random;
  random.seedRandom(seed);
  for (int i = 0; i < draws; ++i) {
    random.nextRandom();
  }
  return random;
}

// A lone cell can never be displaced: 101 attempts, then a swap with itself.
// With both reaches 0 every offset range has one value, so the draws can be
// counted: attempt 1 draws the cell, the row offset and the column offset;
// every later attempt draws the cell, the flip, the row and the column; the
// swap draws two cell numbers.
TEST(Moves, LoneCellFallsBackToASwapAfter101Attempts) {
  struct Case {
    const char* netlist;
    int draws;
  };
  const Case cases[] = {
      {"8\nN1 1\nC1 N1 N1\n", 3 + 100 * 4 + 2},  // two columns: rule 1 refuses
      {"4\nN1 1\nC1 N1 N1\n", 2 + 100 * 3 + 2},  // one column: the row is full
  };
  for (const Case& c : cases) {
    const auto loaded = testing::loadText(c.netlist);
    Placement placement(loaded.netlist, loaded.lattice);
    RandomSource random;
    random.seedRandom(99);
    const Proposal proposal = proposeDisplacement(placement, random, 0, 0);
    const Move* move = std::get_if<Move>(&proposal);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(*move, (Move{MoveKind::kSwap, 0, 0, 0, 0}));
    EXPECT_EQ(random.state(), advanced(99, c.draws).state()) << c.netlist;
  }
}

using testing::ScriptedRandom;
using Draws = std::vector<ScriptedRandom::Draw>;

Draws operator+(Draws a, const Draws& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Row 0 holds cells 1, 2, 3 and row 1 cell 4, on 4 columns.
testing::Fixture fourCells() {
  std::vector<Cell> cells;
  for (std::int32_t number = 1; number <= 4; ++number) {
    cells.emplace_back(number, 1, 1);
  }
  return testing::fixtureWith(4, 4, cells, {{0, 1, 2}, {3}}, {1}, 1);
}

// The draws of a displacement, one attempt after another: the cell, then (from
// the second attempt on) the flip, then the row offset until the row lies in
// the lattice, then the column offset, redrawn up to 100 times. A failed
// column search keeps the cell for the next attempt.
TEST(Moves, DisplacementDrawsInTheirOrder) {
  const testing::Fixture f = fourCells();
  Placement placement(f.netlist, f.lattice);
  // Row reach 2 (columnWindow4 8), column reach 2 (rowWindow 2).
  std::vector<std::int32_t> script = {2, -1, 1};  // cell 2 at (0,1); row -1, redrawn: row 1
  // Row 1 holds one cell: columns 0 and 1 are acceptable, +2 (column 3) is not.
  script.insert(script.end(), 102, 2);
  // The second attempt draws cell 4, which it does not use, the flip, row
  // offset 0 and column offset 0: cell 2 onto its own slot.
  script.insert(script.end(), {4, 5, 0, 0});
  ScriptedRandom random(script);
  const Proposal proposal = proposeDisplacement(placement, random, 2, 8);
  const Move* move = std::get_if<Move>(&proposal);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(*move, (Move{MoveKind::kDisplacement, 0, 1, 0, 1}));
  EXPECT_TRUE(random.scriptUsedUp());
  const Draws expected = Draws{{1, 4}, {-2, 2}, {-2, 2}} + testing::repeated(-2, 2, 102) +
                         Draws{{1, 4}, {1, 10}, {-2, 2}, {-2, 2}};
  EXPECT_EQ(random.draws(), expected);
}

// After a full target row, an illegal target or a refusal the next attempt
// takes the cell it draws.
TEST(Moves, FailedAttemptsOtherThanTheColumnSearchDrawANewCell) {
  const testing::Fixture f = fourCells();
  Placement placement(f.netlist, f.lattice);
  // Cell 4 at (1,0) to row 3, below the empty row 2, is illegal; the next
  // attempt takes cell 1 from (0,0) to (1,1).
  ScriptedRandom random({4, 2, 0, 1, 5, 1, 1});
  const Proposal proposal = proposeDisplacement(placement, random, 2, 8);
  const Move* move = std::get_if<Move>(&proposal);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(*move, (Move{MoveKind::kDisplacement, 0, 0, 1, 1}));
  EXPECT_EQ(random.draws(), (Draws{{1, 4}, {-2, 2}, {-2, 2}, {1, 4}, {1, 10}, {-2, 2}, {-2, 2}}));
  // Rows 0 and 1 now hold 2, 3 and 4, 1.
  EXPECT_TRUE(std::ranges::equal(placement.working().row(0), std::vector<CellId>{1, 2}));
  EXPECT_TRUE(std::ranges::equal(placement.working().row(1), std::vector<CellId>{3, 0}));
}

// A cell alone in the last row that holds cells may move within its own row
// (which changes nothing) or up, never down.
TEST(Moves, LoneCellOfTheLastRowStaysInItsRowOrMovesUp) {
  const testing::Fixture f = fourCells();
  struct Case {
    const char* what;
    std::vector<std::int32_t> script;
    Move move;
    Draws draws;
  };
  const Case cases[] = {
      {"its own row",
       {4, 0, 0},
       Move{MoveKind::kDisplacement, 1, 0, 1, 0},
       {{1, 4}, {-2, 2}, {-2, 2}}},
      {"the row above",
       {4, -1, 2},
       Move{MoveKind::kDisplacement, 1, 0, 0, 2},
       {{1, 4}, {-2, 2}, {-2, 2}}},
      // Row 2 would leave row 1 empty: the next attempt draws cell 3, which
      // stays where it is.
      {"the row below",
       {4, 1, 0, 3, 7, 0, 0},
       Move{MoveKind::kDisplacement, 0, 2, 0, 2},
       {{1, 4}, {-2, 2}, {-2, 2}, {1, 4}, {1, 10}, {-2, 2}, {-2, 2}}},
  };
  for (const Case& c : cases) {
    Placement placement(f.netlist, f.lattice);
    ScriptedRandom random(c.script);
    const Proposal proposal = proposeDisplacement(placement, random, 2, 8);
    const Move* move = std::get_if<Move>(&proposal);
    ASSERT_NE(move, nullptr) << c.what;
    EXPECT_EQ(*move, c.move) << c.what;
    EXPECT_EQ(random.draws(), c.draws) << c.what;
  }
}

// A swap draws two cell numbers per try and tries again while the cells
// stand beyond its window.
TEST(Moves, SwapDrawsTwoNumbersPerTry) {
  const testing::Fixture f = fourCells();
  Placement placement(f.netlist, f.lattice);
  // Window: 1 row, 1 column. Cells 1 (0,0) and 3 (0,2) are 2 columns apart;
  // cells 4 (1,0) and 2 (0,1) are one row and one column apart.
  ScriptedRandom random({1, 3, 4, 2});
  const Proposal proposal = proposeSwap(placement, random, 1, 4);
  const Move* move = std::get_if<Move>(&proposal);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(*move, (Move{MoveKind::kSwap, 1, 0, 0, 1}));
  EXPECT_EQ(random.draws(), (Draws{{1, 4}, {1, 4}, {1, 4}, {1, 4}}));
}

TEST(Moves, ColumnReachThatCannotLand) {
  struct Case {
    std::int32_t reach, column, occupancy;
    bool lands;
  };
  // A reach r draws offsets from -r to r, or from -r to -r + 32767 when that
  // is more than 32768 values.
  const Case cases[] = {
      {2, 1, 1, true},      {2, 4, 2, true},          {2, 5, 2, false},
      {0, 3, 3, true},      {0, 3, 2, false},         {-1, 0, 0, true},     // no draw: offset 0
      {-1, 1, 0, false},    {16383, 0, 0, true},      {32767, 0, 4, true},  // -32767 to 0
      {32768, 0, 4, false}, {32768, 1, 4, true},      {32769, 1, 4, false},
      {32769, 2, 4, true},  {300000, 199, 200, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(columnReachLands(c.reach, c.column, c.occupancy), c.lands)
        << c.reach << " " << c.column << " " << c.occupancy;
  }
}

// A column reach so wide that no drawable offset lands (offsets from -40000 to
// -7233 on a row of 4 columns): every attempt fails its column search. The
// moves then skip the search's draws; the move and the draws made must be
// those of drawing them one by one.
TEST(Moves, SkippedColumnSearchesDrawAsTheSearchWould) {
  const testing::Fixture f = fourCells();
  for (const std::uint32_t seed : {1u, 7u, 99u, 2024u}) {
    Placement skipping(f.netlist, f.lattice);
    Placement drawing(f.netlist, f.lattice);
    RandomSource random;
    random.seedRandom(seed);
    ScriptedRandom oneByOne({}, seed);  // its discards are draws
    const Proposal a = proposeDisplacement(skipping, random, 40000, 8);
    const Proposal b = proposeDisplacement(drawing, oneByOne, 40000, 8);
    ASSERT_TRUE(std::holds_alternative<Move>(a));
    EXPECT_EQ(std::get<Move>(a), std::get<Move>(b)) << "seed " << seed;
    EXPECT_EQ(std::get<Move>(a).kind, MoveKind::kSwap);
    RandomSource counted;
    counted.seedRandom(seed);
    counted.discardInRange(0, 1, static_cast<std::uint32_t>(oneByOne.draws().size()));
    EXPECT_EQ(random.state(), counted.state()) << "seed " << seed;
    EXPECT_GT(oneByOne.draws().size(), 101u * 102u);
  }
}

TEST(Moves, SwapWindowBoundsRowsAndColumns) {
  // Cells 1 and 2 stand 2 rows and 3 columns apart; cells numbered above
  // cellCount are never drawn.
  std::vector<Cell> cells;
  for (std::int32_t number : {1, 10, 11, 12, 13, 14, 15, 16, 2}) {
    cells.emplace_back(number, 1, 1);
  }
  struct Case {
    std::int32_t rowWindow;
    std::int32_t columnWindow4;
    bool apart;  // whether the two cells can be exchanged
  };
  const Case cases[] = {{2, 12, true}, {1, 12, false}, {2, 8, false}, {3, 16, true}};
  for (const Case& c : cases) {
    const testing::Fixture f =
        testing::fixtureWith(4, 3, cells, {{0, 1, 2, 3}, {4}, {5, 6, 7, 8}}, {1}, 1, 2);
    Placement placement(f.netlist, f.lattice);
    RandomSource random;
    random.seedRandom(5);
    bool exchanged = false;
    for (int i = 0; i < 50; ++i) {
      const Proposal proposal = proposeSwap(placement, random, c.rowWindow, c.columnWindow4);
      const Move* move = std::get_if<Move>(&proposal);
      ASSERT_NE(move, nullptr);
      if (move->source() != move->target()) {
        exchanged = true;
        undoMove(placement);
      }
    }
    EXPECT_EQ(exchanged, c.apart) << c.rowWindow << " " << c.columnWindow4;
  }
}

// The best placement is the working lattice as it stood at the last save,
// whichever way the save was made: by the few slots written since the one
// before, or by copying rows once many were (a wide row's displacement can
// write more than the saving keeps track of in one move). Saves come at random
// points: after a kept move, after an undone one, and between a move and its
// undo, which a program driving the placement may do though the annealer
// never does.
TEST(Placement, BestRowsAreTheWorkingRowsAsLastSaved) {
  struct Shape {
    std::int32_t columns;
    std::int32_t cells;
  };
  for (const Shape shape : {Shape{6, 40}, Shape{48, 150}}) {
    RandomSource layoutRandom;
    layoutRandom.seedRandom(static_cast<std::uint32_t>(shape.columns));
    std::vector<Cell> cells;
    for (std::int32_t n = 1; n <= shape.cells; ++n) {
      cells.emplace_back(n, layoutRandom.randomInRange(1, 30), layoutRandom.randomInRange(1, 30));
    }
    const testing::Fixture f = testing::fixtureWith(
        shape.columns, shape.cells, cells,
        testing::randomPackedLayout(layoutRandom, shape.cells, shape.columns, 4),
        std::vector<std::int32_t>(30, 1), 30);
    Placement placement(f.netlist, f.lattice);
    const auto workingRows = [&] {
      std::vector<std::vector<std::int32_t>> rows;
      for (std::int32_t r = 0; r < placement.working().occupiedRows(); ++r) {
        std::vector<std::int32_t>& numbers = rows.emplace_back();
        for (const CellId cell : placement.working().row(r)) {
          numbers.push_back(f.netlist.cell(cell).number);
        }
      }
      return rows;
    };
    std::vector<std::vector<std::int32_t>> saved = workingRows();
    RandomSource random;
    random.seedRandom(2024);
    for (int step = 0; step < 3000; ++step) {
      const Proposal proposal =
          random.randomInRange(0, 1) == 0
              ? proposeDisplacement(placement, random, shape.cells, 4 * shape.cells)
              : proposeSwap(placement, random, shape.cells, 4 * shape.cells);
      ASSERT_TRUE(std::holds_alternative<Move>(proposal));
      // Saves are rarer than moves, so that many writes pile up between two.
      const std::int32_t choice = random.randomInRange(0, 15);
      if (choice == 0) {
        placement.saveBest(placement.cost());
        saved = workingRows();
      }
      if (choice <= 6) {
        undoMove(placement);
      }
      if (choice == 1) {
        placement.saveBest(placement.cost());
        saved = workingRows();
      }
      ASSERT_EQ(placement.bestRows(), saved) << shape.columns << " columns, step " << step;
    }
  }
}

// A program may keep what a swap lookup found and exchange those slots later:
// cells that have moved since are not taken for the ones in the slots.
TEST(Placement, ASwapOfSlotsWhoseCellsMovedSinceTakesTheCellsInThem) {
  const auto loaded =
      testing::loadText("16\nN1 1\nN2 2\nC1 N1 N2\nC2 N1\nC3 N2\nC4 N1 N2\nC5 N2\nC6 N1\n");
  Placement placement(loaded.netlist, loaded.lattice);
  Placement reference(loaded.netlist, loaded.lattice);
  const std::optional<SwapSlots> kept = placement.locateSwapCells(1, 2);
  ASSERT_TRUE(kept);
  ASSERT_NE(kept->sourceCell, kNoCell);  // numbers one cell each carries
  // Cell 1 leaves the kept source slot for cell 6's, in both placements.
  const Slot sixth = *placement.locateCell(6);
  placement.exchange(kept->source, sixth);
  reference.exchange(kept->source, sixth);
  placement.exchange(*kept);
  reference.exchange(kept->source, kept->target);
  for (std::int32_t r = 0; r < reference.working().occupiedRows(); ++r) {
    EXPECT_TRUE(std::ranges::equal(placement.working().row(r), reference.working().row(r)))
        << "row " << r;
  }
  EXPECT_EQ(placement.locateCell(6), (Slot{0, 1}));  // 6 came to 1's slot, then took 2's
  EXPECT_EQ(placement.cost(), placementCost(loaded.netlist, placement.working()));
  EXPECT_EQ(placement.cost(), reference.cost());
}

TEST(Moves, MissingCellNumbersEndTheRun) {
  const auto loaded = testing::loadText("8\nN1 1\nC1 N1 N1\nC3 N1 N1\n");
  Placement placement(loaded.netlist, loaded.lattice);
  RandomSource random;
  random.seedRandom(1);
  random.nextRandom();  // the stage's kind draw; the swap then draws 3 and 2
  const Proposal proposal = proposeSwap(placement, random, 3, 12);
  EXPECT_EQ(std::get<RunFailure>(proposal), (RunFailure{RunFailure::Kind::kCellsNotFound, 3, 2}));
  EXPECT_EQ(describe(std::get<RunFailure>(proposal)), "Unable to locate cells 3 and 2\n");
}

TEST(Moves, RowReachThatCannotLandIsRecognised) {
  EXPECT_TRUE(rowReachLands(16383, 0));  // 32767 offsets, 0 among them
  EXPECT_TRUE(rowReachLands(32767, 0));  // only the offset -32767 + 32767 = 0 lands
  EXPECT_FALSE(rowReachLands(32768, 0));
  EXPECT_TRUE(rowReachLands(32768, 1));
  EXPECT_FALSE(rowReachLands(536870911, 5));

  // A lattice of 32768 columns: a cell in row 0 could never be displaced.
  const auto loaded = testing::loadText("131072\nN1 1\nC1 N1 N1\nC2 N1 N1\n");
  Placement placement(loaded.netlist, loaded.lattice);
  RandomSource random;
  const Proposal proposal = proposeDisplacement(placement, random, 2, 4 * 32768);
  ASSERT_TRUE(std::holds_alternative<RunFailure>(proposal));
  EXPECT_EQ(describe(std::get<RunFailure>(proposal)),
            "A displacement of up to 32768 rows from row 1 can never land inside the lattice\n");
}

}  // namespace
}  // namespace orvalen

namespace orvalen {
namespace {

// Every displacement the proposal makes, on random packed lattices and
// windows, against the rules it must keep, checked on the lattice before and
// after: the reach of both offsets, a target slot on or just after the
// target row's cells, row 0 never emptied, no cell below an empty row, and a
// row emptied only when it was the last one holding cells and its cell went
// up (a lone cell may also move within its own row, which changes nothing).
// The lattice stays a packed prefix with every cell in it once.
TEST(Moves, DisplacementsKeepTheLegalityRules) {
  RandomSource shapes;
  shapes.seedRandom(77);
  int displaced = 0;
  int emptiedRows = 0;
  int filledNewRows = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const std::int32_t columns = shapes.randomInRange(1, 5);
    const std::int32_t cells = shapes.randomInRange(1, 14);
    std::vector<Cell> store;
    for (CellId id = 0; id < cells; ++id) {
      store.emplace_back(id + 1, 1, 1);
    }
    const auto layout = testing::randomPackedLayout(shapes, cells, columns, 3);
    const testing::Fixture f = testing::fixtureWith(columns, cells, store, layout, {1}, 1);
    Placement placement(f.netlist, f.lattice);
    RandomSource random;
    random.seedRandom(static_cast<std::uint32_t>(trial));
    for (int move = 0; move < 40; ++move) {
      const CellLattice before = placement.working();
      const std::int32_t rowWindow = shapes.randomInRange(1, 4);
      const std::int32_t columnWindow4 = 4 * shapes.randomInRange(1, 4);
      const Proposal proposal = proposeDisplacement(placement, random, rowWindow, columnWindow4);
      const Move* made = std::get_if<Move>(&proposal);
      ASSERT_NE(made, nullptr);
      const CellLattice& after = placement.working();
      if (made->kind == MoveKind::kDisplacement) {
        ++displaced;
        const std::int32_t sourceCells = before.rowOccupancy(made->sourceRow);
        EXPECT_LE(std::abs(made->targetRow - made->sourceRow), columnWindow4 / 4);
        EXPECT_LE(std::abs(made->targetColumn - made->sourceColumn), rowWindow);
        EXPECT_LT(before.rowOccupancy(made->targetRow), columns);
        EXPECT_LE(made->targetColumn, before.rowOccupancy(made->targetRow));
        EXPECT_FALSE(made->sourceRow == 0 && sourceCells == 1);
        EXPECT_TRUE(made->targetRow == 0 || before.rowOccupancy(made->targetRow - 1) > 0);
        if (sourceCells == 1 && made->targetRow != made->sourceRow) {
          ++emptiedRows;
          EXPECT_EQ(made->sourceRow + 1, before.occupiedRows());
          EXPECT_LT(made->targetRow, made->sourceRow);
        }
        if (before.rowOccupancy(made->targetRow) == 0) {
          ++filledNewRows;
          EXPECT_EQ(made->targetRow, before.occupiedRows());
        }
      }
      std::vector<int> seen(static_cast<std::size_t>(cells), 0);
      for (std::int32_t r = 0; r < after.getRows(); ++r) {
        EXPECT_EQ(after.row(r).empty(), r >= after.occupiedRows());
        for (const CellId id : after.row(r))
          ++seen[static_cast<std::size_t>(id)];
      }
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), cells);
      if (made->kind == MoveKind::kSwap || shapes.randomInRange(0, 1) == 0) {
        undoMove(placement);
        for (std::int32_t r = 0; r < after.getRows(); ++r) {
          ASSERT_TRUE(std::ranges::equal(after.row(r), before.row(r))) << "undo, row " << r;
        }
      }
    }
  }
  // The random lattices reach the rules' edge cases.
  EXPECT_GT(displaced, 2000);
  EXPECT_GT(emptiedRows, 20);
  EXPECT_GT(filledNewRows, 20);
}

}  // namespace
}  // namespace orvalen
