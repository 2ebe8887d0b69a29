#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/cell_names.h"
#include "design/netlist_conversion.h"
#include "design/report.h"
#include "design/text_input.h"

namespace orvalen {

// A node of the design a netlist was imported from, as export-pl needs it.
struct MappedNode {
  enum class Kind { kCell, kFree, kFixed };
  Kind kind = Kind::kCell;
  std::string name;
  double width = 0;
  double height = 0;
  std::int32_t cell = 0;  // the cell number, for a cell
  bool blocks = true;     // a fixed node cells may not stand over
  std::string nodeKind;   // a fixed node's: "terminal", "terminal_NI" or "node"
  std::optional<BookshelfDesign::Position> position;  // a fixed node's, from the design's .pl
};

// The map import-bookshelf writes beside the netlist: the node name of every
// cell and, for a map of the whole design, every node in the order of the
// .nodes file and the rows.
//
//   orvalen-kit map 2
//   cell NUMBER NAME WIDTH HEIGHT
//   free NAME WIDTH HEIGHT                   a movable node on no net
//   fixed NAME WIDTH HEIGHT KIND X Y ORIENTATION MARK
//   row Y HEIGHT SITEWIDTH SITESPACING X0 SITES
//
// A fixed node's X, Y, ORIENTATION and MARK are "-" when the design gives
// none. A map of "NUMBER NAME" lines alone names the cells only.
struct DesignMap {
  CellNames names;
  std::vector<MappedNode> nodes;  // empty for a map of cell names only
  std::vector<BookshelfDesign::Row> rows;
  bool wholeDesign = false;
  bool hasRows = false;
};

inline constexpr std::string_view kDesignMapHeader = "orvalen-kit map 2";

std::string formatDesignMap(const BookshelfDesign& design, const Conversion& conversion);

// The map of the whole design, as readDesignMap reads what formatDesignMap
// writes, for a program that places a design without writing its files.
DesignMap mapDesign(const BookshelfDesign& design, const Conversion& conversion);

// Reads either form; cell numbers above `highestCell` end the reading, as
// does a map that names a cell or a node twice.
std::optional<DesignMap> readDesignMap(TextInput& input, std::int32_t highestCell,
                                       std::string& error);

// The map at `path`, which must name every cell from 1 to `cellCount`.
std::optional<DesignMap> readMapOfEveryCell(const std::string& path, std::int32_t cellCount,
                                            std::string& error);

}  // namespace orvalen
