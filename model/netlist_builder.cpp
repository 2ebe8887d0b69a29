/*
 * Settles a netlist from the lines added so far. The constructor caps what a second pass stores,
 * sizes() decides which counts hold, and build() trims to them, writes the warnings and moves the
 * vectors out, leaving the builder spent.
 */
#include "model/netlist_builder.h"

#include <ostream>
#include <utility>

#include "model/messages.h"

namespace orvalen {

NetlistBuilder::NetlistBuilder(const NetlistSizes& counts)
    : lines_{counts.columnCount},
      countsGiven_(true),
      givenNetCount_(counts.netCount),
      givenCellCount_(counts.cellCount),
      keptWeights_(counts.netCount),
      keptCells_(counts.slots()) {
  // Raised to 0 because negative columns make slots() negative, which would become a huge size_t.
  const auto upTo = [](std::int64_t lines, std::int64_t kept) {
    return static_cast<std::size_t>(std::max<std::int64_t>(std::min(lines, kept), 0));
  };
  reserve(upTo(counts.netLines, keptWeights_), upTo(counts.cellLines, keptCells_));
}

NetlistSizes NetlistBuilder::sizes() const {
  NetlistSizes sizes = lines_;
  if (countsGiven_) {
    sizes.netCount = givenNetCount_;
    sizes.cellCount = givenCellCount_;
  }
  return sizes;
}

Netlist NetlistBuilder::build(std::ostream& err) && {
  const NetlistSizes s = sizes();
  if (!s.usable()) {
    return Netlist(s.columnCount, s.netCount, s.cellCount, {}, {});
  }
  // Cells take the slots in file order: the cell lines from `slots` on find none.
  const std::int64_t slots = s.slots();
  std::int64_t cellLine = slots;
  // The entries ascend, so one walk merges both warnings: with 4 slots, 6 cell lines and a
  // misplaced net line after the fifth, out-of-room, net-order, out-of-room.
  for (const std::int64_t cellsBefore : outOfOrder_) {
    for (; cellLine < cellsBefore; ++cellLine) {
      err << messages::kOutOfRoom;
    }
    err << messages::kNetOrder;
  }
  for (; cellLine < s.cellLines; ++cellLine) {
    err << messages::kOutOfRoom;
  }
  // Trimmed only now, since a later line could still have raised the count.
  if (static_cast<std::int64_t>(weights_.size()) > s.netCount) {
    weights_.resize(static_cast<std::size_t>(s.netCount));
  }
  if (static_cast<std::int64_t>(cells_.size()) > slots) {
    cells_.erase(cells_.begin() + slots, cells_.end());
  }
  return Netlist(s.columnCount, s.netCount, s.cellCount, std::move(weights_), std::move(cells_));
}

}  // namespace orvalen
