#include "design/place/global_placer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/place/quadratic_system.h"
#include "design/place/spreading.h"

namespace orvalen {

namespace {

struct Effort {
  int unanchoredRounds;  // solves before any spreading
  int maxRounds;         // solve-and-spread rounds at most
  double gap;            // stop when the spread wire length is within this share of the solved
  int solverIterations;
  double growth;  // of the anchors' pull from one round to the next
};

Effort effortFor(int effort) {
  if (effort <= 0) {
    return {3, 25, 0.15, 60, 1.5};
  }
  if (effort == 1) {
    return {5, 60, 0.08, 120, 1.25};
  }
  return {8, 120, 0.04, 250, 1.25};
}

// A small random number in [-1, 1) from the seed, so that nodes that start
// at one point part the same way for one seed.
class Jitter {
 public:
  explicit Jitter(std::uint64_t seed) : state_(seed) {}
  double next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
  }

 private:
  std::uint64_t state_;
};

bool finite(double v) {
  return std::isfinite(v);
}

// The area the movable nodes are spread over, and whether it comes from rows.
struct Area {
  Point low, high;
  bool rows = false;
};

Area placementArea(const PlacementModel& model, double targetDensity) {
  if (!model.rows().empty()) {
    return {model.coreLow(), model.coreHigh(), true};
  }
  // Without rows: a square around the fixed nodes' centre (the origin without
  // any), with room for the movable nodes at the density wanted.
  double left = std::numeric_limits<double>::infinity(), right = -left;
  double bottom = left, top = -left;
  double cellArea = 0;
  for (std::size_t i = 0; i < model.nodeCount(); ++i) {
    if (model.movable(i)) {
      cellArea += model.width(i) * model.height(i);
      continue;
    }
    const Point c = model.fixedCorner(i);
    left = std::min(left, c.x + model.width(i) / 2);
    right = std::max(right, c.x + model.width(i) / 2);
    bottom = std::min(bottom, c.y + model.height(i) / 2);
    top = std::max(top, c.y + model.height(i) / 2);
  }
  Point centre{0, 0};
  if (left <= right && finite(right - left) && finite(top - bottom)) {
    centre = {left / 2 + right / 2, bottom / 2 + top / 2};
  }
  const double side = std::sqrt(cellArea / std::max(targetDensity, 1e-3));
  const double half = finite(side) ? side / 2 : 0;
  return {{centre.x - half, centre.y - half}, {centre.x + half, centre.y + half}, false};
}

// The height of the rows when all share it and stand one on another from
// the core's bottom, in the shifted frame; 0 otherwise.
double evenRowHeight(const PlacementModel& model, Point origin, Point low) {
  const double height = model.rows().front().height;
  if (!(height > 0)) {
    return 0;
  }
  for (const SiteRow& row : model.rows()) {
    const double steps = (row.y - origin.y - low.y) / height;
    if (row.height != height || std::abs(steps - std::round(steps)) > 1e-6) {
      return 0;
    }
  }
  return height;
}

// The last step on rows: spread again over bins one row high and a few cells
// wide, then lay each bin's cells side by side on its row, so that the
// legaliser moves cells little.
void packOnRows(const PlacementModel& model, const std::vector<SiteRow>& rows,
                const std::vector<Blockage>& blockages, Point low, Point high, Point origin,
                double density, std::span<const double> cellArea, std::vector<double>& x,
                std::vector<double>& y) {
  const double rowHeight = evenRowHeight(model, origin, low);
  const std::span<const std::int32_t> movable = model.movableNodes();
  if (!(rowHeight > 0)) {
    return;
  }
  double widthSum = 0;
  for (const std::int32_t node : movable) {
    widthSum += std::max(0.0, model.width(static_cast<std::size_t>(node)));
  }
  const double binWidth = 12 * widthSum / static_cast<double>(movable.size());
  const double rowCount = std::round((high.y - low.y) / rowHeight);
  // At most a few million bins, whatever the rows.
  constexpr double kMostBins = 4e6;
  if (!(binWidth > 0) || rowCount < 1 || rowCount > kMostBins) {
    return;
  }
  const auto columns = static_cast<std::int32_t>(
      std::clamp(std::round((high.x - low.x) / binWidth), 1.0, std::floor(kMostBins / rowCount)));
  BinGrid grid(low, {high.x, low.y + rowCount * rowHeight}, columns,
               static_cast<std::int32_t>(rowCount));
  grid.addRows(rows, blockages, density);
  std::vector<double> cx(movable.size()), cy(movable.size()), w(movable.size()), h(movable.size());
  for (std::size_t v = 0; v < movable.size(); ++v) {
    const auto i = static_cast<std::size_t>(movable[v]);
    w[v] = model.width(i);
    h[v] = model.height(i);
    cx[v] = x[i] + w[v] / 2;
    cy[v] = y[i] + h[v] / 2;
  }
  spreadCells(grid, cellArea, cx, cy);
  packBins(grid, w, h, cx, cy);
  for (std::size_t v = 0; v < movable.size(); ++v) {
    const auto i = static_cast<std::size_t>(movable[v]);
    x[i] = cx[v] - w[v] / 2;
    y[i] = cy[v] - h[v] / 2;
  }
}

}  // namespace

