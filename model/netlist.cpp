/*
 * Takes the weights and cells by value and moves them into the members, so vectors moved in are
 * not copied.
 */
#include "model/netlist.h"

#include <utility>

namespace orvalen {

Netlist::Netlist(std::int32_t columnCount, std::int32_t netCount, std::int32_t cellCount,
                 std::vector<std::int32_t> weights, std::vector<Cell> cells)
    : columnCount_(columnCount),
      netCount_(netCount),
      cellCount_(cellCount),
      netWeights_(std::move(weights)),
      cells_(std::move(cells)) {}

}  // namespace orvalen
