#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "anneal/cell_index.h"
#include "anneal/moves.h"
#include "anneal/placement_cost.h"
#include "model/netlist.h"
#include "model/placement_state.h"

namespace orvalen {

// One run's placement of a netlist: the moves edit its working lattice, and it
// keeps the cost (an Objective), an index from cell number to slot, the cells
// the last change shifted (so that undo takes it back whatever its kind) and
// the rows that changed since the best placement was last saved. What a change
// did to the index and to the rows is read from its shifts alone (the cells it
// took to another row come first), so a change may shift any cells of any
// rows. It reads the netlist and never changes it.
template <Objective Cost>
class BasicPlacement {
 public:
  // Starts from `first` (a lattice of the netlist's cells, such as the first
  // placement), which is also the first best placement.
  BasicPlacement(const Netlist& netlist, CellLattice first);

  std::int32_t cellCount() const { return netlist_.cellCount(); }
  std::int32_t rowCount() const { return state_.workingLattice.getRows(); }
  std::int32_t columnCount() const { return state_.workingLattice.getColumns(); }
  std::int32_t rowOccupancy(std::int32_t r) const { return state_.workingLattice.rowOccupancy(r); }
  bool holdsCellsAfter(std::int32_t r) const {
    return r + 1 < state_.workingLattice.occupiedRows();
  }
  std::optional<Slot> locateCell(std::int32_t number) const {
    return index_.locateCell(number, state_.workingLattice);
  }
  std::int32_t locateRow(std::int32_t number) const {
    return index_.locateRow(number, state_.workingLattice);
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const {
    // On a large netlist the cells' nets lie far apart in memory: asked for
    // now, they are on their way while the swap is checked and made.
    return index_.locateSwapCells(first, second, state_.workingLattice, [&](CellId cell) {
      if constexpr (requires { cost_.expectChange(cell); }) {
        cost_.expectChange(cell);
      }
    });
  }

  bool displace(const Move& move);
  void exchange(Slot a, Slot b);
  // The same for the slots a swap lookup found. The cells it gave are taken
  // for those in the slots, without reading the slots, while each still
  // stands where the lookup found it (its position says so); any others are
  // read from the slots.
  void exchange(const SwapSlots& slots);
  // Takes back the last displace or exchange.
  void undo();
  // The cells the last displace or exchange moved, each with its old and new slot.
  std::span<const CellShift> lastChanges() const { return shifts_; }

  std::int64_t cost() const { return cost_.total(); }
  std::int64_t bestCost() const { return state_.bestCost; }
  std::int64_t moveCount() const { return state_.moveCount; }
  void countMove() { ++state_.moveCount; }
  // The working lattice, at cost `cost`, becomes the best placement.
  void saveBest(std::int64_t cost);
  // Annealing begins: no move made yet, the best cost is the present one.
  void startAnnealing();

  const Netlist& netlist() const { return netlist_; }
  const CellLattice& working() const { return state_.workingLattice; }
  const SavedRows& best() const { return state_.bestLattice; }
  // Cell numbers of the best placement, row by row up to its first empty row.
  std::vector<std::vector<std::int32_t>> bestRows() const;

 private:
  // Inline: a kept move marks the rows of each of its shifts, nearly always
  // rows marked already.
  void markChanged(std::int32_t row) {
    const auto r = static_cast<std::size_t>(row);
    if (r >= rowChanged_.size() || rowChanged_[r] == 0) [[unlikely]] {
      markNewlyChanged(row);
    }
  }
  void markNewlyChanged(std::int32_t row);
  // The lattice has made a change and recorded its shifts: the cost and the
  // index follow it. Inline in displace and exchange, where a call of its own
  // cost the smallest moves about 1 %.
  [[gnu::always_inline]] inline void settle();
  // Writes the last change, once it is known to stay, into what the next
  // saveBest copies: a change that is undone costs nothing there.
  void journal();

  const Netlist& netlist_;
  PlacementState state_;
  CellIndex index_;
  Cost cost_;
  std::vector<CellShift> shifts_;
  // Rows of the working lattice that changed since the last saveBest.
  std::vector<std::int32_t> changedRows_;
  std::vector<char> rowChanged_;
  // While they are few, the slots written since the last saveBest: saving
  // then writes those slots instead of copying whole rows (a swap on a wide
  // lattice writes two slots of two long rows).
  static constexpr std::size_t kMostWritesKept = 64;
  std::vector<SavedRows::SlotWrite> written_;
  bool tooManyWritten_ = false;
  // The last change is made but not yet journalled.
  bool journalPending_ = false;
  // The last change was saved as the best placement before an undo: taking
  // it back is then a change since the save.
  bool savedSinceChange_ = false;
};

using Placement = BasicPlacement<PlacementCost>;

template <Objective Cost>
BasicPlacement<Cost>::BasicPlacement(const Netlist& netlist, CellLattice first)
    : netlist_(netlist) {
  state_.workingLattice = std::move(first);
  state_.bestLattice.copyFrom(state_.workingLattice);
  index_.build(netlist_, state_.workingLattice);
  cost_.build(netlist_, state_.workingLattice);
  // The rows that hold cells and the first empty one: where moves go. A
  // lattice's row count can be far larger (the highest cell number).
  rowChanged_.assign(static_cast<std::size_t>(state_.workingLattice.occupiedRows()) + 1, 0);
}

template <Objective Cost>
void BasicPlacement<Cost>::markNewlyChanged(std::int32_t row) {
  const auto r = static_cast<std::size_t>(row);
  if (rowChanged_.size() <= r) {
    rowChanged_.resize(r + 1, 0);
  }
  rowChanged_[r] = 1;
  changedRows_.push_back(row);
}

template <Objective Cost>
inline void BasicPlacement<Cost>::settle() {
  cost_.update(shifts_);
  // The cells the change took to another row, which a lattice lists first:
  // the index learns their rows (undo gives the old ones back). Looking no
  // further keeps a move from paying for a walk over all its shifts.
  for (const CellShift& shift : shifts_) {
    if (shift.from.row == shift.to.row) {
      break;
    }
    index_.cellChangedRow(index_.numberOf(shift.cell), shift.to.row);
  }
  savedSinceChange_ = false;
  journalPending_ = true;
}

template <Objective Cost>
void BasicPlacement<Cost>::journal() {
  if (!journalPending_) {
    return;
  }
  journalPending_ = false;
  if (!tooManyWritten_ && written_.size() + shifts_.size() > kMostWritesKept) {
    tooManyWritten_ = true;
    written_.clear();
  }
  // The rows a change touched are those its cells left and entered; its
  // writes are kept while they are few.
  for (const CellShift& shift : shifts_) {
    markChanged(shift.to.row);
    markChanged(shift.from.row);
    if (!tooManyWritten_) {
      written_.push_back(SavedRows::SlotWrite{shift.to, shift.cell});
    }
  }
}

template <Objective Cost>
bool BasicPlacement<Cost>::displace(const Move& move) {
  const CellLattice& lattice = state_.workingLattice;
  const std::int32_t occupancy = lattice.rowOccupancy(move.targetRow);
  if (occupancy < 0 || occupancy == lattice.getColumns() || move.targetColumn < 0 ||
      move.targetColumn > occupancy) {
    return false;
  }
  journal();
  shifts_.clear();
  state_.workingLattice.displace(move.source(), move.target(), shifts_);
  settle();
  return true;
}

template <Objective Cost>
void BasicPlacement<Cost>::exchange(Slot a, Slot b) {
  exchange(SwapSlots{a, b});
}

template <Objective Cost>
void BasicPlacement<Cost>::exchange(const SwapSlots& slots) {
  const CellLattice& lattice = state_.workingLattice;
  const Slot a = slots.source;
  const Slot b = slots.target;
  // The positions were read by the lookup: checking them costs no wait.
  const auto standsAt = [&](CellId cell, Slot at) {
    return cell >= 0 && cell < lattice.placedCells() && lattice.positionOf(cell) == at;
  };
  const CellId atA = standsAt(slots.sourceCell, a) ? slots.sourceCell : lattice.cellAt(a);
  const CellId atB = standsAt(slots.targetCell, b) ? slots.targetCell : lattice.cellAt(b);
  journal();
  shifts_.clear();
  state_.workingLattice.exchange(a, atA, b, atB, shifts_);
  settle();
}

template <Objective Cost>
void BasicPlacement<Cost>::undo() {
  state_.workingLattice.undo(shifts_);
  cost_.revert();
  if (savedSinceChange_) {
    // The annealer never undoes a saved move (a new best is kept), but a
    // program driving the placement may.
    for (const CellShift& shift : shifts_) {
      markChanged(shift.from.row);
      markChanged(shift.to.row);
    }
    tooManyWritten_ = true;
    written_.clear();
  }
  // Else the change was never journalled.
  journalPending_ = false;
  for (const CellShift& shift : shifts_) {  // those that changed rows, first
    if (shift.from.row == shift.to.row) {
      break;
    }
    index_.cellChangedRow(index_.numberOf(shift.cell), shift.from.row);
  }
  shifts_.clear();
}

template <Objective Cost>
void BasicPlacement<Cost>::saveBest(std::int64_t cost) {
  journal();
  if (tooManyWritten_) {
    state_.bestLattice.copyRowsFrom(state_.workingLattice, changedRows_);
  } else {
    state_.bestLattice.copyWritesFrom(state_.workingLattice, changedRows_, written_);
  }
  written_.clear();
  tooManyWritten_ = false;
  savedSinceChange_ = true;
  for (const std::int32_t r : changedRows_) {
    rowChanged_[static_cast<std::size_t>(r)] = 0;
  }
  changedRows_.clear();
  state_.bestCost = cost;
}

template <Objective Cost>
void BasicPlacement<Cost>::startAnnealing() {
  state_.moveCount = 0;
  state_.bestCost = cost();
}

template <Objective Cost>
std::vector<std::vector<std::int32_t>> BasicPlacement<Cost>::bestRows() const {
  std::vector<std::vector<std::int32_t>> rows;
  const SavedRows& best = state_.bestLattice;
  for (std::int32_t r = 0; r < best.occupiedRows(); ++r) {
    std::vector<std::int32_t>& numbers = rows.emplace_back();
    for (const CellId cell : best.row(r)) {
      numbers.push_back(netlist_.cell(cell).number);
    }
  }
  return rows;
}

extern template class BasicPlacement<PlacementCost>;

}  // namespace orvalen
