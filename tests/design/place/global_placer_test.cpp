// The coarse placement: fixed nodes stay, movable ones end inside the core,
// spread to the density wanted, ordered along the nets that pull them, and
// short once legalised.
#include "design/place/global_placer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/legaliser.h"
#include "design/place/spreading.h"

namespace orvalen {
namespace {

// A design made in code: nodes, nets of node indices (pins at the centres
// unless given), rows.
class DesignBuilder {
 public:
  std::int32_t node(double width, double height, std::optional<Point> fixedAt = std::nullopt,
                    bool terminal = false) {
    BookshelfDesign::Node n;
    n.name = std::to_string(design_.nodes.size());
    n.width = width;
    n.height = height;
    n.terminal = terminal;
    design_.nodes.push_back(n);
    std::optional<BookshelfDesign::Position> position;
    if (fixedAt) {
      position =
          BookshelfDesign::Position{fixedAt->x, fixedAt->y, "", "", "N", terminal ? "" : "/FIXED"};
    }
    design_.positions.push_back(position);
    design_.hasPlacement = true;
    return static_cast<std::int32_t>(design_.nodes.size() - 1);
  }
  void net(const std::vector<std::int32_t>& nodes) {
    BookshelfDesign::Net net;
    for (const std::int32_t n : nodes) {
      net.pins.push_back({n, 0, 0});
    }
    design_.nets.push_back(net);
  }
  void pinNet(const std::vector<BookshelfDesign::Pin>& pins) { design_.nets.push_back({"", pins}); }
  void rows(std::int32_t count, double height, double x0, double y0, double spacing,
            std::int64_t sites) {
    for (std::int32_t r = 0; r < count; ++r) {
      design_.rows.push_back({y0 + r * height, height, spacing, spacing, x0, sites});
    }
    design_.hasRows = true;
  }
  const BookshelfDesign& design() const { return design_; }

 private:
  BookshelfDesign design_;
};

// A small deterministic generator of numbers, the same on every platform.
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 33;
  }
  std::int32_t below(std::int32_t n) {
    return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n));
  }

 private:
  std::uint64_t state_;
};

struct GeneratedShape {
  const char* name;
  double x0 = 0, y0 = 0;
  double spacing = 1;
  bool macro = true;
};

// Rows of 200 sites, cells 1 to 4 sites wide taking about 40 % of them, nets
// between cells that stand near each other in a hidden order (so that the
// nets pull cells into a clump far denser than the rows allow), pads on the
// core's left and right edges, and a block in the middle.
DesignBuilder generated(const GeneratedShape& shape) {
  DesignBuilder b;
  const std::int32_t rows = 16;
  const double rowHeight = 8 * shape.spacing;
  const std::int64_t sites = 200;
  b.rows(rows, rowHeight, shape.x0, shape.y0, shape.spacing, sites);
  Draws draws(7);
  const double coreWidth = static_cast<double>(sites) * shape.spacing;
  std::vector<std::int32_t> cells;
  double area = 0;
  while (area < 0.4 * coreWidth * rows * rowHeight) {
    const double width = (1 + draws.below(4)) * shape.spacing;
    cells.push_back(b.node(width, rowHeight));
    area += width * rowHeight;
  }
  std::vector<std::int32_t> pads;
  for (std::int32_t k = 0; k < 8; ++k) {
    const double y = shape.y0 + (k / 2) * 4 * rowHeight;
    const double x = k % 2 == 0 ? shape.x0 - 2 * shape.spacing : shape.x0 + coreWidth;
    pads.push_back(b.node(2 * shape.spacing, 2 * shape.spacing, Point{x, y}, true));
  }
  if (shape.macro) {
    b.node(20 * shape.spacing, 3 * rowHeight,
           Point{shape.x0 + 90 * shape.spacing, shape.y0 + 6 * rowHeight});
  }
  const auto count = static_cast<std::int32_t>(cells.size());
  for (std::int32_t i = 0; i + 1 < count; ++i) {
    std::vector<std::int32_t> net{cells[static_cast<std::size_t>(i)],
                                  cells[static_cast<std::size_t>(i + 1)]};
    if (draws.below(2) == 0) {
      net.push_back(cells[static_cast<std::size_t>(std::min(count - 1, i + 2 + draws.below(60)))]);
    }
    b.net(net);
  }
  for (std::size_t k = 0; k < pads.size(); ++k) {
    b.net({pads[k], cells[static_cast<std::size_t>(draws.below(count))]});
  }
  return b;
}

