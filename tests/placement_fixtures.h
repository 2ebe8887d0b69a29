#pragma once

#include <vector>

#include "model/placement_state.h"

namespace orvalen::testing {

// A placement state with the given cells standing in `layout` (rows of cell
// indices, packed to the left) on a lattice of rows x columns.
inline PlacementState stateWith(std::int32_t columns, std::int32_t rows, std::vector<Cell> cells,
                                const std::vector<std::vector<CellId>>& layout,
                                std::vector<std::int32_t> weights, std::int32_t netCount) {
  PlacementState state;
  state.cells = std::move(cells);
  state.columnCount = columns;
  state.cellCount = rows;
  state.netCount = netCount;
  state.netWeights = std::move(weights);
  state.workingLattice = CellLattice::withRows(columns, rows, layout);
  return state;
}

}  // namespace orvalen::testing
