#pragma once

#include <cstdint>
#include <string>

namespace orvalen::bench {

// The shape of a generated standard-cell design in the Bookshelf format.
struct DesignShape {
  std::int32_t rows = 12;
  std::int32_t sitesPerRow = 120;
  double fill = 0.66;         // share of the free sites the cells take
  std::int32_t minSites = 2;  // cell widths, in sites
  std::int32_t maxSites = 8;
  double siteSpacing = 1;  // the design's units per site
  double rowHeight = 16;
  double x0 = 0;  // the core's lower-left corner
  double y0 = 0;
  std::int32_t pads = 20;   // terminals around the core
  std::int32_t macros = 0;  // fixed blocks inside the core, three rows high
  std::uint32_t seed = 1;
  // What makes a design more like a real one; the defaults add nothing and
  // draw nothing, so that a design of the fields above stays as it was.
  double netsPerCell = 1;         // local nets started per cell: above 1, more nets a cell
  std::int32_t highFanout = 0;    // nets spread over the whole core, like a clock or reset
  std::int32_t fanoutPins = 150;  // pins on each of them
  std::int32_t macroPins = 0;     // nets from each block to the cells near it
  bool subrows = false;           // rows cut into sub-rows around the blocks
};

// The text of each file of a design named `name`.
struct DesignFiles {
  std::string aux, nodes, nets, wts, pl, scl;
};

// Cells have a hidden place in the core, and nets join cells near each
// other there (and pads near them), so a good placement is much shorter than
// a random one. The .pl leaves the movable cells at 0 0.
DesignFiles generateDesign(const DesignShape& shape, const std::string& name);

}  // namespace orvalen::bench
