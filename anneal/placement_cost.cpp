#include "anneal/placement_cost.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace orvalen {
namespace {

// Calls visit(net) once for each net in 1..weighted that the cell carries.
template <class Visit>
void forEachDistinctNet(const Cell& cell, std::int64_t weighted, Visit visit) {
  for (int slot = 0; slot < Cell::kPinSlots; ++slot) {
    const std::int32_t net = cell.pins[slot];
    if (net < 1 || net > weighted) {
      continue;
    }
    if (cell.findNet(net) == slot) {  // the first slot holding the net
      visit(net);
    }
  }
}

// Nets that can add to the cost: 1..min(netCount, weights stored).
std::int64_t weightedNets(const PlacementState& state) {
  return std::min<std::int64_t>(state.netCount, static_cast<std::int64_t>(state.netWeights.size()));
}

}  // namespace

std::int64_t uncarriedNetSpan(std::int32_t rows, std::int32_t columns) {
  const std::int64_t maxX = -1;
  const std::int64_t maxY = -1;
  const std::int64_t minX = 4 * static_cast<std::int64_t>(columns) + 40;
  const std::int64_t minY = 4 * static_cast<std::int64_t>(rows) + 40;
  return (maxX - minX) + (maxY - minY);
}

std::int64_t placementCost(const PlacementState& state) {
  const CellLattice& lattice = state.workingLattice;
  const std::int64_t nets = weightedNets(state);
  struct Extent {
    std::int64_t minRow = std::numeric_limits<std::int64_t>::max(), maxRow = -1;
    std::int64_t minColumn = std::numeric_limits<std::int64_t>::max(), maxColumn = -1;
  };
  std::vector<Extent> extents(static_cast<std::size_t>(nets));
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    const std::span<const CellId> cells = lattice.row(r);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      forEachDistinctNet(state.cells[static_cast<std::size_t>(cells[c])], nets,
                         [&](std::int32_t net) {
                           Extent& e = extents[static_cast<std::size_t>(net - 1)];
                           const auto column = static_cast<std::int64_t>(c);
                           e.minRow = std::min<std::int64_t>(e.minRow, r);
                           e.maxRow = std::max<std::int64_t>(e.maxRow, r);
                           e.minColumn = std::min(e.minColumn, column);
                           e.maxColumn = std::max(e.maxColumn, column);
                         });
    }
  }
  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  std::int64_t total = 0;
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const Extent& e = extents[k];
    const std::int64_t netSpan =
        e.maxRow < 0 ? empty : 4 * ((e.maxColumn - e.minColumn) + (e.maxRow - e.minRow));
    total += netSpan * state.netWeights[k];
  }
  return total;
}

bool costFitsIn64Bits(const PlacementState& state) {
  const CellLattice& lattice = state.workingLattice;
  const std::int64_t nets = weightedNets(state);
  std::vector<char> carried(static_cast<std::size_t>(nets), 0);
  for (const Cell& cell : state.cells) {
    forEachDistinctNet(cell, nets, [&](std::int32_t net) { carried[net - 1] = 1; });
  }
  // A carried net spans at most the rows and columns that cells can occupy.
  const auto placed = static_cast<std::int64_t>(state.cells.size());
  const std::int64_t widest = 4 * ((std::min<std::int64_t>(lattice.getRows(), placed) - 1) +
                                   (std::min<std::int64_t>(lattice.getColumns(), placed) - 1));
  const std::int64_t empty = -uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  std::int64_t bound = 0;
  for (std::size_t k = 0; k < carried.size(); ++k) {
    std::int64_t term = 0;
    if (__builtin_mul_overflow(std::abs(static_cast<std::int64_t>(state.netWeights[k])),
                               carried[k] ? widest : empty, &term) ||
        __builtin_add_overflow(bound, term, &bound)) {
      return false;
    }
  }
  return true;
}

std::int64_t PlacementCost::span(const Box& box) {
  return 4 * ((static_cast<std::int64_t>(box.maxColumn) - box.minColumn) +
              (static_cast<std::int64_t>(box.maxRow) - box.minRow));
}

void PlacementCost::add(Box& box, Slot at) {
  if (at.row < box.minRow) {
    box.minRow = at.row;
    box.onMinRow = 1;
  } else if (at.row == box.minRow) {
    ++box.onMinRow;
  }
  if (at.row > box.maxRow) {
    box.maxRow = at.row;
    box.onMaxRow = 1;
  } else if (at.row == box.maxRow) {
    ++box.onMaxRow;
  }
  if (at.column < box.minColumn) {
    box.minColumn = at.column;
    box.onMinColumn = 1;
  } else if (at.column == box.minColumn) {
    ++box.onMinColumn;
  }
  if (at.column > box.maxColumn) {
    box.maxColumn = at.column;
    box.onMaxColumn = 1;
  } else if (at.column == box.maxColumn) {
    ++box.onMaxColumn;
  }
}

