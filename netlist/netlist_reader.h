#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "model/cell_lattice.h"
#include "model/netlist.h"
#include "model/netlist_builder.h"
#include "netlist/line_reader.h"

namespace orvalen {

// Opens the netlist for one pass; a null result means it cannot be opened.
using NetlistOpener = std::function<FilePtr(const std::string& path)>;
FilePtr openNetlistFile(const std::string& path);

// First pass: the width's columns and the highest net and cell numbers.
NetlistSizes scanNetlistSizes(LineReader& lines);

// A netlist that is not a regular file (a pipe, a device) is read once and
// kept in memory for both passes, up to this many bytes; a larger one is
// unusable.
inline constexpr std::size_t kMaxUnseekableBytes = std::size_t{256} << 20;

// Both passes over the file: the sizes, then, when they are usable, the
// netlist its lines give by the rules of NetlistBuilder, whose warnings go to
// `err` in the order of the lines: each net line out of order, and each cell
// line that finds no free slot (the lattice holds cellCount x columnCount
// slots, filled in file order), whose cell takes no part. A file that cannot
// be opened, or not again for the second pass, gives a netlist with no counts.
// The first pass builds the netlist itself while no later line can change
// what it holds (while no net line's place passes the highest net number so
// far and the cells fit the slots so far: in nearly every file, every line);
// the file is then opened again but not read again.
Netlist loadNetlist(const std::string& path, std::ostream& err,
                    const NetlistOpener& open = openNetlistFile);
// The same, from the bytes a file would hold.
Netlist loadNetlistText(std::string_view bytes, std::ostream& err);

// The names these had in the first releases of the library, kept for the
// programs built with them.
Netlist readNetlist(const std::string& path, std::ostream& err,
                    const NetlistOpener& open = openNetlistFile);
Netlist readNetlistText(std::string_view bytes, std::ostream& err);

// The first placement: the netlist's cells in file order, each into the first
// free slot, on a lattice of cellCount rows and columnCount columns.
CellLattice placeInFileOrder(const Netlist& netlist);

}  // namespace orvalen
