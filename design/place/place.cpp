#include "design/place/place.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "design/place/global_placer.h"

namespace orvalen {

std::uint64_t startSeed(std::uint64_t seed, int index) {
  // A step of the golden ratio, mixed (splitmix64), so that nearby seeds
  // give unrelated starts.
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ULL * static_cast<std::uint64_t>(index + 1);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double utilisation(const PlacementModel& model) {
  double room = 0;
  for (const FreeStretch& stretch : freeStretches(model.rows(), model.blockages())) {
    const SiteRow& row = model.rows()[static_cast<std::size_t>(stretch.row)];
    room += static_cast<double>(stretch.end - stretch.begin) * row.siteSpacing * row.height;
  }
  double cells = 0;
  for (const std::int32_t node : model.movableNodes()) {
    cells +=
        model.width(static_cast<std::size_t>(node)) * model.height(static_cast<std::size_t>(node));
  }
  return room > 0 ? cells / room : 1.0;
}

PlaceResult placeStart(const PlacementModel& model, const PlaceOptions& options, int start,
                       const Deadline& deadline) {
  const PlaceEffort effort = options.effort;
  const std::uint64_t seed = startSeed(options.seed, start);
  PlaceResult result;
  result.seed = seed;
  double t = deadline.now();
  const auto step = [&](const char* name, const std::vector<Point>& corners,
                        std::span<const std::uint8_t> mirroredX = {}) {
    const double now = deadline.now();
    // A wall clock set back makes no step take less than nothing.
    result.steps.push_back(
        {name, wireLength(model, corners, false, mirroredX), std::max(0.0, now - t)});
    t = now;
    if (options.stepDone) {
      options.stepDone(start, result.steps.back());
    }
  };

  GlobalPlacementOptions global;
  global.seed = seed;
  // Spread as evenly as the rows are filled: regions filled fuller than the
  // whole leave the legaliser cells to carry far (starts allowed fuller
  // regions for variety came out longer).
  global.targetDensity = std::min(1.0, utilisation(model));
  global.effort = effort == PlaceEffort::kLow ? 0 : effort == PlaceEffort::kNormal ? 1 : 2;
  // The coarse placement may take most of a bounded time, the rest left for
  // the rows.
  const Deadline coarseDue = deadline.sooner(0.6);
  global.deadline = &coarseDue;
  std::vector<Point> coarse = globalPlace(model, global);
  step("coarse placement", coarse);

  LegalCorners legal = legaliseCorners(model, coarse);
  if (legal.noRoomFor) {
    // The model knows no names: place() words the error.
    result.noRoomFor = legal.noRoomFor;
    result.error = "the rows have no room left for node " + std::to_string(*legal.noRoomFor);
    return result;
  }
  result.displacement = legal.displacement;
  step("legalisation", legal.corners);

  DetailedOptions detailed;
  detailed.seed = seed;
  switch (effort) {
    case PlaceEffort::kLow:
      detailed.passes = 2;
      detailed.minImprovement = 0.01;
      detailed.swapWindow = 2;
      break;
    case PlaceEffort::kNormal:
      detailed.passes = 20;
      detailed.minImprovement = 0.001;
      detailed.rowsAround = 2;
      detailed.swapWindow = 8;
      detailed.reorderWindow = 4;
      detailed.annealMovesPerCell = 1000;
      detailed.annealLeastMoves = 1.5e6;
      break;
    case PlaceEffort::kHigh:
      detailed.passes = 60;
      detailed.minImprovement = 0.0002;
      detailed.rowsAround = 3;
      detailed.swapWindow = 12;
      detailed.reorderWindow = 4;
      detailed.annealMovesPerCell = 3000;
      detailed.annealLeastMoves = 4e6;
      break;
  }
  const double scale = std::isfinite(options.annealScale) ? std::max(0.0, options.annealScale) : 1;
  detailed.annealMovesPerCell *= scale;
  detailed.annealLeastMoves *= scale;
  // A longer annealing pays for a hotter start: on small designs, where the
  // least moves give each cell thousands, it starts about half way to
  // random; on large ones nearer the coarse placement it was given.
  const double cells = static_cast<double>(std::max<std::size_t>(model.movableNodes().size(), 1));
  const double perCell = std::max(detailed.annealMovesPerCell, detailed.annealLeastMoves / cells);
  detailed.annealStartAcceptance = std::clamp(0.15 * std::pow(perCell / 1000, 0.67), 0.05, 0.5);
  DetailedResult improved =
      detailedPlace(model, legal.spots, std::move(legal.corners), detailed, deadline);
  result.corners = std::move(improved.corners);
  result.mirroredX = std::move(improved.mirroredX);
  result.moves = std::move(improved.steps);
  result.deadlineReached = improved.deadlineReached;
  step("detailed placement", result.corners, result.mirroredX);
  return result;
}

PlaceResult place(const BookshelfDesign& design, const PlaceOptions& options,
                  const Deadline& deadline) {
  if (design.rows.empty()) {
    PlaceResult refused;
    refused.error =
        "the design has no rows (no .scl file or an empty one), so no placement of "
        "it can be legal";
    return refused;
  }
  const PlacementModel model(design, options.turning ? &*options.turning : nullptr);
  const int jobs = std::max(options.jobs, 1);
  std::vector<PlaceResult> starts(static_cast<std::size_t>(jobs));
  if (jobs == 1) {
    starts[0] = placeStart(model, options, 0, deadline);
  } else {
    std::vector<std::thread> threads;
    threads.reserve(starts.size());
    for (int j = 0; j < jobs; ++j) {
      threads.emplace_back([&, j] {
        starts[static_cast<std::size_t>(j)] = placeStart(model, options, j, deadline);
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  // The shortest, the first of equals: the same whatever order they ended in.
  std::size_t kept = 0;
  for (std::size_t j = 0; j < starts.size(); ++j) {
    starts[j].start = static_cast<int>(j);
    if (starts[j].corners.empty()) {
      continue;
    }
    if (starts[kept].corners.empty() ||
        starts[j].steps.back().wireLength < starts[kept].steps.back().wireLength) {
      kept = j;
    }
  }
  PlaceResult& result = starts[kept];
  if (result.corners.empty() && result.noRoomFor) {
    const BookshelfDesign::Node& node = design.nodes[static_cast<std::size_t>(*result.noRoomFor)];
    double longest = 0;
    for (const BookshelfDesign::Row& row : design.rows) {
      longest = std::max(longest, static_cast<double>(row.sites) * row.siteSpacing);
    }
    result.error = noRoomReason(node.name, node.width, longest);
  }
  return std::move(result);
}

}  // namespace orvalen
