#include "oracle/plain_placement.h"

#include <algorithm>
#include <ostream>

#include "anneal/final_report.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen::oracle {

PlainPlacement::PlainPlacement(const PlacementState& loaded)
    : cells_(loaded.cells), cellCount_(loaded.cellCount) {
  netWeights_.assign(static_cast<std::size_t>(loaded.netCount), 0);
  for (std::int32_t k = 0; k < loaded.netCount; ++k) {
    netWeights_[static_cast<std::size_t>(k)] = loaded.weightOf(k + 1);
  }
  const CellLattice& lattice = loaded.workingLattice;
  working_.allocate(lattice.getColumns(), lattice.getRows());
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    const std::span<const CellId> cells = lattice.row(r);
    std::copy(cells.begin(), cells.end(), working_.row(r));
  }
  best_.copyFrom(working_);
}

bool PlainPlacement::holdsCellsAfter(std::int32_t r) const {
  for (std::int32_t k = r + 1; k < working_.getRows(); ++k) {
    if (working_.rowOccupancy(k) > 0) {
      return true;
    }
  }
  return false;
}

std::optional<Slot> PlainPlacement::locateCell(std::int32_t number) const {
  for (std::int32_t r = 0; r < working_.getRows(); ++r) {
    for (std::int32_t c = 0; c < working_.getColumns(); ++c) {
      const CellId cell = working_.row(r)[c];
      if (cell != kNoCell && cells_[static_cast<std::size_t>(cell)].number == number) {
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
  auto bothSet = [&] { return source.row >= 0 && target.row >= 0; };
  for (std::int32_t r = 0; r < working_.getRows() && !bothSet(); ++r) {
    for (std::int32_t c = 0; c < working_.getColumns() && !bothSet(); ++c) {
      const CellId cell = working_.row(r)[c];
      if (cell == kNoCell) {
        continue;
      }
      const std::int32_t number = cells_[static_cast<std::size_t>(cell)].number;
      if (number == first) {
        source = Slot{r, c};
      }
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

bool PlainPlacement::displace(const Move& move) {
  if (!working_.makeRoom(move.targetRow, move.targetColumn)) {
    return false;
  }
  working_.row(move.targetRow)[move.targetColumn] = working_.row(move.sourceRow)[move.sourceColumn];
  working_.row(move.sourceRow)[move.sourceColumn] = kNoCell;
  working_.closeGap(move.sourceRow);
  return true;
}

void PlainPlacement::undoDisplacement(const Move& move) {
  working_.makeRoom(move.sourceRow, move.sourceColumn);
  working_.row(move.sourceRow)[move.sourceColumn] = working_.row(move.targetRow)[move.targetColumn];
  working_.row(move.targetRow)[move.targetColumn] = kNoCell;
  working_.closeGap(move.targetRow);
}

void PlainPlacement::exchange(Slot a, Slot b) {
  CellId& first = working_.row(a.row)[a.column];
  CellId& second = working_.row(b.row)[b.column];
  const CellId held = first;
  first = second;
  second = held;
}

std::int64_t PlainPlacement::netSpan(std::int32_t net) const {
  const std::int64_t rows = working_.getRows();
  const std::int64_t columns = working_.getColumns();
  std::int64_t maxX = -1;
  std::int64_t maxY = -1;
  std::int64_t minX = 4 * columns + 40;
  std::int64_t minY = 4 * rows + 40;
  for (std::int32_t i = 0; i < rows; ++i) {
    for (std::int32_t j = 0; j < columns; ++j) {
      const CellId cell = working_.row(i)[j];
      if (cell == kNoCell || cells_[static_cast<std::size_t>(cell)].findNet(net) == Cell::kNoPin) {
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
  for (std::size_t k = 0; k < netWeights_.size(); ++k) {
    total += netSpan(static_cast<std::int32_t>(k) + 1) * netWeights_[k];
  }
  return total;
}

void PlainPlacement::saveBest() {
  best_.release();
  best_.copyFrom(working_);
}

std::vector<std::vector<std::int32_t>> PlainPlacement::bestRows() const {
  std::vector<std::vector<std::int32_t>> rows;
  for (std::int32_t i = 0; i < best_.getRows(); ++i) {
    if (best_.rowOccupancy(i) == 0) {
      break;
    }
    std::vector<std::int32_t>& numbers = rows.emplace_back();
    for (std::int32_t j = 0; j < best_.getColumns(); ++j) {
      const CellId cell = best_.row(i)[j];
      if (cell != kNoCell) {
        numbers.push_back(cells_[static_cast<std::size_t>(cell)].number);
      }
    }
  }
  return rows;
}

RunOutcome runPlainPlacement(const std::string& path, const ScheduleParameters& parameters,
                             std::uint32_t seed, std::ostream& out, std::ostream& err) {
  PlacementState state;
  loadNetlist(path, state, err);
  if (!isUsable(state)) {
    err << messages::unusableFile(path);
    return RunOutcome::kFinished;
  }
  PlainPlacement placement(state);
  RandomSource random;
  random.seedRandom(seed);
  if (!anneal(placement, random, parameters, out, err)) {
    return RunOutcome::kFailed;
  }
  writeFinalReport(out, placement.bestRows(), placement.bestCost());
  return RunOutcome::kFinished;
}

}  // namespace orvalen::oracle
