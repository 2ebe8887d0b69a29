#pragma once

#include <cstdint>
#include <string>

#include "model/netlist.h"

namespace orvalen::bench {

struct GeneratorShape {
  std::int32_t cells = 1000;
  std::int32_t nets = 1000;
  std::int32_t width = 800;
  std::uint32_t seed = 1;
};

// A netlist whose nets join cells that lie close together on a square grid,
// so that a good placement exists, written with its cells in shuffled order
// so that the starting placement is a poor one. Every cell carries two to
// five nets, cells are numbered 1 to `cells` without a gap, and every net has
// a line with a weight from 1 to 3.
Netlist generateNetlist(const GeneratorShape& shape);
// The same as the text of a netlist file, with the shape's width.
std::string generateNetlistText(const GeneratorShape& shape);

}  // namespace orvalen::bench
