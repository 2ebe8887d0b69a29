#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "anneal/cooling_schedule.h"
#include "design/cell_names.h"
#include "design/report.h"
#include "model/netlist.h"

namespace orvalen::kit {

// What the colour of a cell says.
enum class CellColours {
  // Its share of the weighted wire length: each net's weight times its span
  // (in lattice units, 4 per slot) split equally among the cells on it,
  // summed over the cell's nets. Light is little, dark is much.
  kWireShare,
  // Its cell number: a hue running from red (cell 1) to violet (the last),
  // so that cells numbered close together show whether they stand together.
  kOrder,
};

// Above this many cells a placement is drawn as an overview: the cells as a
// field of colour without outlines or labels, and beside it the wire density
// (how many net boxes cover each bin of slots) instead of one box per net.
inline constexpr std::size_t kOverviewCells = 2000;

// What a picture of a placement shows besides the placement itself.
struct PlacementView {
  // The boxes of the nets of largest weighted span (ties by net number) when
  // given; otherwise every net's box, or none in an overview.
  std::optional<std::int64_t> largestNets;
  CellColours colours = CellColours::kWireShare;
  // The netlist file; its name (without the folders) goes in the title.
  std::string design;
  // A second line under the title: the seed and parameters of the run.
  std::string subtitle;
  // Node names drawn in the cells where they fit, cell numbers otherwise.
  CellNames names;
};

// The placement of a final report as an SVG picture: the rows the report
// holds, as wide as its widest row, with row and column numbers counted from
// 1 as the report counts its rows; the net boxes below the cells and the
// labels above them; a legend of the colours; the cost in the title.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          const PlacementView& view);
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          std::optional<std::int64_t> largestNets);

// "seed 5, T0 65536, M 10, Beta 1.05": what a picture tells of its run.
std::string describeRun(std::uint32_t seed, const ScheduleParameters& parameters);

}  // namespace orvalen::kit
