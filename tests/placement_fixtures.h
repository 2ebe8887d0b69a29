#pragma once

#include <vector>

#include "anneal/random_source.h"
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

// Cells 0 to count - 1 in row-major order on rows packed to the left, each
// row ended at random (about one cell in `rowEndOneIn`) or when it is full.
inline std::vector<std::vector<CellId>> randomPackedLayout(RandomSource& random, std::int32_t count,
                                                           std::int32_t columns,
                                                           std::int32_t rowEndOneIn) {
  std::vector<std::vector<CellId>> layout;
  for (CellId id = 0; id < count; ++id) {
    if (layout.empty() || static_cast<std::int32_t>(layout.back().size()) == columns ||
        random.randomInRange(1, rowEndOneIn) == 1) {
      layout.emplace_back();
    }
    layout.back().push_back(id);
  }
  return layout;
}

}  // namespace orvalen::testing