void expectFixedStayAndMovableInCore(const PlacementModel& model,
                                     const std::vector<Point>& corners) {
  ASSERT_EQ(corners.size(), model.nodeCount());
  for (std::size_t i = 0; i < model.nodeCount(); ++i) {
    ASSERT_TRUE(std::isfinite(corners[i].x) && std::isfinite(corners[i].y)) << i;
    if (!model.movable(i)) {
      EXPECT_EQ(corners[i].x, model.fixedCorner(i).x) << i;
      EXPECT_EQ(corners[i].y, model.fixedCorner(i).y) << i;
    } else if (!model.rows().empty()) {
      EXPECT_GE(corners[i].x, model.coreLow().x) << i;
      EXPECT_GE(corners[i].y, model.coreLow().y) << i;
      EXPECT_LE(corners[i].x + model.width(i), model.coreHigh().x) << i;
      EXPECT_LE(corners[i].y + model.height(i), model.coreHigh().y) << i;
    }
  }
}

std::vector<Point> legalised(const PlacementModel& model, const std::vector<Point>& targets) {
  std::vector<CellToPlace> cells;
  for (const std::int32_t node : model.movableNodes()) {
    const auto i = static_cast<std::size_t>(node);
    cells.push_back({model.width(i), targets[i].x, targets[i].y});
  }
  const Legalised legal = legalise(model.rows(), model.blockages(), cells);
  EXPECT_FALSE(legal.noRoomFor.has_value());
  std::vector<Point> corners = targets;
  for (std::size_t k = 0; k < legal.spots.size(); ++k) {
    corners[static_cast<std::size_t>(model.movableNodes()[k])] = {legal.spots[k].x,
                                                                  legal.spots[k].y};
  }
  return corners;
}

double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

const GeneratedShape kShapes[] = {
    {"plain"},
    {"far_from_the_origin_on_decimal_sites", 3.0e7 + 0.3, -2.5e7 + 0.7, 0.1},
    {"without_a_block", 0, 0, 1, false},
};

TEST(GlobalPlacer, GeneratedDesignsKeepTheInvariantsAndSpreadToTheDensity) {
  for (const GeneratedShape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const DesignBuilder b = generated(shape);
    const PlacementModel model(b.design());
    for (const double target : {1.0, 0.6}) {
      SCOPED_TRACE(target);
      GlobalPlacementOptions options;
      options.targetDensity = target;
      const std::vector<Point> corners = globalPlace(model, options);
      expectFixedStayAndMovableInCore(model, corners);
      // Cell area against free row area in each of 4 x 4 blocks of the
      // core, with some slack for cells that reach past a block's edges.
      const Point low = model.coreLow(), high = model.coreHigh();
      const double bw = (high.x - low.x) / 4, bh = (high.y - low.y) / 4;
      for (int bx = 0; bx < 4; ++bx) {
        for (int by = 0; by < 4; ++by) {
          const double x0 = low.x + bx * bw, x1 = x0 + bw, y0 = low.y + by * bh, y1 = y0 + bh;
          double free = bw * bh, cells = 0;
          for (const Blockage& k : model.blockages()) {
            free -= overlap(k.x, k.x + k.width, x0, x1) * overlap(k.y, k.y + k.height, y0, y1);
          }
          for (const std::int32_t node : model.movableNodes()) {
            const auto i = static_cast<std::size_t>(node);
            cells += overlap(corners[i].x, corners[i].x + model.width(i), x0, x1) *
                     overlap(corners[i].y, corners[i].y + model.height(i), y0, y1);
          }
          EXPECT_LE(cells, target * free + 0.2 * bw * bh) << bx << " " << by;
        }
      }
    }
  }
}

TEST(GlobalPlacer, LegalisedIsFarShorterThanARandomLegalPlacement) {
  const DesignBuilder b = generated(kShapes[0]);
  const PlacementModel model(b.design());
  const std::vector<Point> placed = legalised(model, globalPlace(model, {}));
  std::vector<Point> random = model.startingCorners({0, 0});
  Draws draws(3);
  for (const std::int32_t node : model.movableNodes()) {
    const auto i = static_cast<std::size_t>(node);
    random[i] = {model.coreLow().x + draws.below(190), model.coreLow().y + draws.below(120)};
  }
  const double placedLength = wireLength(model, placed, false);
  const double randomLength = wireLength(model, legalised(model, random), false);
  EXPECT_LT(placedLength, 0.25 * randomLength) << placedLength << " " << randomLength;
}

