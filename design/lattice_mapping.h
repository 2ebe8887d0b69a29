#pragma once

#include <optional>
#include <string>
#include <vector>

#include "design/design_map.h"
#include "design/report.h"

// Where the cells of an orvalen placement stand in the design they were
// imported from: the occupied lattice spread over the design's rows and
// legalised there, fixed nodes where the design put them.
namespace orvalen {

// A design's placement: a position for every node, in the order of the
// design's nodes (as evaluatePlacement takes them), the same as a Bookshelf
// .pl, and what the mapping did, a line each.
struct ExportedPlacement {
  std::vector<std::optional<BookshelfDesign::Position>> positions;
  std::string pl;
  std::vector<std::string> summary;
};

// Every node of the design the map was imported from: the cells legalised
// on its rows (at lattice coordinates x = 4 column, y = 4 row when it has
// none), the nodes on no net where room is left, the fixed nodes where the
// design put them. Nothing, with `error` set, when the rows have no room.
std::optional<ExportedPlacement> exportDesign(const DesignMap& map, const PlacedReport& placed,
                                              std::string& error);

// The .pl of a map that names the cells only: lattice coordinates.
std::string latticePl(const FinalReport& report, const CellNames& names);

}  // namespace orvalen
