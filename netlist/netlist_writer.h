#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/netlist.h"

namespace orvalen {

// The text of a netlist file that reads back to `netlist`: the width line, a
// net line "N<k> <weight>" for the k-th weight, and a cell line
// "C<number> N<net> ..." for each cell in order, naming the fewest nets that
// give its pins. The width line holds `width` when it gives the netlist's
// columns, 4 x columns otherwise. Counts beyond what those lines name are
// named too: by the last net line, which then names the net count rather than
// its place (and draws the net-order warning when read), and by a cell line of
// the cell count after the cells, which finds no slot in their full lattice
// (and draws the out-of-room message); an unusable netlist is written as its
// counts alone. Every netlist a NetlistBuilder makes reads back the same; one
// made otherwise, with counts or pins no file gives, as near as a file can.
std::string netlistText(const Netlist& netlist, std::optional<std::int32_t> width = std::nullopt);

}  // namespace orvalen
