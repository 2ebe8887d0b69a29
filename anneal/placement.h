#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "anneal/cell_index.h"
#include "anneal/moves.h"
#include "anneal/placement_cost.h"
#include "model/placement_state.h"

namespace orvalen {

// The annealer's view of one run's PlacementState: the moves edit the working
// lattice through it, and it keeps the cost, the index from cell number to
// slot and the rows that changed since the best placement was last saved.
class Placement {
 public:
  // Takes the loaded working lattice as the first best placement.
  explicit Placement(PlacementState& state);

  std::int32_t cellCount() const { return state_.cellCount; }
  std::int32_t rowCount() const { return state_.workingLattice.getRows(); }
  std::int32_t columnCount() const { return state_.workingLattice.getColumns(); }
  std::int32_t rowOccupancy(std::int32_t r) const { return state_.workingLattice.rowOccupancy(r); }
  bool holdsCellsAfter(std::int32_t r) const {
    return r + 1 < state_.workingLattice.occupiedRows();
  }
  std::optional<Slot> locateCell(std::int32_t number) const {
    return index_.locateCell(number, state_.workingLattice);
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const {
    return index_.locateSwapCells(first, second, state_.workingLattice);
  }

  bool displace(const Move& move);
  void undoDisplacement(const Move& move);
  void exchange(Slot a, Slot b);
  void undoSwap(const Move& move);

  std::int64_t cost() const { return cost_.total(); }
  std::int64_t& bestCost() { return state_.bestCost; }
  std::int64_t& moveCount() { return state_.moveCount; }
  // Makes the best lattice a copy of the working lattice.
  void saveBest();
  std::int32_t bestColumnCount() const { return state_.bestLattice.getColumns(); }
  void dumpWorking(std::ostream& out) const;
  // Cell numbers of the best placement, row by row up to its first empty row.
  std::vector<std::vector<std::int32_t>> bestRows() const;

 private:
  // After the lattice moved the cells in shifts_: brings the cost up to date,
  // or takes the last change back when the cells have just moved back.
  enum class Settle { kUpdate, kRevert };
  void settle(Slot a, Slot b, Settle how);
  void markChanged(std::int32_t row);

  PlacementState& state_;
  CellIndex index_;
  PlacementCost cost_;
  std::vector<CellShift> shifts_;
  // Rows of the working lattice that changed since the last saveBest.
  std::vector<std::int32_t> changedRows_;
  std::vector<char> rowChanged_;
};

}  // namespace orvalen
