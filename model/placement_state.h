#pragma once

#include <cstdint>

#include "model/cell_lattice.h"

namespace orvalen {

// Where the cells of one run stand: the lattice the moves edit, the best
// placement seen with its cost, and the moves made. The netlist they place is
// apart from it (Netlist), so each run owns one of these and shares the netlist.
struct PlacementState {
  CellLattice workingLattice;
  // Kept row by row; the positions of its cells are never needed.
  SavedRows bestLattice;
  std::int64_t bestCost = 0;
  // Moves made since annealing began.
  std::int64_t moveCount = 0;
};

}  // namespace orvalen
