#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cell_index.h"
#include "anneal/cooling_schedule.h"
#include "anneal/moves.h"
#include "model/netlist.h"
#include "oracle/plain_lattice.h"

namespace orvalen::oracle {

// The annealer's placement done plainly: cells are found by scanning the
// lattice, the cost is recomputed from every slot for every net, a change is
// undone by restoring the whole slot array saved before it, and a new best
// copies the whole slot array. It drives the same moves and schedule as the
// fast engine, so the two can be compared draw by draw.
class PlainPlacement {
 public:
  // A plain lattice holding the cells as they stand in `first`.
  PlainPlacement(const Netlist& netlist, const CellLattice& first);

  std::int32_t cellCount() const { return netlist_.cellCount(); }
  std::int32_t rowCount() const { return working_.getRows(); }
  std::int32_t columnCount() const { return working_.getColumns(); }
  std::int32_t rowOccupancy(std::int32_t r) const { return working_.rowOccupancy(r); }
  bool holdsCellsAfter(std::int32_t r) const;
  std::optional<Slot> locateCell(std::int32_t number) const;
  std::int32_t locateRow(std::int32_t number) const {
    const std::optional<Slot> at = locateCell(number);
    return at ? at->row : kNoRow;
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const;

  bool displace(const Move& move);
  void exchange(Slot a, Slot b);
  void undo() { working_ = beforeChange_; }

  std::int64_t cost() const;
  std::int64_t netSpan(std::int32_t net) const;
  std::int64_t bestCost() const { return bestCost_; }
  std::int64_t moveCount() const { return moveCount_; }
  void countMove() { ++moveCount_; }
  void saveBest(std::int64_t cost);
  void startAnnealing();
  std::vector<std::vector<std::int32_t>> bestRows() const;

  const PlainLattice& working() const { return working_; }
  const PlainLattice& best() const { return best_; }

 private:
  const Netlist& netlist_;
  PlainLattice working_;
  PlainLattice beforeChange_;
  PlainLattice best_;
  std::int64_t bestCost_ = 0;
  std::int64_t moveCount_ = 0;
};

// A whole run on the plain placement, as runPlacement does it on the fast one.
RunResult runPlainPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                            std::uint32_t seed);

}  // namespace orvalen::oracle
