// A stand-in for the coarse placement, built only while the real one is
// missing: cells pulled to their nets' centres, then spread over the core by
// recursive bisection, a few rounds.
#include <algorithm>
#include <cstdint>
#include <random>

#include "design/place/global_placer.h"

namespace orvalen {
namespace {

// Random starting centres are refined in rounds: averaging sweeps over the nets draw connected
// cells together, then recursive bisection spreads them over the core again, so the sweeps decide
// the cells' relative order and the cuts decide their positions. The rounds work on cell centres,
// turned back into corners at the end. One list of cell indices serves every level of the
// recursion, which sorts its own stretch in place.
struct Region {
  double x0, y0, x1, y1;
};

// Spreads `cells` (their centres in `at`) evenly over `region` by area,
// keeping their order along the longer side at each cut.
void bisect(const PlacementModel& model, std::vector<Point>& at, std::vector<std::int32_t>& cells,
            std::size_t first, std::size_t last, Region region) {
  // An empty range does nothing; a lone cell takes the middle of its region, which ends the
  // recursion.
  if (last - first <= 1) {
    if (last > first) {
      const auto n = static_cast<std::size_t>(cells[first]);
      at[n] = {(region.x0 + region.x1) / 2, (region.y0 + region.y1) / 2};
    }
    return;
  }
  const bool alongX = region.x1 - region.x0 >= region.y1 - region.y0;
  const auto begin = cells.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = cells.begin() + static_cast<std::ptrdiff_t>(last);
  // Equal coordinates fall back to the node index, so the order is total and a seed gives the same
  // cuts on each run.
  std::sort(begin, end, [&](std::int32_t a, std::int32_t b) {
    const Point pa = at[static_cast<std::size_t>(a)], pb = at[static_cast<std::size_t>(b)];
    return alongX ? (pa.x != pb.x ? pa.x < pb.x : a < b) : (pa.y != pb.y ? pa.y < pb.y : a < b);
  });
  double total = 0;
  for (auto it = begin; it != end; ++it) {
    const auto n = static_cast<std::size_t>(*it);
    // The floor gives cells without area a tiny share, keeping the total above zero; the running
    // sum below must use the same floor.
    total += std::max(model.width(n) * model.height(n), 1e-9);
  }
  double sum = 0;
  std::size_t middle = first;
  // Stopping before the last cell leaves at least one for the second half.
  while (middle < last - 1 && sum < total / 2) {
    const auto n = static_cast<std::size_t>(cells[middle]);
    sum += std::max(model.width(n) * model.height(n), 1e-9);
    ++middle;
  }
  middle = std::max(middle, first + 1);
  // The cut follows the area really taken, not one half: areas 3 and 1 give a share of 0.75, so a
  // region from 0 to 8 is cut at 6.
  const double share = total > 0 ? sum / total : 0.5;
  if (alongX) {
    const double cut = region.x0 + (region.x1 - region.x0) * share;
    bisect(model, at, cells, first, middle, {region.x0, region.y0, cut, region.y1});
    bisect(model, at, cells, middle, last, {cut, region.y0, region.x1, region.y1});
  } else {
    const double cut = region.y0 + (region.y1 - region.y0) * share;
    bisect(model, at, cells, first, middle, {region.x0, region.y0, region.x1, cut});
    bisect(model, at, cells, middle, last, {region.x0, cut, region.x1, region.y1});
  }
}

}  // namespace

// Only movable nodes' entries are overwritten, so fixed nodes keep the corners the model gives.
std::vector<Point> globalPlace(const PlacementModel& model, const GlobalPlacementOptions& options) {
  std::vector<Point> corners = model.startingCorners({0, 0});
  std::vector<std::int32_t> cells(model.movableNodes().begin(), model.movableNodes().end());
  Point low = model.coreLow(), high = model.coreHigh();
  if (model.rows().empty()) {
    double sx = 0, sy = 0, count = 0;
    for (std::size_t n = 0; n < model.nodeCount(); ++n) {
      if (!model.movable(n)) {
        sx += corners[n].x + model.width(n) / 2;
        sy += corners[n].y + model.height(n) / 2;
        ++count;
      }
    }
    const Point centre = count > 0 ? Point{sx / count, sy / count} : Point{0, 0};
    for (const std::int32_t node : cells) {
      corners[static_cast<std::size_t>(node)] = centre;
    }
    return corners;
  }
  // Centres, started at random.
  std::mt19937_64 random(options.seed);
  std::uniform_real_distribution<double> ux(low.x, high.x), uy(low.y, high.y);
  std::vector<Point> centre(model.nodeCount());
  for (std::size_t n = 0; n < model.nodeCount(); ++n) {
    // Fixed nodes' centres never change after this, so they anchor the sweeps.
    centre[n] = {corners[n].x + model.width(n) / 2, corners[n].y + model.height(n) / 2};
  }
  for (const std::int32_t node : cells) {
    centre[static_cast<std::size_t>(node)] = {ux(random), uy(random)};
  }
  // Efforts 0, 1 and 2 give 8, 16 and 24 rounds; values outside are clamped.
  const int rounds = 8 + 8 * std::clamp(options.effort, 0, 2);
  std::vector<Point> pull(model.nodeCount());
  std::vector<double> weight(model.nodeCount());
  for (int round = 0; round < rounds; ++round) {
    // Each cell towards the mean of its nets' centres.
    for (int sweep = 0; sweep < 4; ++sweep) {
      // Pulls are gathered from all nets before any cell moves, so each sweep reads only the
      // previous positions.
      std::fill(pull.begin(), pull.end(), Point{0, 0});
      std::fill(weight.begin(), weight.end(), 0.0);
      for (const PlacementModel::Net& net : model.nets()) {
        double mx = 0, my = 0;
        for (const PlacementModel::Pin& pin : model.pinsOf(net)) {
          mx += centre[static_cast<std::size_t>(pin.node)].x;
          my += centre[static_cast<std::size_t>(pin.node)].y;
        }
        const double k = static_cast<double>(net.pinCount);
        // Large nets pull each pin less: weight 1 for two pins, 0.25 for five.
        const double w = 1.0 / (k - 1);
        for (const PlacementModel::Pin& pin : model.pinsOf(net)) {
          const auto n = static_cast<std::size_t>(pin.node);
          pull[n].x += w * mx / k;
          pull[n].y += w * my / k;
          weight[n] += w;
        }
      }
      for (const std::int32_t node : cells) {
        const auto n = static_cast<std::size_t>(node);
        // A cell without any net has no weight to divide by and stays put.
        if (weight[n] > 0) {
          // Going only halfway damps the move: from 10 towards a mean of 4 gives 7.
          centre[n].x = 0.5 * centre[n].x + 0.5 * pull[n].x / weight[n];
          centre[n].y = 0.5 * centre[n].y + 0.5 * pull[n].y / weight[n];
        }
      }
    }
    // Spreading closes each round, so the result is spread out rather than freshly pulled
    // together.
    bisect(model, centre, cells, 0, cells.size(), {low.x, low.y, high.x, high.y});
  }
  for (const std::int32_t node : cells) {
    const auto n = static_cast<std::size_t>(node);
    corners[n] = {centre[n].x - model.width(n) / 2, centre[n].y - model.height(n) / 2};
  }
  return corners;
}

}  // namespace orvalen
