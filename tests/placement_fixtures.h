#pragma once

#include <vector>

#include "anneal/random_source.h"
#include "model/cell_lattice.h"
#include "model/netlist.h"

namespace orvalen::testing {

// A netlist and a lattice on which its cells stand.
struct Fixture {
  Netlist netlist;
  CellLattice lattice;
};

// The given cells standing in `layout` (rows of cell ids, packed to the left,
// holding ids 0 to cells.size() - 1 each once) on a lattice of rows x columns.
// The netlist's highest cell number is `cellCount` (the row count unless given).
inline Fixture fixtureWith(std::int32_t columns, std::int32_t rows, std::vector<Cell> cells,
                           const std::vector<std::vector<CellId>>& layout,
                           std::vector<std::int32_t> weights, std::int32_t netCount,
                           std::int32_t cellCount = -1) {
  return Fixture{Netlist(columns, netCount, cellCount < 0 ? rows : cellCount, std::move(weights),
                         std::move(cells)),
                 CellLattice::withRows(columns, rows, layout)};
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
