#pragma once

#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "design/report.h"
#include "model/netlist.h"

// What a picture of a placement measures: where each cell stands, the box
// of each net over its cells and each cell's share of the weighted wire.
namespace orvalen::kit {

// A slot of a report: its row and its column, counted from 0.
struct Spot {
  std::int32_t row = 0;
  std::int32_t column = 0;
};

// The box of a net over the placed cells it joins.
struct NetExtent {
  std::int32_t net = 0;
  std::int32_t weight = 0;
  std::int32_t cells = 0;
  std::int32_t minRow = INT32_MAX, maxRow = -1, minColumn = INT32_MAX, maxColumn = -1;

  // As the cost measures it: 4 lattice units per slot across and down.
  double span() const {
    return 4.0 *
           (static_cast<double>(maxColumn - minColumn) + static_cast<double>(maxRow - minRow));
  }
  double weightedSpan() const { return weight * span(); }
};

struct PlacedNets {
  std::unordered_map<std::int32_t, Spot> where;     // by cell number, its first slot
  std::vector<NetExtent> nets;                      // by net number: weighed nets on placed cells
  std::unordered_map<std::int32_t, double> shares;  // by cell number
  double share(std::int32_t cell) const {
    const auto found = shares.find(cell);
    return found == shares.end() ? 0.0 : found->second;
  }
};

// The placement of a report measured: the nets that add to the cost over
// the placed cells they join, and each placed cell's share, its nets' weight
// x span each split equally among the net's cells.
PlacedNets placedNets(const FinalReport& report, const Netlist& netlist);

}  // namespace orvalen::kit
