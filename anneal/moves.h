#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <variant>

#include "anneal/cell_index.h"
#include "anneal/random_source.h"
#include "anneal/run_failure.h"
#include "model/cell_lattice.h"

namespace orvalen {

enum class MoveKind : std::int32_t {
  kDisplacement = 0,  // one cell taken out of its slot and inserted at another
  kSwap = 1,          // two cells exchange their slots
};

// One applied move. The placement it was applied to keeps what the move
// changed, so that undoing it is one mechanism, whatever its kind.
struct Move {
  MoveKind kind = MoveKind::kDisplacement;
  std::int32_t sourceRow = -1;
  std::int32_t sourceColumn = -1;
  std::int32_t targetRow = -1;
  std::int32_t targetColumn = -1;

  Slot source() const { return Slot{sourceRow, sourceColumn}; }
  Slot target() const { return Slot{targetRow, targetColumn}; }
  friend bool operator==(const Move&, const Move&) = default;
};

// What the moves need of a placement: they choose what to change and leave
// the change itself to it. Every change it makes is recorded, so that undo()
// takes the last one back exactly.
template <class P>
concept MovablePlacement = requires(P placement, const P& seen, std::int32_t row,
                                    std::int32_t number, const Move& move, Slot slot) {
  { seen.cellCount() } -> std::same_as<std::int32_t>;
  { seen.rowCount() } -> std::same_as<std::int32_t>;
  { seen.columnCount() } -> std::same_as<std::int32_t>;
  // Cells in row r; -1 for a row outside the lattice.
  { seen.rowOccupancy(row) } -> std::same_as<std::int32_t>;
  // Some row below r holds a cell.
  { seen.holdsCellsAfter(row) } -> std::same_as<bool>;
  // The slots a row-major scan settles on; nothing when a number has no cell.
  { seen.locateCell(number) } -> std::same_as<std::optional<Slot>>;
  // The row of locateCell(number), which may be found for less; kNoRow when
  // no cell has the number.
  { seen.locateRow(number) } -> std::same_as<std::int32_t>;
  { seen.locateSwapCells(number, number) } -> std::same_as<std::optional<SwapSlots>>;
  // Opens the target slot, moves the cell there and closes the gap it left;
  // false, with nothing changed, when the target row has no room.
  { placement.displace(move) } -> std::same_as<bool>;
  placement.exchange(slot, slot);
  placement.undo();
};

// Every choice is a draw of `random`, in a fixed order, so a seed repeats a
// run. A move that finds no cell for a drawn number, or whose reach can never
// land, gives the failure instead: the run cannot go on.

inline constexpr int kDisplacementAttempts = 101;
inline constexpr int kColumnRedraws = 100;
// The move kind that mirrors a cell in place is never chosen, but its draw is
// part of every displacement attempt after the first.
inline constexpr std::int32_t kFlipDrawHigh = 10;
inline constexpr DrawRange kFlipDraws{1, kFlipDrawHigh};

// The ranges the moves of one stage draw from, prepared once for the stage.
// A swap takes its row reach from rowWindow and its column reach from the
// column window; a displacement the other way round.
struct MoveRanges {
  MoveRanges(std::int32_t cells, std::int32_t rowWindowIn, std::int32_t columnWindow4In)
      : rowWindow(rowWindowIn),
        columnWindow4(columnWindow4In),
        cellNumbers(1, cells),
        displacementRows(negated(columnWindow4In / 4), columnWindow4In / 4),
        displacementColumns(negated(rowWindowIn), rowWindowIn) {}

  std::int32_t rowWindow;
  std::int32_t columnWindow4;
  DrawRange cellNumbers;
  DrawRange displacementRows;
  DrawRange displacementColumns;

