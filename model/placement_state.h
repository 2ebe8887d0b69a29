#pragma once

#include <cstdint>
#include <vector>

#include "model/cell.h"
#include "model/cell_lattice.h"

namespace orvalen {

// The values of one placement run: what the netlist gave and where the cells stand.
struct PlacementState {
  // Every cell the netlist placed; the lattices refer to them by index.
  std::vector<Cell> cells;
  // The lattice the moves edit.
  CellLattice workingLattice;
  // The best placement seen.
  CellLattice bestLattice;
  std::int64_t bestCost = 0;
  // Entry k weights net k + 1; it is filled from the (k + 1)-th net line. Nets
  // up to netCount beyond the last net line weigh 0 and are not stored.
  std::vector<std::int32_t> netWeights;
  // Highest net number named by a net line.
  std::int32_t netCount = 0;
  // Highest cell number named by a cell line; also the number of lattice rows.
  std::int32_t cellCount = 0;
  // Row width divided by 4: the number of lattice columns.
  std::int32_t columnCount = 0;
  // Moves made since annealing began.
  std::int64_t moveCount = 0;

  // Weight of net `net` (1-based); 0 for nets no net line weighs.
  std::int32_t weightOf(std::int32_t net) const {
    const auto k = static_cast<std::int64_t>(net) - 1;
    return k >= 0 && k < static_cast<std::int64_t>(netWeights.size())
               ? netWeights[static_cast<std::size_t>(k)]
               : 0;
  }
};

}  // namespace orvalen
