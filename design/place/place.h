#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/place/deadline.h"
#include "design/place/detailed_placer.h"
#include "design/place/legalisation.h"
#include "design/place/placement_model.h"

// A design's placement from its files to legal rows: a coarse placement,
// legalised, then improved by detailed placement; several independent starts
// at once, the shortest kept.
namespace orvalen {

enum class PlaceEffort { kLow, kNormal, kHigh };

struct PlaceOptions {
  PlaceEffort effort = PlaceEffort::kNormal;
  std::uint64_t seed = 1;
  // Independent starts, each on a thread of its own; their seeds come from
  // `seed`, so the result depends on the seed and the count alone (when no
  // deadline cuts a start short).
  int jobs = 1;
  // A share of the effort's annealing moves (tests run a short one).
  double annealScale = 1;
  // How the design's rows turn its cells, when they do.
  std::optional<RowTurning> turning;
  // Told of each step of each start as it ends, on that start's thread.
  std::function<void(int start, const struct PlaceStep& step)> stepDone;
};

// One step of a start: its wire length after it and the seconds it took.
struct PlaceStep {
  std::string name;
  double wireLength = 0;
  double seconds = 0;
};

struct PlaceResult {
  // Empty, with `error` saying why, when the design cannot be placed.
  std::vector<Point> corners;
  // The nodes mirrored in x (empty where the rows turn no cells).
  std::vector<std::uint8_t> mirroredX;
  std::string error;
  // The node that found no room on the rows, when that is why.
  std::optional<std::int32_t> noRoomFor;
  std::vector<PlaceStep> steps;  // of the start kept
  Displacement displacement;     // its legalisation's
  std::vector<DetailedStep> moves;
  std::uint64_t seed = 0;  // the kept start's
  int start = 0;           // and its number, from 0
  bool deadlineReached = false;
};

// The share of the rows' free area the movable nodes take.
double utilisation(const PlacementModel& model);

// The seed of start `index` of a run of seed `seed`.
std::uint64_t startSeed(std::uint64_t seed, int index);

// Refuses a design without rows: there is nothing to make legal.
// `deadline` also times the steps; the detailed placement stops when it is due.
PlaceResult place(const BookshelfDesign& design, const PlaceOptions& options,
                  const Deadline& deadline);

// The same on a model built once, as place() runs each start.
PlaceResult placeStart(const PlacementModel& model, const PlaceOptions& options, int start,
                       const Deadline& deadline);

}  // namespace orvalen
