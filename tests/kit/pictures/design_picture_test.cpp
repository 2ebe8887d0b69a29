// The picture of a Bookshelf placement read back as a viewer would: every
// node drawn once where it stands (the fixed ones where the design puts
// them), the nodes of each kind of fault marked and no others, the net boxes
// and colours against spans worked out by hand, the density of a full and an
// overfull row, and the size of the picture of 12,000 cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "design/evaluation.h"
#include "kit/pictures/design_picture.h"
#include "svg_reader.h"

namespace orvalen::kit {
namespace {

using Position = BookshelfDesign::Position;

struct Rect {
  double x, y, w, h;
  bool operator==(const Rect&) const = default;
  bool encloses(const Rect& o) const {
    return x <= o.x && y <= o.y && x + w >= o.x + o.w && y + h >= o.y + o.h;
  }
};

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

// The rectangles of a path written as "Mx yhWvHh-Wz" subpaths, in the
// design's units; anything else in the path fails the test.
std::vector<Rect> rectsOf(const std::string& d) {
  static const std::regex kRect(
      R"(M(-?[0-9.e+]+) (-?[0-9.e+]+)h(-?[0-9.e+]+)v(-?[0-9.e+]+)h(-?[0-9.e+]+)z)");
  std::vector<Rect> rects;
  std::size_t covered = 0;
  for (auto it = std::sregex_iterator(d.begin(), d.end(), kRect); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    EXPECT_EQ(static_cast<std::size_t>(m.position(0)), covered) << d;
    covered = static_cast<std::size_t>(m.position(0) + m.length(0));
    rects.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])});
    EXPECT_EQ(std::stod(m[5]), -std::stod(m[3]));
  }
  EXPECT_EQ(covered, d.size()) << d;
  return rects;
}

// The rectangles of every path of the id or of the class given.
std::vector<Rect> drawnAs(const std::vector<Element>& all, const std::string& idOrClass) {
  std::vector<Rect> rects;
  for (const Element& e : select(all, "path", "")) {
    if (e["id"] == idOrClass || e.hasClass(idOrClass)) {
      const auto more = rectsOf(e["d"]);
      rects.insert(rects.end(), more.begin(), more.end());
    }
  }
  return rects;
}

// ---- a small design built in code --------------------------------------

struct Node {
  std::string name;
  double width, height, x, y;
  std::string kind = "";  // "", "terminal" or "terminal_NI"
};

struct Built {
  BookshelfDesign design;
  std::vector<std::optional<Position>> placement;
};

// Two rows of height 4, sites 1 apart: y 0 and y 4, x 0 to 20. The design's
// .pl puts the terminals where `nodes` says; the placement puts every node
// there too.
Built build(const std::vector<Node>& nodes,
            const std::vector<std::vector<std::string>>& nets = {}) {
  Built b;
  for (const Node& n : nodes) {
    b.design.nodes.push_back({n.name, n.width, n.height, !n.kind.empty(), n.kind == "terminal_NI"});
    Position at;
    at.x = n.x;
    at.y = n.y;
    b.placement.push_back(at);
    b.design.positions.push_back(n.kind.empty() ? std::optional<Position>() : at);
  }
  b.design.hasPlacement = true;
  for (const double y : {0.0, 4.0}) {
    b.design.rows.push_back({y, 4, 1, 1, 0, 20});
  }
  b.design.hasRows = true;
  for (const auto& names : nets) {
    BookshelfDesign::Net net;
    for (const std::string& name : names) {
      const auto found =
          std::find_if(nodes.begin(), nodes.end(), [&](const Node& n) { return n.name == name; });
      net.pins.push_back({static_cast<std::int32_t>(found - nodes.begin()), 0, 0});
    }
    b.design.nets.push_back(net);
  }
  return b;
}

std::vector<Element> picture(const Built& b, std::int64_t nets = 10) {
  const Evaluation e = evaluatePlacement(b.design, b.placement, PlacementNotes{});
  DesignPictureView view;
  view.longestNets = nets;
  return elementsOf(drawDesignPlacement(b.design, b.placement, e, view));
}

const std::vector<Node> kLegal = {{"a", 4, 4, 0, 0},
                                  {"b", 2, 4, 4, 0},
                                  {"c", 6, 4, 1, 4},
                                  {"d", 2, 4, 9, 4},
                                  {"p", 2, 8, 14, 0, "terminal"},
                                  {"q", 0, 0, 25, 10, "terminal"},
                                  {"r", 3, 3, 5, 5, "terminal_NI"}};

const char* const kMarkIds[] = {"mark-off-row",     "mark-off-site",   "mark-outside-rows",
                                "mark-overlapping", "mark-over-fixed", "mark-fixed-moved"};