// A deadline is asked between the rounds: due from the start, no round is
// solved and the cells are only spread, far longer than solved; due after a
// few readings of the clock, the rounds stop early. Either way the corners
// keep the invariants and legalise.
TEST(GlobalPlacer, ADueDeadlineEndsTheRoundsWithCornersStillInTheCore) {
  const DesignBuilder b = generated(kShapes[0]);
  const PlacementModel model(b.design());
  const double solved = wireLength(model, legalised(model, globalPlace(model, {})), false);
  const Deadline alreadyDue([] { return 0.0; }, 0);
  int readings = 0;
  const Deadline dueSoon([&readings] { return static_cast<double>(readings++); }, 4);
  for (const Deadline* deadline : {&alreadyDue, &dueSoon}) {
    GlobalPlacementOptions options;
    options.deadline = deadline;
    const std::vector<Point> corners = globalPlace(model, options);
    expectFixedStayAndMovableInCore(model, corners);
    const double length = wireLength(model, legalised(model, corners), false);
    if (deadline == &alreadyDue) {
      EXPECT_GT(length, 2 * solved) << length << " " << solved;
    } else {
      EXPECT_GE(readings, 4);
      EXPECT_TRUE(std::isfinite(length));
    }
  }
}

TEST(GlobalPlacer, SameSeedSamePlacement) {
  const DesignBuilder b = generated(kShapes[0]);
  const PlacementModel model(b.design());
  GlobalPlacementOptions options;
  options.seed = 42;
  const std::vector<Point> first = globalPlace(model, options);
  const std::vector<Point> second = globalPlace(model, options);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].x, second[i].x) << i;
    EXPECT_EQ(first[i].y, second[i].y) << i;
  }
}

// Pads at either end of one row, three cells chained between them by nets of
// two pins. Along x the chain's wire length is at least the distance between
// the pads' centres (-1 and 101), 102, and exactly that only when the cells
// stand in order between them; along y the centres of the cells (one row
// high) and of the pads are all at 5, for 0 more.
TEST(GlobalPlacer, ChainBetweenTwoPadsComesOutInOrderBetweenThem) {
  DesignBuilder b;
  b.rows(1, 10, 0, 0, 1, 100);
  const std::int32_t left = b.node(2, 2, Point{-2, 4}, true);
  const std::int32_t right = b.node(2, 2, Point{100, 4}, true);
  const std::int32_t c1 = b.node(2, 10), c2 = b.node(2, 10), c3 = b.node(2, 10);
  b.net({left, c1});
  b.net({c1, c2});
  b.net({c2, c3});
  b.net({c3, right});
  const PlacementModel model(b.design());
  for (const int effort : {0, 1, 2}) {
    SCOPED_TRACE(effort);
    GlobalPlacementOptions options;
    options.effort = effort;
    const std::vector<Point> corners = globalPlace(model, options);
    expectFixedStayAndMovableInCore(model, corners);
    const auto x = [&](std::int32_t node) { return corners[static_cast<std::size_t>(node)].x; };
    EXPECT_LE(x(c1), x(c2));
    EXPECT_LE(x(c2), x(c3));
    EXPECT_NEAR(wireLength(model, corners, false), 102, 0.01);
  }
}