std::vector<Point> globalPlace(const PlacementModel& model, const GlobalPlacementOptions& options) {
  std::vector<Point> result = model.startingCorners({0, 0});
  const std::span<const std::int32_t> movable = model.movableNodes();
  if (movable.empty()) {
    return result;
  }
  const double density = finite(options.targetDensity) && options.targetDensity > 0
                             ? std::min(options.targetDensity, 1.0)
                             : 1.0;
  const Effort effort = effortFor(options.effort);
  const Area area = placementArea(model, density);
  // Everything is worked out relative to the area's centre, so that designs
  // far from the origin keep their precision.
  const Point origin{area.low.x / 2 + area.high.x / 2, area.low.y / 2 + area.high.y / 2};
  const Point low{area.low.x - origin.x, area.low.y - origin.y};
  const Point high{area.high.x - origin.x, area.high.y - origin.y};
  const double areaWidth = high.x - low.x, areaHeight = high.y - low.y;

  const std::size_t n = model.nodeCount();
  std::vector<double> x(n), y(n);
  double sizeSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point c = model.fixedCorner(i);
    x[i] = c.x - origin.x;
    y[i] = c.y - origin.y;
  }
  std::vector<double> cellArea(movable.size());
  for (std::size_t v = 0; v < movable.size(); ++v) {
    const auto i = static_cast<std::size_t>(movable[v]);
    cellArea[v] = std::max(0.0, model.width(i)) * std::max(0.0, model.height(i));
    sizeSum += std::max(0.0, model.width(i)) + std::max(0.0, model.height(i));
  }
  // Springs shorter than a tenth of the average node's side are no stiffer
  // than one that long: a bound on the weights, as tight as a node's size.
  const double averageSide = sizeSum / (2.0 * static_cast<double>(movable.size()));
  const double extent = std::max({std::abs(areaWidth), std::abs(areaHeight), 1e-300});
  double shortest = averageSide > 0 && finite(averageSide) ? averageSide / 10 : extent * 1e-6;
  if (!(shortest > 0) || !finite(shortest)) {
    shortest = 1;
  }

  Jitter jitter(options.seed);
  const double spreadX = finite(areaWidth) ? areaWidth * 1e-3 : 0;
  const double spreadY = finite(areaHeight) ? areaHeight * 1e-3 : 0;
  for (const std::int32_t node : movable) {
    const auto i = static_cast<std::size_t>(node);
    x[i] = jitter.next() * spreadX - model.width(i) / 2;
    y[i] = jitter.next() * spreadY - model.height(i) / 2;
  }

  QuadraticSystem system(model);
  const auto solve = [&](std::span<const double> anchorX, std::span<const double> anchorY,
                         double strength) {
    AxisSolve settings;
    settings.minimumLength = shortest;
    settings.maxIterations = effort.solverIterations;
    settings.anchorStrength = strength;
    settings.anchors = anchorX;
    system.solve(true, x, settings);
    settings.anchors = anchorY;
    system.solve(false, y, settings);
  };
  const auto due = [&] { return options.deadline != nullptr && options.deadline->due(); };
  for (int round = 0; round < effort.unanchoredRounds && !due(); ++round) {
    solve({}, {}, 0);
  }

  // The spread copy of the placement: the movable nodes' centres as spread,
  // and every node's corner.
  std::vector<double> centreX(movable.size()), centreY(movable.size());
  std::vector<double> spreadCornerX(n), spreadCornerY(n);
  const bool spreading = areaWidth > 0 && areaHeight > 0 && finite(areaWidth * areaHeight);
  std::int32_t columns = 1, rowsOfBins = 1;
  if (spreading) {
    // Bins of about two cells each, square as the area allows.
    const double binCount = std::clamp(static_cast<double>(movable.size()) / 2.0, 1.0, 1e6);
    const double side = std::sqrt(areaWidth * areaHeight / binCount);
    columns = static_cast<std::int32_t>(std::clamp(std::round(areaWidth / side), 1.0, 2048.0));
    rowsOfBins = static_cast<std::int32_t>(std::clamp(std::round(areaHeight / side), 1.0, 2048.0));
  }
  Point gridHigh = high;
  if (spreading && area.rows) {
    // Bins a whole number of rows high, so that no bin's room is split
    // between cells of two bins; the last may reach past the core.
    const double rowHeight = model.rows().front().height;
    if (rowHeight > 0 && rowHeight <= areaHeight) {
      const double rowsPerBin = std::max(1.0, std::round(areaHeight / rowsOfBins / rowHeight));
      rowsOfBins = static_cast<std::int32_t>(
          std::clamp(std::ceil(areaHeight / (rowsPerBin * rowHeight) - 1e-9), 1.0, 4096.0));
      gridHigh.y = low.y + rowsOfBins * rowsPerBin * rowHeight;
    }
  }
  std::vector<SiteRow> rows = model.rows();
  for (SiteRow& row : rows) {
    row.x0 -= origin.x;
    row.y -= origin.y;
  }
  std::vector<Blockage> blockages = model.blockages();
  for (Blockage& b : blockages) {
    b.x -= origin.x;
    b.y -= origin.y;
  }
  // Spreading aims below the density wanted, unless the cells need more:
  // rows filled to the last site leave the legaliser no room near a cell,
  // and cost more than they save.
  double spreadDensity = density, packingDensity = density;
  if (area.rows) {
    BinGrid whole(low, high, 1, 1);
    whole.addRows(rows, blockages, 1.0);
    double totalArea = 0;
    for (const double a : cellArea) {
      totalArea += a;
    }
    const double used = whole.totalRoom() > 0 ? totalArea / whole.totalRoom() : 1.0;
    spreadDensity = std::min(density, std::max(0.9, used));
    packingDensity = std::min(density, std::max(0.95, used));
  }
  BinGrid grid(low, gridHigh, columns, rowsOfBins);
  if (area.rows) {
    grid.addRows(rows, blockages, spreadDensity);
  } else {
    grid.addEverywhere(density);
  }

  const auto cornersOf = [&](std::span<const double> cx, std::span<const double> cy) {
    std::vector<Point> corners(n);
    for (std::size_t i = 0; i < n; ++i) {
      corners[i] = {cx[i], cy[i]};
    }
    return corners;
  };
  // The movable corners, kept inside the area.
  const auto clampInside = [&](std::vector<double>& cx, std::vector<double>& cy) {
    if (!spreading) {
      return;
    }
    for (const std::int32_t node : movable) {
      const auto i = static_cast<std::size_t>(node);
      cx[i] = std::clamp(cx[i], low.x, std::max(low.x, high.x - model.width(i)));
      cy[i] = std::clamp(cy[i], low.y, std::max(low.y, high.y - model.height(i)));
    }
  };
  const auto spreadFrom = [&]() {
    spreadCornerX = x;
    spreadCornerY = y;
    for (std::size_t v = 0; v < movable.size(); ++v) {
      const auto i = static_cast<std::size_t>(movable[v]);
      centreX[v] = x[i] + model.width(i) / 2;
      centreY[v] = y[i] + model.height(i) / 2;
    }
    spreadCells(grid, cellArea, centreX, centreY);
    for (std::size_t v = 0; v < movable.size(); ++v) {
      const auto i = static_cast<std::size_t>(movable[v]);
      spreadCornerX[i] = centreX[v] - model.width(i) / 2;
      spreadCornerY[i] = centreY[v] - model.height(i) / 2;
    }
    clampInside(spreadCornerX, spreadCornerY);
  };

  if (spreading) {
    spreadFrom();
    for (int round = 0; round < effort.maxRounds && !due(); ++round) {
      // The pull towards the spread positions grows each round, until the
      // solved placement is nearly as spread as its spread copy.
      const double strength = 0.01 * std::pow(effort.growth, round);
      solve(spreadCornerX, spreadCornerY, strength);
      const double lower = wireLength(model, cornersOf(x, y), true);
      spreadFrom();
      const double upper = wireLength(model, cornersOf(spreadCornerX, spreadCornerY), true);
      if (round > 0 && upper - lower <= effort.gap * upper) {
        break;
      }
    }
    x = spreadCornerX;
    y = spreadCornerY;
    if (area.rows) {
      packOnRows(model, rows, blockages, low, high, origin, packingDensity, cellArea, x, y);
    }
  }
  for (const std::int32_t node : movable) {
    const auto i = static_cast<std::size_t>(node);
    if (finite(x[i]) && finite(y[i])) {
      result[i] = {x[i] + origin.x, y[i] + origin.y};
    } else {
      result[i] = {origin.x, origin.y};
    }
    if (area.rows) {
      const Point coreLow = model.coreLow(), coreHigh = model.coreHigh();
      result[i].x =
          std::clamp(result[i].x, coreLow.x, std::max(coreLow.x, coreHigh.x - model.width(i)));
      result[i].y =
          std::clamp(result[i].y, coreLow.y, std::max(coreLow.y, coreHigh.y - model.height(i)));
    }
  }
  return result;
}

}  // namespace orvalen
