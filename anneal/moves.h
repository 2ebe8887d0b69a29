#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "anneal/random_source.h"
#include "model/cell_lattice.h"
#include "model/messages.h"

namespace orvalen {

// One applied move, kept for its undo.
struct Move {
  static constexpr std::int32_t kDisplacement = 0;
  static constexpr std::int32_t kSwap = 1;

  std::int32_t type = kDisplacement;
  std::int32_t sourceRow = -1;
  std::int32_t sourceColumn = -1;
  std::int32_t targetRow = -1;
  std::int32_t targetColumn = -1;

  Slot source() const { return Slot{sourceRow, sourceColumn}; }
  Slot target() const { return Slot{targetRow, targetColumn}; }
  friend bool operator==(const Move&, const Move&) = default;
};

// The moves choose what to change here and leave the change itself to the
// placement they are given, which offers:
//   cellCount(), rowCount(), columnCount(), rowOccupancy(r),
//   holdsCellsAfter(r): some row below r holds a cell,
//   locateCell(number), locateSwapCells(first, second): the slots a row-major
//     scan settles on, or nothing when a number has no cell,
//   displace(move): open the target slot, move the cell, close the gap; false
//     (nothing changed) when the target row has no room,
//   exchange(source, target), and undoDisplacement(move), undoSwap(move):
//     reverse the move just made.
// Every choice is a draw of `random`, in a fixed order, so a seed repeats a run.
// A move that finds no cell for a drawn number writes the message to `err`
// and gives nothing: the run cannot go on.

inline constexpr int kDisplacementAttempts = 101;
inline constexpr int kColumnRedraws = 100;
// The move kind that mirrors a cell in place is never chosen, but its draw is
// part of every displacement attempt after the first.
inline constexpr std::int32_t kFlipDrawHigh = 10;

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

template <class Placement>
std::optional<Move> proposeSwap(Placement& placement, RandomSource& random, std::ostream& err,
                                std::int32_t rowWindow, std::int32_t columnWindow4) {
  const std::int64_t reach = columnWindow4 / 4;
  for (;;) {
    const std::int32_t first = random.randomInRange(1, placement.cellCount());
    const std::int32_t second = random.randomInRange(1, placement.cellCount());
    const auto slots = placement.locateSwapCells(first, second);
    if (!slots) {
      err << messages::cellsNotFound(first, second);
      return std::nullopt;
    }
    const std::int64_t rows = static_cast<std::int64_t>(slots->source.row) - slots->target.row;
    const std::int64_t columns =
        static_cast<std::int64_t>(slots->source.column) - slots->target.column;
    if ((rows < 0 ? -rows : rows) > rowWindow || (columns < 0 ? -columns : columns) > reach) {
      continue;
    }
    placement.exchange(slots->source, slots->target);
    return Move{Move::kSwap, slots->source.row, slots->source.column, slots->target.row,
                slots->target.column};
  }
}

template <class Placement>
std::optional<Move> proposeDisplacement(Placement& placement, RandomSource& random,
                                        std::ostream& err, std::int32_t rowWindow,
                                        std::int32_t columnWindow4) {
  const std::int32_t rows = placement.rowCount();
  const std::int32_t columns = placement.columnCount();
  const std::int32_t reach = columnWindow4 / 4;
  std::optional<Slot> source;
  for (int attempt = 1; attempt <= kDisplacementAttempts; ++attempt) {
    const std::int32_t number = random.randomInRange(1, placement.cellCount());
    if (attempt > 1) {
      random.randomInRange(1, kFlipDrawHigh);
    }
    if (!source) {
      source = placement.locateCell(number);
      if (!source) {
        err << messages::cellNotFound(number);
        return std::nullopt;
      }
    }
    if (!rowReachLands(reach, source->row)) {
      err << messages::unreachableRows(reach, source->row);
      return std::nullopt;
    }
    std::int64_t targetRow = 0;
    do {
      targetRow = source->row + static_cast<std::int64_t>(random.randomInRange(-reach, reach));
    } while (targetRow >= rows || targetRow < 0);
    const auto row = static_cast<std::int32_t>(targetRow);
    const std::int32_t occupancy = placement.rowOccupancy(row);
    if (occupancy == columns) {
      source.reset();
      continue;
    }

    // A cell may land on an occupied slot of the target row or its first empty one.
    auto acceptable = [&](std::int64_t column) {
      return column >= 0 && column < columns && column <= occupancy;
    };
    auto drawColumn = [&] {
      return source->column +
             static_cast<std::int64_t>(random.randomInRange(-rowWindow, rowWindow));
    };
    std::int64_t targetColumn = drawColumn();
    bool found = acceptable(targetColumn);
    for (int redraws = 1; !found; ++redraws) {
      targetColumn = drawColumn();
      if (redraws > kColumnRedraws) {
        break;
      }
      found = acceptable(targetColumn);
    }
    if (!found) {
      continue;  // the next attempt keeps this source
    }

    // Row 0 keeps a cell, no cell lands below an empty row, and only the last
    // row that holds cells may be emptied, into a row above it.
    const bool illegal = (source->row == 0 && placement.rowOccupancy(0) == 1) ||
                         (row > 0 && placement.rowOccupancy(row - 1) == 0) ||
                         (placement.rowOccupancy(source->row) <= 1 &&
                          (row > source->row || placement.holdsCellsAfter(source->row)));
    const Move move{Move::kDisplacement, source->row, source->column, row,
                    static_cast<std::int32_t>(targetColumn)};
    if (illegal || !placement.displace(move)) {
      source.reset();
      continue;
    }
    return move;
  }
  return proposeSwap(placement, random, err, rowWindow, columnWindow4);
}

template <class Placement>
void undoMove(Placement& placement, const Move& move) {
  if (move.type == Move::kDisplacement) {
    placement.undoDisplacement(move);
  } else {
    placement.undoSwap(move);
  }
}

}  // namespace orvalen
