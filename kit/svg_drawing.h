#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "kit/placement_files.h"
#include "model/netlist.h"

namespace orvalen::kit {

// The placement of a final report as an SVG picture: the slots of the rows,
// each cell a box with its number where it fits, the bounding box of each net
// of the netlist (of the `heaviestNets` heaviest ones when given), and the
// cost in the title.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          std::optional<std::int64_t> heaviestNets);

// Cost and best cost against the stage, with the temperature on a log axis.
std::string drawCurve(const std::vector<StageRecord>& stages);

}  // namespace orvalen::kit
