#pragma once

#include <functional>
#include <iosfwd>
#include <string>

#include "model/placement_state.h"
#include "netlist/line_reader.h"

namespace orvalen {

// Opens the netlist for one pass; a null result means it cannot be opened.
using NetlistOpener = std::function<FilePtr(const std::string& path)>;
FilePtr openNetlistFile(const std::string& path);

// True when the reader found columns, nets and cells, so that the netlist's
// weights and cells are loaded.
bool isUsable(const PlacementState& state);

// First pass: sets columnCount, netCount and cellCount from the file.
void scanNetlistSizes(const std::string& path, PlacementState& state,
                      const NetlistOpener& open = openNetlistFile);

// Both passes: the sizes, then, when the file is usable, the weights and one
// cell per cell line, placed in file order into the first free slot of the
// working lattice. Warnings go to `err`. When the file cannot be opened again
// for the second pass, the counts are set back to 0 and nothing is kept.
void loadNetlist(const std::string& path, PlacementState& state, std::ostream& err,
                 const NetlistOpener& open = openNetlistFile);

}  // namespace orvalen