bool PlacementCost::remove(Box& box, Slot at) {
  bool intact = true;
  if (at.row == box.minRow && --box.onMinRow == 0) {
    intact = false;
  }
  if (at.row == box.maxRow && --box.onMaxRow == 0) {
    intact = false;
  }
  if (at.column == box.minColumn && --box.onMinColumn == 0) {
    intact = false;
  }
  if (at.column == box.maxColumn && --box.onMaxColumn == 0) {
    intact = false;
  }
  return intact;
}

PlacementCost::Box PlacementCost::boxFromCells(std::int32_t net, const CellLattice& lattice) const {
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  Box box{kFar, -1, kFar, -1, 0, 0, 0, 0};
  const auto first = static_cast<std::size_t>(netCellsBegin_[static_cast<std::size_t>(net)]);
  const auto last = static_cast<std::size_t>(netCellsBegin_[static_cast<std::size_t>(net) + 1]);
  for (std::size_t i = first; i < last; ++i) {
    add(box, lattice.positionOf(netCells_[i]));
  }
  return box;
}

void PlacementCost::build(const PlacementState& state) {
  const CellLattice& lattice = state.workingLattice;
  const std::int64_t nets = weightedNets(state);
  // Dense numbers for the nets that carry weight and a placed cell.
  std::vector<std::int32_t> dense(static_cast<std::size_t>(nets), -1);
  std::vector<std::int32_t> degree;
  weights_.clear();
  for (const Cell& cell : state.cells) {
    forEachDistinctNet(cell, nets, [&](std::int32_t net) {
      std::int32_t& id = dense[static_cast<std::size_t>(net - 1)];
      if (state.netWeights[static_cast<std::size_t>(net - 1)] == 0) {
        return;
      }
      if (id < 0) {
        id = static_cast<std::int32_t>(weights_.size());
        weights_.push_back(state.netWeights[static_cast<std::size_t>(net - 1)]);
        degree.push_back(0);
      }
      ++degree[static_cast<std::size_t>(id)];
    });
  }
  netCellsBegin_.assign(weights_.size() + 1, 0);
  for (std::size_t n = 0; n < degree.size(); ++n) {
    netCellsBegin_[n + 1] = netCellsBegin_[n] + degree[n];
  }
  netCells_.assign(static_cast<std::size_t>(netCellsBegin_.back()), kNoCell);
  std::vector<std::int32_t> fill(netCellsBegin_.begin(), netCellsBegin_.end() - 1);
  cellNetsBegin_.assign(state.cells.size() + 1, 0);
  cellNets_.clear();
  for (std::size_t id = 0; id < state.cells.size(); ++id) {
    forEachDistinctNet(state.cells[id], nets, [&](std::int32_t net) {
      const std::int32_t n = dense[static_cast<std::size_t>(net - 1)];
      if (n < 0) {
        return;
      }
      netCells_[static_cast<std::size_t>(fill[static_cast<std::size_t>(n)]++)] =
          static_cast<CellId>(id);
      cellNets_.push_back(n);
    });
    cellNetsBegin_[id + 1] = static_cast<std::int32_t>(cellNets_.size());
  }

  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  total_ = 0;
  for (std::int64_t k = 0; k < nets; ++k) {
    const std::int32_t weight = state.netWeights[static_cast<std::size_t>(k)];
    if (weight != 0 && dense[static_cast<std::size_t>(k)] < 0) {
      total_ += empty * weight;
    }
  }
  boxes_.resize(weights_.size());
  for (std::size_t n = 0; n < boxes_.size(); ++n) {
    boxes_[n] = boxFromCells(static_cast<std::int32_t>(n), lattice);
    total_ += span(boxes_[n]) * weights_[n];
  }
  touchedStamp_.assign(weights_.size(), 0);
  needsRebuild_.assign(weights_.size(), 0);
  stamp_ = 0;
}

void PlacementCost::update(const CellLattice& lattice, std::span<const CellShift> shifts) {
  ++stamp_;
  touched_.clear();
  for (const CellShift& shift : shifts) {
    const Slot now = lattice.positionOf(shift.cell);
    const auto first =
        static_cast<std::size_t>(cellNetsBegin_[static_cast<std::size_t>(shift.cell)]);
    const auto last =
        static_cast<std::size_t>(cellNetsBegin_[static_cast<std::size_t>(shift.cell) + 1]);
    for (std::size_t i = first; i < last; ++i) {
      const auto n = static_cast<std::size_t>(cellNets_[i]);
      Box& box = boxes_[n];
      if (touchedStamp_[n] != stamp_) {
        touchedStamp_[n] = stamp_;
        needsRebuild_[n] = 0;
        touched_.push_back(Touched{static_cast<std::int32_t>(n), span(box)});
      }
      if (needsRebuild_[n] != 0) {
        continue;
      }
      // Adding the new slot first keeps the edge counts right when the cell
      // stays on an edge.
      add(box, now);
      if (!remove(box, shift.from)) {
        needsRebuild_[n] = 1;
      }
    }
  }
  for (const Touched& t : touched_) {
    const auto n = static_cast<std::size_t>(t.net);
    if (needsRebuild_[n] != 0) {
      boxes_[n] = boxFromCells(t.net, lattice);
    }
    total_ += (span(boxes_[n]) - t.oldSpan) * weights_[n];
  }
}

}  // namespace orvalen
