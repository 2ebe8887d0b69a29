#pragma once

#include <optional>
#include <span>
#include <vector>

#include "design/legaliser.h"
#include "design/place/placement_model.h"

// Legal corners from any corners: every movable node on a row and its
// sites, inside the free stretches between blockages, none overlapping.
namespace orvalen {

// How far the movable nodes moved, in sites of the row they ended on and in
// rows (that row's height).
struct Displacement {
  double meanSites = 0;
  double largestSites = 0;
  double meanRows = 0;
  double largestRows = 0;
};

struct LegalCorners {
  std::vector<Point> corners;    // one per node; fixed ones where the model puts them
  std::vector<LegalSpot> spots;  // one per node; meaningful for movable ones
  Displacement displacement;
  // The first movable node that found no room; then the rest is empty.
  std::optional<std::int32_t> noRoomFor;
};

LegalCorners legaliseCorners(const PlacementModel& model, std::span<const Point> corners);

}  // namespace orvalen