// Designs a placer may choke on: every case ends with finite corners, fixed
// nodes where they were, movable ones in the core where there are rows.
TEST(GlobalPlacer, AwkwardDesignsGiveFiniteCorners) {
  struct Case {
    const char* name;
    DesignBuilder (*make)();
    Point near;  // without rows: where the movable nodes should gather
  };
  const Case cases[] = {
      {"a net with every pin on one node, an isolated cell, a zero-width cell",
       [] {
         DesignBuilder b;
         b.rows(4, 10, 0, 0, 1, 50);
         const std::int32_t a = b.node(3, 10), c = b.node(0, 10),
                            pad = b.node(1, 1, Point{60, 0}, true);
         b.node(4, 10);  // on no net
         b.pinNet({{a, -1, 0}, {a, 1, 0}});
         b.net({a, c, pad});
         return b;
       },
       {}},
      {"every node fixed",
       [] {
         DesignBuilder b;
         b.rows(2, 10, 0, 0, 1, 20);
         const std::int32_t p = b.node(1, 1, Point{0, 0}, true),
                            q = b.node(1, 1, Point{5, 5}, true);
         b.net({p, q});
         return b;
       },
       {}},
      {"no rows, around the fixed nodes' centre",
       [] {
         DesignBuilder b;
         const std::int32_t p = b.node(2, 2, Point{1e9, 1e9}, true);
         const std::int32_t q = b.node(2, 2, Point{1e9 + 100, 1e9}, true);
         const std::int32_t a = b.node(4, 4), c = b.node(4, 4);
         b.net({p, a, c});
         b.net({c, q});
         return b;
       },
       {1e9 + 51, 1e9 + 1}},
      {"no rows and nothing fixed, around the origin",
       [] {
         DesignBuilder b;
         const std::int32_t a = b.node(1, 1), c = b.node(1, 1), d = b.node(0, 0);
         b.net({a, c, d});
         return b;
       },
       {0, 0}},
      {"cells of huge sizes",
       [] {
         DesignBuilder b;
         b.rows(3, 1e12, 1e15, 1e15, 1e10, 100);
         const std::int32_t a = b.node(3e10, 1e12), c = b.node(5e10, 1e12);
         const std::int32_t pad = b.node(1e10, 1e10, Point{1e15, 1e15}, true);
         b.net({a, c, pad});
         return b;
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DesignBuilder b = c.make();
    const PlacementModel model(b.design());
    for (const int effort : {0, 1}) {
      GlobalPlacementOptions options;
      options.effort = effort;
      const std::vector<Point> corners = globalPlace(model, options);
      expectFixedStayAndMovableInCore(model, corners);
      if (model.rows().empty()) {
        for (const std::int32_t node : model.movableNodes()) {
          const auto i = static_cast<std::size_t>(node);
          EXPECT_NEAR(corners[i].x + model.width(i) / 2, c.near.x, 60) << i;
          EXPECT_NEAR(corners[i].y + model.height(i) / 2, c.near.y, 60) << i;
        }
      }
    }
  }
}

// Four by two bins of 10 x 10 over two rows of 40 sites; a block fills bin
// (1, 0), another takes sites 25 to 35 of the upper row over part of its
// height (so the whole height there). Half of the free area is room.
BinGrid blockedGrid() {
  BinGrid grid({0, 0}, {40, 20}, 4, 2);
  grid.addRows({{0, 10, 0, 1, 40}, {10, 10, 0, 1, 40}}, {{10, 0, 10, 10}, {25, 12, 10, 3}}, 0.5);
  return grid;
}

TEST(Spreading, RoomIsTheRowsLessTheBlocks) {
  const BinGrid grid = blockedGrid();
  const double room[2][4] = {{50, 0, 50, 50}, {50, 50, 25, 25}};
  for (std::int32_t r = 0; r < 2; ++r) {
    for (std::int32_t c = 0; c < 4; ++c) {
      EXPECT_DOUBLE_EQ(grid.room(c, r), room[r][c]) << c << " " << r;
    }
  }
  EXPECT_DOUBLE_EQ(grid.totalRoom(), 300);
}

// Twelve cells of area 20 (240 of the 300 of room) all in the blocked bin:
// each bin ends holding at most its room and one cell more, the blocked one
// none, and cells keep their left-to-right order along the row they share.
TEST(Spreading, EachBinHoldsItsRoomAndTheBlockedOneNothing) {
  const BinGrid grid = blockedGrid();
  for (const Point start : {Point{15, 5}, Point{39, 19}, Point{0, 0}}) {
    SCOPED_TRACE(start.x);
    std::vector<double> area(12, 20), x(12), y(12, start.y);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = start.x + 0.01 * static_cast<double>(i);  // order by index
    }
    spreadCells(grid, area, x, y);
    double held[2][4] = {};
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_GE(x[i], 0);
      ASSERT_LT(x[i], 40);
      ASSERT_GE(y[i], 0);
      ASSERT_LT(y[i], 20);
      held[static_cast<int>(y[i] / 10)][static_cast<int>(x[i] / 10)] += area[i];
      for (std::size_t j = 0; j < i; ++j) {
        if (static_cast<int>(y[i] / 10) == static_cast<int>(y[j] / 10)) {
          EXPECT_LE(x[j], x[i]) << j << " " << i;
        }
      }
    }
    for (std::int32_t r = 0; r < 2; ++r) {
      for (std::int32_t c = 0; c < 4; ++c) {
        EXPECT_LE(held[r][c], grid.room(c, r) + 20) << c << " " << r;
      }
    }
    EXPECT_EQ(held[0][1], 0);
  }
}

}  // namespace
}  // namespace orvalen
