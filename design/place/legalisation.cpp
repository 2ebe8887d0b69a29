/*
 * Puts every movable node on the rows and measures how far that moved it from the corner it was
 * given. The movable nodes go into a dense list for the legaliser, whose answers come back in that
 * list's order and are then scattered to arrays indexed by node. When one of them finds no room,
 * only its number is returned.
 */
#include "design/place/legalisation.h"

#include <algorithm>
#include <cmath>

namespace orvalen {

LegalCorners legaliseCorners(const PlacementModel& model, std::span<const Point> corners) {
  LegalCorners result;
  const auto movable = model.movableNodes();
  std::vector<CellToPlace> cells;
  cells.reserve(movable.size());
  for (const std::int32_t node : movable) {
    const Point at = corners[static_cast<std::size_t>(node)];
    cells.push_back({model.width(static_cast<std::size_t>(node)), at.x, at.y});
  }
  const Legalised legal = legalise(model.rows(), model.blockages(), cells);
  if (legal.noRoomFor) {
    // An index into `cells`, turned back into a node: with movable nodes 2 and 5, index 1 means
    // node 5.
    result.noRoomFor = movable[*legal.noRoomFor];
    return result;
  }
  result.corners = model.startingCorners({0, 0});
  // Row -1 stays on the fixed nodes, which take no spot.
  result.spots.assign(model.nodeCount(), LegalSpot{-1, 0, 0, 0});
  double sumSites = 0, sumRows = 0;
  for (std::size_t i = 0; i < movable.size(); ++i) {
    const auto node = static_cast<std::size_t>(movable[i]);
    const LegalSpot& spot = legal.spots[i];
    result.spots[node] = spot;
    result.corners[node] = {spot.x, spot.y};
    const SiteRow& row = model.rows()[static_cast<std::size_t>(spot.row)];
    const double sites = std::fabs(spot.x - corners[node].x) / row.siteSpacing;
    const double rows = row.height > 0 ? std::fabs(spot.y - corners[node].y) / row.height : 0;
    sumSites += sites;
    sumRows += rows;
    result.displacement.largestSites = std::max(result.displacement.largestSites, sites);
    result.displacement.largestRows = std::max(result.displacement.largestRows, rows);
  }
  if (!movable.empty()) {
    result.displacement.meanSites = sumSites / static_cast<double>(movable.size());
    result.displacement.meanRows = sumRows / static_cast<double>(movable.size());
  }
  return result;
}

}  // namespace orvalen
