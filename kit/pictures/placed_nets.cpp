/*
 * Turns a report's rows and a netlist into the spot of each reported cell number, the extent of
 * each weighted net over its placed cells, and each placed cell's share of those spans. Spots come
 * first, since both passes over the cells look them up, and the second pass needs the extents
 * complete.
 */
#include "kit/pictures/placed_nets.h"

#include <algorithm>

namespace orvalen::kit {

PlacedNets placedNets(const FinalReport& report, const Netlist& netlist) {
  PlacedNets placed;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      // A number that appears twice keeps its first spot in row order.
      placed.where.try_emplace(report.rows[r][c],
                               Spot{static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)});
    }
  }
  const std::int32_t weighed = std::max(netlist.weightedNetCount(), 0);
  // Maps a net number to its index in placed.nets, -1 until first met; net numbers must lie in 0
  // to weighed.
  std::vector<std::int32_t> dense(static_cast<std::size_t>(weighed) + 1, -1);
  for (const Cell& cell : netlist.cells()) {
    const auto at = placed.where.find(cell.number);
    if (at == placed.where.end()) {
      continue;
    }
    // A net that adds nothing to the cost gets no box and gives no share.
    netlist.forEachNetOf(cell, WeightlessNets::kLeftOut, [&](std::int32_t net) {
      std::int32_t& id = dense[static_cast<std::size_t>(net)];
      if (id < 0) {
        id = static_cast<std::int32_t>(placed.nets.size());
        placed.nets.push_back(NetExtent{net, netlist.weightOf(net)});
      }
      NetExtent& e = placed.nets[static_cast<std::size_t>(id)];
      ++e.cells;
      e.minRow = std::min(e.minRow, at->second.row);
      e.maxRow = std::max(e.maxRow, at->second.row);
      e.minColumn = std::min(e.minColumn, at->second.column);
      e.maxColumn = std::max(e.maxColumn, at->second.column);
    });
  }
  for (const Cell& cell : netlist.cells()) {
    if (!placed.where.contains(cell.number)) {
      continue;
    }
    double& share = placed.shares[cell.number];
    netlist.forEachNetOf(cell, WeightlessNets::kLeftOut, [&](std::int32_t net) {
      const NetExtent& e =
          placed.nets[static_cast<std::size_t>(dense[static_cast<std::size_t>(net)])];
      // With a weighted span of 6 and a count of 3, each visit adds 2. The count is at least 1, as
      // the first pass made the same visits.
      share += e.weightedSpan() / e.cells;
    });
  }
  // Sorting must come last: it moves the entries that the indices in dense point to.
  std::sort(placed.nets.begin(), placed.nets.end(),
            [](const NetExtent& a, const NetExtent& b) { return a.net < b.net; });
  return placed;
}

}  // namespace orvalen::kit
