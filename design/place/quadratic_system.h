#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "design/place/placement_model.h"

// The quadratic wire length of a placement along one axis, with each net
// modelled bound to bound: every pin is tied to the net's two outermost pins
// by a spring of weight 2 / ((pins - 1) * distance), so that at the positions
// the springs are built from, the springs' length is the net's half
// perimeter. Fixed nodes are constants; the movable nodes' corners are the
// unknowns, found by conjugate gradients.
namespace orvalen {

struct AxisSolve {
  // Springs shorter than this count as this long (their weight is bounded).
  double minimumLength = 1;
  // Where each movable node is drawn to with weight `anchorStrength` /
  // distance (none when empty), one per node.
  std::span<const double> anchors;
  double anchorStrength = 0;
  // A weak pull of every movable node towards this corner, so that nodes
  // with no fixed node among their nets still have one answer.
  double home = 0;
  int maxIterations = 100;
  double tolerance = 1e-6;
};

class QuadraticSystem {
 public:
  explicit QuadraticSystem(const PlacementModel& model);

  // Solves one axis: `corner` holds every node's corner along it (fixed
  // nodes' are read; movable nodes' are the springs' starting positions, the
  // solver's first guess, and are replaced by the solution). `alongX`
  // chooses the pins' offsets. Returns false, leaving `corner` as it was,
  // when the solution is not finite.
  bool solve(bool alongX, std::span<double> corner, const AxisSolve& settings);

 private:
  const PlacementModel& model_;
  std::vector<std::int32_t> variable_;  // per node: its unknown, or -1 when fixed
};

}  // namespace orvalen
