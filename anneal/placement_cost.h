#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/cell_lattice.h"
#include "model/placement_state.h"

namespace orvalen {

// Span of a net that no placed cell carries: the box keeps its starting
// corners (-1, -1) and (4 columns + 40, 4 rows + 40).
std::int64_t uncarriedNetSpan(std::int32_t rows, std::int32_t columns);

// The weighted half-perimeter cost of the working lattice, computed from
// scratch: nets 1 to netCount, each cell counted once per net it carries.
std::int64_t placementCost(const PlacementState& state);

// False when some placement of this netlist could have a cost, or a partial
// sum of one, outside the 64-bit range.
bool costFitsIn64Bits(const PlacementState& state);

// The same cost, kept up to date move by move: each net's bounding box is
// updated from the cells whose slots changed, and only the nets of those cells
// are touched. Nets of weight 0, nets above netCount or below 1 take no part;
// nets no placed cell carries add a constant.
class PlacementCost {
 public:
  // Builds the boxes of every net from the current working lattice.
  void build(const PlacementState& state);
  std::int64_t total() const { return total_; }
  // Brings the cost up to date after the cells in `shifts` left the slots
  // recorded there for their present ones in `lattice`.
  void update(const CellLattice& lattice, std::span<const CellShift> shifts);

 private:
  struct Box {
    std::int32_t minRow, maxRow, minColumn, maxColumn;
    // How many of the net's cells stand on each edge of the box.
    std::int32_t onMinRow, onMaxRow, onMinColumn, onMaxColumn;
  };
  struct Touched {
    std::int32_t net;
    std::int64_t oldSpan;
  };

  static std::int64_t span(const Box& box);
  static void add(Box& box, Slot at);
  // False when the box may have shrunk and must be rebuilt from its cells.
  static bool remove(Box& box, Slot at);
  Box boxFromCells(std::int32_t net, const CellLattice& lattice) const;

  std::int64_t total_ = 0;
  // Tracked nets, numbered densely: weight, box and cells of each.
  std::vector<std::int64_t> weights_;
  std::vector<Box> boxes_;
  std::vector<std::int32_t> netCellsBegin_;
  std::vector<CellId> netCells_;
  // The tracked nets of each cell.
  std::vector<std::int32_t> cellNetsBegin_;
  std::vector<std::int32_t> cellNets_;
  // Scratch of one update, kept to avoid allocating per move.
  std::vector<std::uint64_t> touchedStamp_;
  std::vector<char> needsRebuild_;
  std::vector<Touched> touched_;
  std::uint64_t stamp_ = 0;
};

}  // namespace orvalen