 private:
  // -value, wrapping for the lowest int32 rather than overflowing.
  static constexpr std::int32_t negated(std::int32_t value) {
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
};

// True when some offset that a draw from -reach to reach can yield puts a cell
// of `row` inside the lattice. A draw covers at most 32768 values, so a wide
// reach yields only offsets from -reach to -reach + 32767.
inline bool rowReachLands(std::int32_t reach, std::int32_t row) {
  const std::int64_t span = 2 * static_cast<std::int64_t>(reach) + 1;
  if (span <= RandomSource::kDrawMask + 1) {
    return true;  // the offset 0 can be drawn
  }
  return row - static_cast<std::int64_t>(reach) + RandomSource::kDrawMask >= 0;
}

// A move applied, or why none could be.
using Proposal = std::variant<Move, RunFailure>;

// True when some offset that a draw from -reach to reach can yield takes a
// cell in `column` to a column from 0 to `occupancy`. A draw covers at most
// 32768 values, and a reach below 0 makes no draw: its offset is 0.
inline bool columnReachLands(std::int32_t reach, std::int32_t column, std::int32_t occupancy) {
  const std::int64_t lo = reach < 0 ? 0 : -static_cast<std::int64_t>(reach);
  const std::int64_t hi =
      reach < 0 ? 0 : std::min<std::int64_t>(reach, lo + RandomSource::kDrawMask);
  return column + hi >= 0 && column + lo <= occupancy;
}

// Exchanges two cells at most rowWindow rows and columnWindow4 / 4 columns
// apart: the swap takes its row reach from rowWindow, its column reach from
// the column window.
template <MovablePlacement Placement, RandomDraws Random>
Proposal proposeSwap(Placement& placement, Random& random, const MoveRanges& ranges) {
  const std::int64_t rowReach = ranges.rowWindow;
  const std::int64_t columnReach = ranges.columnWindow4 / 4;
  for (;;) {
    const std::int32_t first = random.randomInRange(ranges.cellNumbers);
    const std::int32_t second = random.randomInRange(ranges.cellNumbers);
    const auto slots = placement.locateSwapCells(first, second);
    if (!slots) {
      return RunFailure{RunFailure::Kind::kCellsNotFound, first, second};
    }
    const std::int64_t rows = static_cast<std::int64_t>(slots->source.row) - slots->target.row;
    const std::int64_t columns =
        static_cast<std::int64_t>(slots->source.column) - slots->target.column;
    if ((rows < 0 ? -rows : rows) > rowReach || (columns < 0 ? -columns : columns) > columnReach) {
      continue;
    }
    // A placement that takes the cells the lookup found need not read
    // the slots again.
    if constexpr (requires { placement.exchange(*slots); }) {
      placement.exchange(*slots);
    } else {
      placement.exchange(slots->source, slots->target);
    }
    return Move{MoveKind::kSwap, slots->source.row, slots->source.column, slots->target.row,
                slots->target.column};
  }
}

// Takes a cell to a slot at most columnWindow4 / 4 rows and rowWindow columns
// away: the displacement takes its row reach from the column window and its
// column reach from rowWindow, the other way round from the swap. After 101
// failed attempts the move is a swap.
template <MovablePlacement Placement, RandomDraws Random>
Proposal proposeDisplacement(Placement& placement, Random& random, const MoveRanges& ranges) {
  const std::int32_t rows = placement.rowCount();
  const std::int32_t columns = placement.columnCount();
  const std::int32_t rowReach = ranges.columnWindow4 / 4;
  const std::int32_t columnReach = ranges.rowWindow;
  // The cell to move. Its column is looked up only once a row with room has
  // been drawn for it: most attempts on a large, full lattice never get that
  // far. A source kept for the next attempt has its column. Plain values
  // rather than an optional slot: they stay in registers.
  bool haveSource = false;
  Slot source;
  for (int attempt = 1; attempt <= kDisplacementAttempts; ++attempt) {
    const std::int32_t number = random.randomInRange(ranges.cellNumbers);
    if (attempt > 1) {
      random.randomInRange(kFlipDraws);
    }
    if (!haveSource) {
      const std::int32_t sourceRow = placement.locateRow(number);
      if (sourceRow == kNoRow) {
        return RunFailure{RunFailure::Kind::kCellNotFound, number, 0};
      }
      source = Slot{sourceRow, -1};
      haveSource = true;
    }
    if (!rowReachLands(rowReach, source.row)) {
      return RunFailure{RunFailure::Kind::kUnreachableRows, rowReach, source.row};
    }
    std::int64_t targetRow = 0;
    do {
      targetRow =
          source.row + static_cast<std::int64_t>(random.randomInRange(ranges.displacementRows));
    } while (targetRow >= rows || targetRow < 0);
    const auto row = static_cast<std::int32_t>(targetRow);
    const std::int32_t occupancy = placement.rowOccupancy(row);
    if (occupancy == columns) {
      haveSource = false;
      continue;
    }
    if (source.column < 0) {  // located in this attempt, from `number`
      const std::optional<Slot> slot = placement.locateCell(number);
      if (!slot) {  // its row was found, so its slot is there
        return RunFailure{RunFailure::Kind::kCellNotFound, number, 0};
      }
      source = *slot;
    }

    // When no drawable offset can land, the search is known to fail after all
    // its draws: they are made without looking at them.
    if (!columnReachLands(columnReach, source.column, occupancy)) {
      random.discardInRange(ranges.displacementColumns.lo(), ranges.displacementColumns.hi(),
                            kColumnRedraws + 2);
      continue;  // the next attempt keeps this source
    }
    // A cell may land on an occupied slot of the target row or its first empty
    // one: the row is not full, so that is a column from 0 to its occupancy,
    // one unsigned comparison (a negative column wraps to a huge one).
    auto acceptable = [&](std::int64_t column) {
      return static_cast<std::uint64_t>(column) <= static_cast<std::uint64_t>(occupancy);
    };
    std::int64_t targetColumn = 0;
    bool found = false;
    if constexpr (requires(std::int32_t v) {
                    random.drawUntilIn(ranges.displacementColumns, 0, 0, 1, v);
                  }) {
      // The offsets that land, tested as the draws come; a search that finds
      // none has made one more draw, untested.
      std::int32_t offset = 0;
      found = random.drawUntilIn(ranges.displacementColumns, -std::int64_t{source.column},
                                 std::int64_t{occupancy} - source.column, kColumnRedraws + 1,
                                 offset) != 0;
      if (found) {
        targetColumn = source.column + static_cast<std::int64_t>(offset);
      } else {
        random.randomInRange(ranges.displacementColumns);
      }
    } else {
      auto drawColumn = [&] {
        return source.column +
               static_cast<std::int64_t>(random.randomInRange(ranges.displacementColumns));
      };
      targetColumn = drawColumn();
      found = acceptable(targetColumn);
      for (int redraws = 1; !found; ++redraws) {
        targetColumn = drawColumn();
        if (redraws > kColumnRedraws) {
          break;
        }
        found = acceptable(targetColumn);
      }
    }
    if (!found) {
      continue;  // the next attempt keeps this source
    }

    // Row 0 keeps a cell, no cell lands below an empty row, and only the last
    // row that holds cells may be emptied, into a row above it.
    const bool illegal = (source.row == 0 && placement.rowOccupancy(0) == 1) ||
                         (row > 0 && placement.rowOccupancy(row - 1) == 0) ||
                         (placement.rowOccupancy(source.row) <= 1 &&
                          (row > source.row || placement.holdsCellsAfter(source.row)));
    const Move move{MoveKind::kDisplacement, source.row, source.column, row,
                    static_cast<std::int32_t>(targetColumn)};
    if (illegal || !placement.displace(move)) {
      haveSource = false;
      continue;
    }
    return move;
  }
  return proposeSwap(placement, random, ranges);
}

// The moves for windows given one move at a time.
template <MovablePlacement Placement, RandomDraws Random>
Proposal proposeSwap(Placement& placement, Random& random, std::int32_t rowWindow,
                     std::int32_t columnWindow4) {
  return proposeSwap(placement, random,
                     MoveRanges(placement.cellCount(), rowWindow, columnWindow4));
}
template <MovablePlacement Placement, RandomDraws Random>
Proposal proposeDisplacement(Placement& placement, Random& random, std::int32_t rowWindow,
                             std::int32_t columnWindow4) {
  return proposeDisplacement(placement, random,
                             MoveRanges(placement.cellCount(), rowWindow, columnWindow4));
}

// A proposal of one kind of move: it chooses a move within the stage's ranges,
// applies it, and answers what it did.
template <class Placement, class Random>
using ProposeMove = Proposal (*)(Placement&, Random&, const MoveRanges&);

// The kinds of move a stage chooses among, in the order of the draw that
// chooses: a draw of k proposes with entry k. Another kind is a proposal and
// an entry here; the draw then ranges over every entry.
template <MovablePlacement Placement, RandomDraws Random>
inline constexpr ProposeMove<Placement, Random> kMoveKinds[] = {
    proposeDisplacement<Placement, Random>,
    proposeSwap<Placement, Random>,
};

// Entry `kind` of the table and those after it, each called directly rather
// than through its pointer, so that a proposal is inlined as a plain call is.
template <std::size_t K, MovablePlacement Placement, RandomDraws Random>
Proposal proposeKind(std::int32_t kind, Placement& placement, Random& random,
                     const MoveRanges& ranges) {
  constexpr auto& kinds = kMoveKinds<Placement, Random>;
  if constexpr (K + 1 < std::size(kinds)) {
    if (kind != static_cast<std::int32_t>(K)) {
      return proposeKind<K + 1>(kind, placement, random, ranges);
    }
  }
  constexpr ProposeMove<Placement, Random> propose = kinds[K];
  return propose(placement, random, ranges);
}

// One move of a stage: its kind drawn from the table, then proposed.
template <MovablePlacement Placement, RandomDraws Random>
Proposal proposeMove(Placement& placement, Random& random, const MoveRanges& ranges) {
  constexpr DrawRange kKindDraws{
      0, static_cast<std::int32_t>(std::size(kMoveKinds<Placement, Random>)) - 1};
  return proposeKind<0>(random.randomInRange(kKindDraws), placement, random, ranges);
}

// Takes back the move just applied, with nothing changed since.
template <MovablePlacement Placement>
void undoMove(Placement& placement) {
  placement.undo();
}

}  // namespace orvalen
