#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/cell_names.h"
#include "design/design.h"
#include "model/netlist.h"

// A design as a netlist of orvalen's lattice: what the lattice keeps of it
// and what it leaves out.
namespace orvalen {

// The design as an orvalen netlist, with the map from cell numbers to node
// names and a summary of everything the conversion changed.
struct Conversion {
  Netlist netlist;
  std::int32_t width = 0;  // of the netlist's width line: its columns are a quarter of it
  CellNames names;
  std::vector<std::int32_t> cellNodes;  // the node index of cell 1, 2, 3 ...
  std::vector<std::string> summary;
};

// Terminals are left out with their pins; each movable node on a net becomes
// a cell, numbered 1, 2, 3 ... in file order; nets keep their file order and
// are numbered anew; a node on more than five nets keeps its first five. A
// width of 0 picks one that gives the occupied lattice the shape of the
// rows, or about square without rows, of at most 32767 columns (the most
// orvalen's moves reach). Nothing, with `error` set, when the netlist would
// be one orvalen cannot place: no cell, weights whose cost would exceed 64
// bits, or a width of more than 32767 columns.
std::optional<Conversion> convertToNetlist(const BookshelfDesign& design, std::int32_t width,
                                           std::string& error);

}  // namespace orvalen
