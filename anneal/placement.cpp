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

void Placement::settle(Slot a, Slot b, Settle how) {
  if (how == Settle::kRevert) {
    cost_.revert();
  } else {
    cost_.update(shifts_);
  }
  markChanged(a.row);
  markChanged(b.row);
}

bool Placement::displace(const Move& move) {
  const CellLattice& lattice = state_.workingLattice;
  const std::int32_t occupancy = lattice.rowOccupancy(move.targetRow);
  if (occupancy < 0 || occupancy == lattice.getColumns() || move.targetColumn < 0 ||
      move.targetColumn > occupancy) {
    return false;
  }
  shifts_.clear();
  state_.workingLattice.displace(move.source(), move.target(), shifts_);
  settle(move.source(), move.target(), Settle::kUpdate);
  return true;
}

void Placement::undoDisplacement(const Move& move) {
  shifts_.clear();
  state_.workingLattice.displace(move.target(), move.source(), shifts_);
  settle(move.source(), move.target(), Settle::kRevert);
}

void Placement::exchange(Slot a, Slot b) {
  shifts_.clear();
  state_.workingLattice.exchange(a, b, shifts_);
  settle(a, b, Settle::kUpdate);
}

void Placement::undoSwap(const Move& move) {
  shifts_.clear();
  state_.workingLattice.exchange(move.source(), move.target(), shifts_);
  settle(move.source(), move.target(), Settle::kRevert);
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
