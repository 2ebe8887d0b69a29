#pragma once

#include <cstdint>
#include <vector>

#include "design/legaliser.h"
#include "design/place/deadline.h"
#include "design/place/placement_model.h"

// Detailed placement on legal rows: moves that keep every intermediate
// placement legal, each kept only when it shortens the wires.
namespace orvalen {

struct DetailedOptions {
  std::uint64_t seed = 1;
  // The most passes over the cells, and the share of the wire length a pass
  // must save for the next to follow.
  int passes = 8;
  double minImprovement = 0.002;
  // An annealing with legal moves after the passes, then the passes again:
  // moves per movable cell (0 for none), and at least this many in all.
  double annealMovesPerCell = 0;
  double annealLeastMoves = 0;
  // The chance of taking the mean uphill move at the start, and the first
  // window a cell moves in, in average cell widths.
  double annealStartAcceptance = 0.05;
  double annealWindowCells = 10;
  // The share of the annealing's moves aimed at the box where the moved
  // cell's nets are shortest rather than at its window.
  double annealTowardsOptimal = 0.3;
  bool weighted = false;
  // A cell moving towards its nets' best place tries the rows this many
  // either side of it, and swaps with the cells this many either side of
  // the spot.
  int rowsAround = 1;
  int swapWindow = 4;
  // Neighbours reordered at once: 3, or 4 (four times the trials).
  int reorderWindow = 3;
};

// What one kind of move did over all the passes.
struct DetailedStep {
  const char* name = "";
  std::int64_t moves = 0;  // those kept (for the annealing, those taken)
  double saved = 0;        // the wire length they saved
};

struct DetailedResult {
  std::vector<Point> corners;
  // The nodes mirrored in x (empty where the rows turn no cells).
  std::vector<std::uint8_t> mirroredX;
  double before = 0;
  double after = 0;
  int passes = 0;
  bool deadlineReached = false;
  // Global swaps, vertical swaps, reorderings, shifts, then the annealing
  // (and the mirrorings where the rows turn cells).
  std::vector<DetailedStep> steps;
};

// Starts from `corners` with each movable node at `spots` (as legaliseCorners
// gives them: legal, on the model's rows); nodes taller than their row stay
// where they are. Stops early when `deadline` is due.
DetailedResult detailedPlace(const PlacementModel& model, const std::vector<LegalSpot>& spots,
                             std::vector<Point> corners, const DetailedOptions& options,
                             const Deadline& deadline);

}  // namespace orvalen
