#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "model/netlist.h"

namespace orvalen::kit {

// The cost of the placement a run starts from: the cells in file order.
std::int64_t startingCost(const Netlist& netlist);

struct CurveView {
  std::string design;    // the netlist file; its name goes in the title
  std::string subtitle;  // a second line under the title, as in PlacementView
  // The cost before the first stage, drawn as stage 0 and marked.
  std::optional<std::int64_t> startCost;
};

// Cost at the end of each stage and best cost (a step down where it
// improves) against the stage, the temperature on a log axis at the right
// and under each stage number; below, the share of moves accepted.
std::string drawCurve(const std::vector<StageRecord>& stages, const CurveView& view = {});

}  // namespace orvalen::kit
