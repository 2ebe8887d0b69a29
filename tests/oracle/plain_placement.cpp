/*
 * Carries out the annealer's moves on a plain lattice by scanning and copying whole arrays. Each
 * change first saves the working lattice to beforeChange_, so undo reaches back exactly one
 * change. The working lattice feeds every lookup and the cost, while saveBest copies it to best_,
 * which bestRows reads out.
 */
#include "oracle/plain_placement.h"

#include <algorithm>
#include <ostream>

#include "netlist/netlist_reader.h"

namespace orvalen::oracle {

// The netlist is held by reference and must outlive the placement, but the cells of `first` are
// copied, so a temporary will do. Filling beforeChange_ here makes an undo before any change
// harmless.
PlainPlacement::PlainPlacement(const Netlist& netlist, const CellLattice& first)
    : netlist_(netlist) {
  working_.allocate(first.getColumns(), first.getRows());
  for (std::int32_t r = 0; r < first.occupiedRows(); ++r) {
    const std::span<const CellId> cells = first.row(r);
    std::copy(cells.begin(), cells.end(), working_.row(r));
  }
  best_.copyFrom(working_);
  beforeChange_.copyFrom(working_);
}

bool PlainPlacement::holdsCellsAfter(std::int32_t r) const {
  for (std::int32_t k = r + 1; k < working_.getRows(); ++k) {
    if (working_.rowOccupancy(k) > 0) {
      return true;
    }
  }
  return false;
}

// Matches the number the netlist gives a cell, not its CellId. If several cells share a number,
// the first in row order is found.
std::optional<Slot> PlainPlacement::locateCell(std::int32_t number) const {
  for (std::int32_t r = 0; r < working_.getRows(); ++r) {
    for (std::int32_t c = 0; c < working_.getColumns(); ++c) {
      const CellId cell = working_.row(r)[c];
      if (cell != kNoCell && netlist_.cell(cell).number == number) {
        return Slot{r, c};
      }
    }
  }
  return std::nullopt;
}

std::optional<SwapSlots> PlainPlacement::locateSwapCells(std::int32_t first,
                                                         std::int32_t second) const {
  Slot source;
  Slot target;
  // Relies on a default Slot having a negative row to mean "not found yet".
  auto bothSet = [&] { return source.row >= 0 && target.row >= 0; };
  for (std::int32_t r = 0; r < working_.getRows() && !bothSet(); ++r) {
    for (std::int32_t c = 0; c < working_.getColumns() && !bothSet(); ++c) {
      const CellId cell = working_.row(r)[c];
      if (cell == kNoCell) {
        continue;
      }
      const std::int32_t number = netlist_.cell(cell).number;
      if (number == first) {
        source = Slot{r, c};
      }
      // Not an else: when both numbers are equal, one cell has to fill both slots.
      if (number == second) {
        target = Slot{r, c};
      }
    }
  }
  if (!bothSet()) {
    return std::nullopt;
  }
  return SwapSlots{source, target};
}

// A refused move leaves the lattice as it was, and the saved copy equals it, so undo is then
// harmless too.
bool PlainPlacement::displace(const Move& move) {
  beforeChange_.copyFrom(working_);
  if (!working_.makeRoom(move.targetRow, move.targetColumn)) {
    return false;
  }
  // The source is read after makeRoom has shifted the target row. Within one row, its column must
  // therefore be the one after the shift: to bring C to the front of A B C _, the source column is
  // 3, not 2.
  working_.row(move.targetRow)[move.targetColumn] = working_.row(move.sourceRow)[move.sourceColumn];
  working_.row(move.sourceRow)[move.sourceColumn] = kNoCell;
  working_.closeGap(move.sourceRow);
  return true;
}

void PlainPlacement::exchange(Slot a, Slot b) {
  beforeChange_.copyFrom(working_);
  CellId& first = working_.row(a.row)[a.column];
  CellId& second = working_.row(b.row)[b.column];
  const CellId held = first;
  first = second;
  second = held;
}

// Half the perimeter of the box around the centres of the net's cells, at 4 units a slot. Cells at
// (0,0) and (0,1) have x = 2 and 6 and the same y, so the span is 4.
std::int64_t PlainPlacement::netSpan(std::int32_t net) const {
  const std::int64_t rows = working_.getRows();
  const std::int64_t columns = working_.getColumns();
  std::int64_t maxX = -1;
  std::int64_t maxY = -1;
  // The minima start above any slot centre. With no cell found the start values remain and the
  // span is negative: for 10 rows and 5 columns, (-1 - 60) + (-1 - 80) = -142. The fast cost has
  // to give the same value, so these constants matter.
  std::int64_t minX = 4 * columns + 40;
  std::int64_t minY = 4 * rows + 40;
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < columns; ++j) {
      const CellId cell = working_.row(i)[j];
      if (cell == kNoCell || netlist_.cell(cell).findNet(net) == Cell::kNoPin) {
        continue;
      }
      const std::int64_t x = 4 * static_cast<std::int64_t>(j) + 2;
      const std::int64_t y = 4 * static_cast<std::int64_t>(i) + 2;
      if (y > maxY)
        maxY = y;
      if (y < minY)
        minY = y;
      if (x > maxX)
        maxX = x;
      if (x < minX)
        minX = x;
    }
  }
  return (maxX - minX) + (maxY - minY);
}

std::int64_t PlainPlacement::cost() const {
  std::int64_t total = 0;
  // Nets count from 1, so a pin naming net 0 adds nothing.
  for (std::int32_t net = 1; net <= netlist_.netCount(); ++net) {
    total += netSpan(net) * netlist_.weightOf(net);
  }
  return total;
}

// The cost is stored as given, so the caller must pass that of the working lattice.
void PlainPlacement::saveBest(std::int64_t cost) {
  best_.copyFrom(working_);
  bestCost_ = cost;
}

// Sets the best cost from the working lattice but leaves best_ alone.
void PlainPlacement::startAnnealing() {
  moveCount_ = 0;
  bestCost_ = cost();
}

std::vector<std::vector<std::int32_t>> PlainPlacement::bestRows() const {
  std::vector<std::vector<std::int32_t>> rows;
  for (std::int32_t i = 0; i < best_.getRows(); ++i) {
    // The first empty row ends the result, even if later rows hold cells.
    if (best_.rowOccupancy(i) == 0) {
      break;
    }
    std::vector<std::int32_t>& numbers = rows.emplace_back();
    for (std::int32_t j = 0; j < best_.getColumns(); ++j) {
      const CellId cell = best_.row(i)[j];
      if (cell != kNoCell) {
        numbers.push_back(netlist_.cell(cell).number);
      }
    }
  }
  return rows;
}

RunResult runPlainPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                            std::uint32_t seed) {
  if (!netlist.isUsable()) {
    RunResult unusable;
    unusable.outcome = RunOutcome::kUnusable;
    return unusable;
  }
  // Placing draws no random numbers, as the source is created and seeded afterwards.
  PlainPlacement placement(netlist, placeInFileOrder(netlist));
  RandomSource random;
  random.seedRandom(seed);
  return annealPlacement(placement, random, parameters);
}

}  // namespace orvalen::oracle
