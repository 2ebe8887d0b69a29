#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "anneal/placement.h"
#include "oracle/plain_placement.h"

namespace orvalen::oracle {

// A placement that forwards every call of the moves and the stage to both
// engines and checks that they agree: every answer, the lattices slot for slot
// after every change, the kept cost against the full recomputation, and the
// best placement at every new best. It answers with the fast engine's values
// and keeps the first disagreement it sees.
class Lockstep {
 public:
  Lockstep(Placement& fast, PlainPlacement& plain) : fast_(fast), plain_(plain) {
    compareLattices();
  }

  // Empty while the engines agree; otherwise what first differed.
  const std::string& mismatch() const { return mismatch_; }
  int changes() const { return changes_; }

  std::int32_t cellCount() const {
    return same("cellCount", fast_.cellCount(), plain_.cellCount());
  }
  std::int32_t rowCount() const { return same("rowCount", fast_.rowCount(), plain_.rowCount()); }
  std::int32_t columnCount() const {
    return same("columnCount", fast_.columnCount(), plain_.columnCount());
  }
  std::int32_t rowOccupancy(std::int32_t r) const {
    return same("rowOccupancy", fast_.rowOccupancy(r), plain_.rowOccupancy(r));
  }
  bool holdsCellsAfter(std::int32_t r) const {
    return same("holdsCellsAfter", fast_.holdsCellsAfter(r), plain_.holdsCellsAfter(r));
  }
  std::optional<Slot> locateCell(std::int32_t number) const {
    return same("locateCell", fast_.locateCell(number), plain_.locateCell(number));
  }
  std::int32_t locateRow(std::int32_t number) const {
    return same("locateRow", fast_.locateRow(number), plain_.locateRow(number));
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const {
    const auto fast = fast_.locateSwapCells(first, second);
    const auto plain = plain_.locateSwapCells(first, second);
    if (fast.has_value() != plain.has_value() ||
        (fast && (fast->source != plain->source || fast->target != plain->target))) {
      note("locateSwapCells");
    }
    return fast;
  }
  bool displace(const Move& move) {
    const bool done = same("displace", fast_.displace(move), plain_.displace(move));
    compareLattices();
    return done;
  }
  void exchange(Slot a, Slot b) {
    fast_.exchange(a, b);
    plain_.exchange(a, b);
    compareLattices();
  }
  // The way the annealer's swaps go: with the cells the lookup found.
  void exchange(const SwapSlots& slots) {
    fast_.exchange(slots);
    plain_.exchange(slots.source, slots.target);
    compareLattices();
  }
  void undo() {
    fast_.undo();
    plain_.undo();
    compareLattices();
  }
  std::int64_t cost() const { return fast_.cost(); }
  std::int64_t bestCost() const { return same("bestCost", fast_.bestCost(), plain_.bestCost()); }
  void countMove() {
    fast_.countMove();
    plain_.countMove();
  }
  void saveBest(std::int64_t cost) {
    fast_.saveBest(cost);
    plain_.saveBest(cost);
    if (fast_.bestRows() != plain_.bestRows()) {
      note("best placement");
    }
  }
  void startAnnealing() {
    fast_.startAnnealing();
    plain_.startAnnealing();
  }

 private:
  void note(const std::string& what) const {
    if (mismatch_.empty()) {
      mismatch_ = what + " differs after " + std::to_string(changes_) + " changes";
    }
  }
  template <class T>
  T same(const char* what, const T& fast, const T& plain) const {
    if (!(fast == plain)) {
      note(what);
    }
    return fast;
  }
  void compareLattices() {
    ++changes_;
    const PlainLattice& plain = plain_.working();
    const CellLattice& fast = fast_.working();
    for (std::int32_t r = 0; r < plain.getRows(); ++r) {
      for (std::int32_t c = 0; c < plain.getColumns(); ++c) {
        if (fast.cellAt(Slot{r, c}) != plain.row(r)[c]) {
          note("slot " + std::to_string(r) + "," + std::to_string(c));
          return;
        }
      }
    }
    const std::int64_t kept = fast_.cost();
    if (kept != plain_.cost() || kept != placementCost(fast_.netlist(), fast)) {
      note("cost " + std::to_string(kept) + " (full scan " + std::to_string(plain_.cost()) + ")");
    }
  }

  Placement& fast_;
  PlainPlacement& plain_;
  mutable std::string mismatch_;
  int changes_ = 0;
};

}  // namespace orvalen::oracle
