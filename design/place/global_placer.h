#pragma once

#include <cstdint>
#include <vector>

#include "design/place/deadline.h"
#include "design/place/placement_model.h"

// The coarse placement of a design: every movable node given a corner in
// the core, spread so that no region holds more cell area than it has room
// for, with short wires; overlaps remain, for the legaliser to remove.
namespace orvalen {

struct GlobalPlacementOptions {
  std::uint64_t seed = 1;
  // How hard to try: 0 for a quick start, 1 for the usual, 2 for more.
  int effort = 1;
  // Wanted share of each region's free area that cells may fill (nearly full
  // rows want 1.0).
  double targetDensity = 1.0;
  // When due, the solving stops after its current round and the placement
  // so far is spread and packed as usual (none: never).
  const Deadline* deadline = nullptr;
};

// Corners for every node: fixed nodes where the model puts them, movable
// ones spread over the core. A model without rows keeps its movable nodes
// around the fixed ones' centre.
std::vector<Point> globalPlace(const PlacementModel& model, const GlobalPlacementOptions& options);

}  // namespace orvalen
