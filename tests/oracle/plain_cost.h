#pragma once

#include <cstdint>
#include <span>

#include "anneal/placement_cost.h"
#include "model/cell_lattice.h"
#include "model/netlist.h"

namespace orvalen::oracle {

// The wire-length objective kept the plain way: every update and revert
// recomputes the whole cost from the lattice it was built on. A placement
// built with it is checked against one built with the incremental
// PlacementCost.
class PlainPlacementCost {
 public:
  void build(const Netlist& netlist, const CellLattice& lattice) {
    netlist_ = &netlist;
    lattice_ = &lattice;
    total_ = placementCost(netlist, lattice);
  }
  void update(std::span<const CellShift>) { total_ = placementCost(*netlist_, *lattice_); }
  void revert() { total_ = placementCost(*netlist_, *lattice_); }
  std::int64_t total() const { return total_; }

 private:
  const Netlist* netlist_ = nullptr;
  const CellLattice* lattice_ = nullptr;
  std::int64_t total_ = 0;
};
static_assert(Objective<PlainPlacementCost>);

}  // namespace orvalen::oracle
