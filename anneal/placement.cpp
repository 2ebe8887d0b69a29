#include "anneal/placement.h"

#include <ostream>

namespace orvalen {

Placement::Placement(PlacementState& state) : state_(state) {
  state_.bestLattice.copyFrom(state_.workingLattice);
  index_.build(state_);
  cost_.build(state_);
}

void Placement::markChanged(std::int32_t row) {
  const auto r = static_cast<std::size_t>(row);
  if (rowChanged_.size() <= r) {
    rowChanged_.resize(r + 1, 0);
  }
  if (rowChanged_[r] == 0) {
    rowChanged_[r] = 1;
    changedRows_.push_back(row);
  }
}

void Placement::moveCells(Slot from, Slot to) {
  shifts_.clear();
  state_.workingLattice.displace(from, to, shifts_);
  cost_.update(shifts_);
  markChanged(from.row);
  markChanged(to.row);
}

bool Placement::displace(const Move& move) {
  const CellLattice& lattice = state_.workingLattice;
  const std::int32_t occupancy = lattice.rowOccupancy(move.targetRow);
  if (occupancy < 0 || occupancy == lattice.getColumns() || move.targetColumn < 0 ||
      move.targetColumn > occupancy) {
    return false;
  }
  moveCells(move.source(), move.target());
  return true;
}

void Placement::moveCellsBack(Slot from, Slot to) {
  shifts_.clear();
  state_.workingLattice.displace(from, to, shifts_);
  cost_.revert();
  markChanged(from.row);
  markChanged(to.row);
}

void Placement::undoDisplacement(const Move& move) {
  moveCellsBack(move.target(), move.source());
}

void Placement::undoSwap(const Move& move) {
  shifts_.clear();
  state_.workingLattice.exchange(move.source(), move.target(), shifts_);
  cost_.revert();
  markChanged(move.sourceRow);
  markChanged(move.targetRow);
}

void Placement::exchange(Slot a, Slot b) {
  shifts_.clear();
  state_.workingLattice.exchange(a, b, shifts_);
  cost_.update(shifts_);
  markChanged(a.row);
  markChanged(b.row);
}

void Placement::saveBest() {
  state_.bestLattice.copyRowsFrom(state_.workingLattice, changedRows_);
  for (const std::int32_t r : changedRows_) {
    rowChanged_[static_cast<std::size_t>(r)] = 0;
  }
  changedRows_.clear();
}

void Placement::dumpWorking(std::ostream& out) const {
  state_.workingLattice.dump(out, state_.cells);
}

std::vector<std::vector<std::int32_t>> Placement::bestRows() const {
  std::vector<std::vector<std::int32_t>> rows;
  const CellLattice& best = state_.bestLattice;
  for (std::int32_t r = 0; r < best.getRows() && best.rowOccupancy(r) > 0; ++r) {
    std::vector<std::int32_t>& numbers = rows.emplace_back();
    for (const CellId cell : best.row(r)) {
      numbers.push_back(state_.cells[static_cast<std::size_t>(cell)].number);
    }
  }
  return rows;
}

}  // namespace orvalen
