#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cell_index.h"
#include "anneal/cooling_schedule.h"
#include "anneal/moves.h"
#include "model/placement_state.h"
#include "oracle/plain_lattice.h"

namespace orvalen::oracle {

// The annealer's placement done plainly: cells are found by scanning the
// lattice, the cost is recomputed from every slot for every net, and a new
// best copies the whole slot array. It drives the same moves and schedule as
// the fast engine, so the two can be compared draw by draw.
class PlainPlacement {
 public:
  // A plain lattice holding the cells as they stand in the working lattice.
  explicit PlainPlacement(const PlacementState& loaded);

  std::int32_t cellCount() const { return cellCount_; }
  std::int32_t rowCount() const { return working_.getRows(); }
  std::int32_t columnCount() const { return working_.getColumns(); }
  std::int32_t rowOccupancy(std::int32_t r) const { return working_.rowOccupancy(r); }
  bool holdsCellsAfter(std::int32_t r) const;
  std::optional<Slot> locateCell(std::int32_t number) const;
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const;

  bool displace(const Move& move);
  void undoDisplacement(const Move& move);
  void exchange(Slot a, Slot b);
  void undoSwap(const Move& move) { exchange(move.source(), move.target()); }

  std::int64_t cost() const;
  std::int64_t netSpan(std::int32_t net) const;
  std::int64_t& bestCost() { return bestCost_; }
  std::int64_t& moveCount() { return moveCount_; }
  void saveBest();
  std::int32_t bestColumnCount() const { return best_.getColumns(); }
  void dumpWorking(std::ostream& out) const { working_.dump(out, cells_); }
  std::vector<std::vector<std::int32_t>> bestRows() const;

  const PlainLattice& working() const { return working_; }
  const PlainLattice& best() const { return best_; }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  std::vector<Cell> cells_;
  PlainLattice working_;
  PlainLattice best_;
  std::vector<std::int32_t> netWeights_;  // netCount entries, 0 where no net line weighs
  std::int32_t cellCount_ = 0;
  std::int64_t bestCost_ = 0;
  std::int64_t moveCount_ = 0;
};

// A whole run on the plain placement, as runPlacement does it on the fast one.
RunOutcome runPlainPlacement(const std::string& path, const ScheduleParameters& parameters,
                             std::uint32_t seed, std::ostream& out, std::ostream& err);

}  // namespace orvalen::oracle