TEST(DesignPicture, ALegalPlacementDrawsEveryNodeOnceAndMarksNone) {
  const auto all = picture(build(kLegal));
  std::vector<Rect> cells = drawnAs(all, "cells");
  std::sort(cells.begin(), cells.end(),
            [](const Rect& l, const Rect& r) { return l.y != r.y ? l.y < r.y : l.x < r.x; });
  EXPECT_EQ(cells, (std::vector<Rect>{{0, 0, 4, 4}, {4, 0, 2, 4}, {1, 4, 6, 4}, {9, 4, 2, 4}}));
  EXPECT_EQ(drawnAs(all, "fixed").size(), 2u);  // p and the pad q
  EXPECT_EQ(drawnAs(all, "fixed-coverable"), (std::vector<Rect>{{5, 5, 3, 3}}));
  EXPECT_EQ(drawnAs(all, "rows"), (std::vector<Rect>{{0, 0, 20, 4}, {0, 4, 20, 4}}));
  EXPECT_TRUE(select(all, "path", "mark").empty());
  for (const Element& count : select(all, "text", "mark-count")) {
    EXPECT_TRUE(count.text.ends_with(" 0")) << count.text;
  }
  EXPECT_NE(withId(all, "title")->text.find(", legal"), std::string::npos);
}

TEST(DesignPicture, FixedNodesStandWhereTheDesignPutsThem) {
  Built b = build(kLegal);
  // The placement moves p and leaves q out; the design still has them.
  b.placement[4]->x = 16;
  b.placement[5].reset();
  const auto all = picture(b);
  const std::vector<Rect> fixed = drawnAs(all, "fixed");
  ASSERT_EQ(fixed.size(), 2u);
  EXPECT_EQ(fixed[0], (Rect{14, 0, 2, 8}));
  // A pad of no size is a dot of a few pixels around its point.
  EXPECT_TRUE(fixed[1].encloses({25, 10, 0, 0})) << fixed[1];
  EXPECT_GT(fixed[1].w, 0);
  EXPECT_LT(fixed[1].w, 1);
  // The move is marked where the placement put p.
  const std::vector<Rect> moved = drawnAs(all, "mark-fixed-moved");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(moved[0].encloses({16, 0, 2, 8})) << moved[0];
  EXPECT_FALSE(moved[0].encloses({14, 0, 2, 8})) << moved[0];
}

TEST(DesignPicture, EachKindOfFaultMarksItsNodesAndNoOthers) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, Rect>> moved;  // node, where (its size kept)
    const char* mark;
    std::vector<std::string> marked;
  };
  const Case cases[] = {
      {"an overlapping pair", {{"b", {2, 0, 2, 4}}}, "mark-overlapping", {"a", "b"}},
      {"off every row", {{"d", {12, 5.5, 2, 4}}}, "mark-off-row", {"d"}},
      {"between sites", {{"d", {9.5, 4, 2, 4}}}, "mark-off-site", {"d"}},
      {"beyond the rows' ends", {{"d", {19, 4, 2, 4}}}, "mark-outside-rows", {"d"}},
      {"over a fixed node", {{"b", {13, 0, 2, 4}}}, "mark-over-fixed", {"b", "p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Node> nodes = kLegal;
    for (const auto& [name, at] : c.moved) {
      for (Node& n : nodes) {
        if (n.name == name) {
          n.x = at.x;
          n.y = at.y;
        }
      }
    }
    const auto all = picture(build(nodes));
    const std::vector<Rect> marks = drawnAs(all, c.mark);
    ASSERT_EQ(marks.size(), c.marked.size());
    for (const std::string& name : c.marked) {
      const Node& n =
          *std::find_if(nodes.begin(), nodes.end(), [&](const Node& m) { return m.name == name; });
      const Rect at{n.x, n.y, n.width, n.height};
      EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const Rect& m) {
        return m.encloses(at);
      })) << name;
    }
    for (const char* other : kMarkIds) {
      if (std::string(other) != c.mark) {
        EXPECT_TRUE(drawnAs(all, other).empty()) << other;
      }
    }
    // Every movable node is still drawn once.
    EXPECT_EQ(drawnAs(all, "cells").size(), 4u);
    EXPECT_NE(withId(all, "title")->text.find(", not legal"), std::string::npos);
  }
}

// Nets: n1 a b (pins at centres (2,2) (5,2): span 3), n2 a d ((2,2) (10,6):
// 8 + 4 = 12), n3 c p ((4,6) (15,4): 11 + 2 = 13). Shares of the movable
// nodes: a 1.5 + 6 = 7.5, b 1.5, c 13 (p is fixed), d 6.
TEST(DesignPicture, TheLongestNetsAreBoxedAndTheCellsColouredByTheirShare) {
  const Built b = build(kLegal, {{"a", "b"}, {"a", "d"}, {"c", "p"}});
  const auto all = picture(b, 2);
  const auto nets = select(all, "path", "net");
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0]["data-net"], "3");
  EXPECT_EQ(rectsOf(nets[0]["d"]), (std::vector<Rect>{{4, 4, 11, 2}}));
  EXPECT_EQ(nets[1]["data-net"], "2");
  EXPECT_EQ(rectsOf(nets[1]["d"]), (std::vector<Rect>{{2, 2, 8, 4}}));
  // The colour classes rise with the share: b < d <= a < c (6 and 7.5 may
  // share a class).
  std::map<double, int> classOfX;  // the cells have different x
  for (const Element& path : select(all, "path", "cells")) {
    for (const Rect& r : rectsOf(path["d"])) {
      classOfX[r.x] = std::stoi(path["data-class"]);
    }
  }
  EXPECT_LT(classOfX.at(4), classOfX.at(9));  // b, d
  EXPECT_LE(classOfX.at(9), classOfX.at(0));  // d, a
  EXPECT_LT(classOfX.at(0), classOfX.at(1));  // a, c
  EXPECT_EQ(classOfX.at(4), 0);
}

