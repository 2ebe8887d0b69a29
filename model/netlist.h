#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "model/cell.h"
#include "model/cell_lattice.h"

namespace orvalen {

// Whether a walk over a cell's nets meets those that add nothing to the
// cost: the nets of weight 0, and those no net line weighs.
enum class WeightlessNets {
  kLeftOut,  // only nets 1 to weightedNetCount() whose weight is not 0
  kMet,      // every net the cell's pins name
};

// What a netlist file says: the width, the nets' weights and the cells with
// their nets. It does not change once read, so any number of runs may share
// one netlist, also on several threads at once.
class Netlist {
 public:
  Netlist() = default;
  // `weights`: entry k weights net k + 1, from the (k + 1)-th net line; nets up
  // to netCount beyond the last net line weigh 0 and need no entry.
  // `cells`: in file order, those that find a slot when they fill the lattice.
  Netlist(std::int32_t columnCount, std::int32_t netCount, std::int32_t cellCount,
          std::vector<std::int32_t> weights, std::vector<Cell> cells);

  // Row width divided by 4: the number of lattice columns.
  std::int32_t columnCount() const { return columnCount_; }
  // Highest net number named by a net line.
  std::int32_t netCount() const { return netCount_; }
  // Highest cell number named by a cell line; also the number of lattice rows.
  std::int32_t cellCount() const { return cellCount_; }
  // True when the file gave columns, nets and cells, so a run can place it.
  bool isUsable() const { return columnCount_ > 0 && netCount_ > 0 && cellCount_ > 0; }

  std::span<const std::int32_t> netWeights() const { return netWeights_; }
  // Weight of net `net` (from 1); 0 for nets no net line weighs.
  std::int32_t weightOf(std::int32_t net) const {
    const auto k = static_cast<std::int64_t>(net) - 1;
    return k >= 0 && k < static_cast<std::int64_t>(netWeights_.size())
               ? netWeights_[static_cast<std::size_t>(k)]
               : 0;
  }
  // Nets that can add to the cost: 1 to min(netCount, weights stored).
  std::int32_t weightedNetCount() const {
    return netCount_ < static_cast<std::int64_t>(netWeights_.size())
               ? netCount_
               : static_cast<std::int32_t>(netWeights_.size());
  }

  // Calls visit(net) once for each net of `cell`, as forEachDistinctNet
  // meets them, with or without the weightless ones.
  template <class Visit>
  void forEachNetOf(const Cell& cell, WeightlessNets weightless, Visit visit) const {
    if (weightless == WeightlessNets::kMet) {
      forEachDistinctNet(cell, std::numeric_limits<std::int32_t>::max(), visit);
      return;
    }
    forEachDistinctNet(cell, weightedNetCount(), [&](std::int32_t net) {
      if (weightOf(net) != 0) {
        visit(net);
      }
    });
  }

  // The cells of the cell lines that found a slot, in file order; a cell's id
  // is its index here.
  std::span<const Cell> cells() const { return cells_; }
  const Cell& cell(CellId id) const { return cells_[static_cast<std::size_t>(id)]; }

 private:
  std::int32_t columnCount_ = 0;
  std::int32_t netCount_ = 0;
  std::int32_t cellCount_ = 0;
  std::vector<std::int32_t> netWeights_;
  std::vector<Cell> cells_;
};

}  // namespace orvalen