// The classes of the density panel's bins, whatever their size.
std::vector<int> densityClasses(const std::vector<Element>& all) {
  std::vector<int> classes;
  for (const Element& path : select(all, "path", "density")) {
    classes.push_back(std::stoi(path["data-class"]));
  }
  return classes;
}

TEST(DesignPicture, TheDensityTellsAFullRowAndAnOverfullOne) {
  // Both rows filled end to end: every bin full (the top fifth).
  std::vector<Node> full;
  for (int k = 0; k < 20; ++k) {
    full.push_back(
        {std::string("f").append(std::to_string(k)), 2, 4, 2.0 * (k % 10), 4.0 * (k / 10)});
  }
  EXPECT_EQ(densityClasses(picture(build(full))), (std::vector<int>{4}));
  // Twice as many cells on the same sites: every bin over full.
  std::vector<Node> twice = full;
  for (Node n : full) {
    n.name += "x";
    twice.push_back(n);
  }
  EXPECT_EQ(densityClasses(picture(build(twice))), (std::vector<int>{5}));
  // No cells, and a block over every row: no room anywhere.
  EXPECT_EQ(densityClasses(picture(build({{"p", 20, 8, 0, 0, "terminal"}}))),
            (std::vector<int>{6}));
}

// ---- 12,000 cells ---------------------------------------------------------

// 120 rows of 800 sites, the cells 2 to 8 sites wide packed two thirds full
// with gaps, 40 pads around the core and nets of 2 to 5 cells near each
// other.
Built largeDesign(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  Built b;
  constexpr int kRows = 120, kSites = 800, kCells = 12000;
  for (int r = 0; r < kRows; ++r) {
    b.design.rows.push_back({16.0 * r, 16, 1, 1, 0, kSites});
  }
  b.design.hasRows = true;
  int row = 0;
  double x = 0;
  for (int c = 0; c < kCells; ++c) {
    const int width = pick(2, 8);
    if (x + width > kSites) {
      ++row;
      x = 0;
    }
    b.design.nodes.push_back(
        {std::string("c").append(std::to_string(c)), double(width), 16, false, false});
    Position at;
    at.x = x;
    at.y = 16.0 * row;
    b.placement.push_back(at);
    x += width + pick(0, 5);
  }
  for (int p = 0; p < 40; ++p) {
    b.design.nodes.push_back({std::string("p").append(std::to_string(p)), 0, 0, true, false});
    Position at;
    at.x = p < 20 ? 40.0 * p : -10;
    at.y = p < 20 ? -10 : 40.0 * p;
    b.placement.push_back(at);
  }
  b.design.positions.assign(b.design.nodes.size(), std::nullopt);
  for (std::size_t n = kCells; n < b.design.nodes.size(); ++n) {
    b.design.positions[n] = b.placement[n];
  }
  b.design.hasPlacement = true;
  for (int k = 0; k < kCells; ++k) {
    BookshelfDesign::Net net;
    for (int pin = pick(2, 5); pin > 0; --pin) {
      net.pins.push_back({std::clamp(k + pick(-30, 30), 0, kCells - 1), 0, 0});
    }
    b.design.nets.push_back(net);
  }
  return b;
}

TEST(DesignPicture, TwelveThousandCellsStayWellUnderAMegabyte) {
  Built b = largeDesign(5);
  // Also scrambled: every cell somewhere in the core, most of them
  // overlapping, off their sites or off the rows, and so marked.
  Built scrambled = b;
  std::mt19937 random(9);
  for (std::size_t n = 0; n < 12000; ++n) {
    scrambled.placement[n]->x = std::uniform_real_distribution<double>(0, 795)(random);
    scrambled.placement[n]->y = std::uniform_real_distribution<double>(0, 1900)(random);
  }
  for (const Built* built : {&b, &scrambled}) {
    const Evaluation e = evaluatePlacement(built->design, built->placement, PlacementNotes{});
    const std::string svg =
        drawDesignPlacement(built->design, built->placement, e, DesignPictureView{});
    EXPECT_LT(svg.size(), 1'000'000u);
    const auto all = elementsOf(svg);
    EXPECT_EQ(drawnAs(all, "cells").size(), 12000u);
    EXPECT_EQ(drawnAs(all, "fixed").size(), 40u);
    EXPECT_EQ(select(all, "path", "net").size(), 10u);
    EXPECT_EQ(select(all, "path", "mark").empty(), built == &b);
  }
}

}  // namespace
}  // namespace orvalen::kit
