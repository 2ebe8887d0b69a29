// The rules of a legal placement on designs built in code: the rows, sites
// and overlaps, also against a plain pairwise check; the lengths' printing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "design/bookshelf.h"
#include "design/evaluation.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// ---- the rules on designs built in code --------------------------------

using Position = BookshelfDesign::Position;

struct Built {
  BookshelfDesign design;
  std::vector<std::optional<Position>> placement;
};

struct NodeAt {
  std::string name;
  double width, height, x, y;
  std::string kind = "";   // "", "terminal" or "terminal_NI"
  std::string fixed = "";  // "/FIXED_NI" in the design's .pl, if any
};

BookshelfDesign::Row row(double y, double x0, double spacing, std::int64_t sites,
                         double height = 4) {
  return {y, height, spacing, spacing, x0, sites};
}

// The design places its terminals where the placement does, and only there
// marks them /FIXED_NI.
Built build(const std::vector<NodeAt>& nodes, std::vector<BookshelfDesign::Row> rows) {
  Built built;
  BookshelfDesign& d = built.design;
  for (const NodeAt& n : nodes) {
    d.nodes.push_back({n.name, n.width, n.height, !n.kind.empty(), n.kind == "terminal_NI"});
    Position at;
    at.x = n.x;
    at.y = n.y;
    built.placement.push_back(at);
    at.fixed = n.fixed;
    d.positions.push_back(n.kind.empty() ? std::optional<Position>() : at);
  }
  d.hasPlacement = true;
  d.rows = std::move(rows);
  d.hasRows = true;
  return built;
}

Evaluation evaluate(const Built& built) {
  return evaluatePlacement(built.design, built.placement, PlacementNotes{});
}

struct Expected {
  std::int64_t count;
  std::vector<std::string> first;
};
void expectProblem(const PlacementProblem& problem, const Expected& expected) {
  EXPECT_EQ(problem.count, expected.count);
  EXPECT_EQ(problem.first, expected.first);
}

TEST(KitEvaluate, SubrowsAtOneHeightEachDecideTheirOwnSites) {
  // y 0: one subrow from 0, sites 2 apart, to 10; another from 11, sites 3
  // apart, to 26. The row a node starts in decides its sites.
  const Built built = build(
      {
          {"fits1", 2, 4, 8, 0},    // 8..10 in the first
          {"fits2", 3, 4, 14, 0},   // 14 = 11 + 3, in the second
          {"grid1", 2, 4, 12, 0},   // 12 is on the first's grid, not the second's
          {"span", 2, 4, 10, 0},    // a site of the first (its end), past it
          {"across", 4, 4, 6, 4},   // 6..10 ends where the first ends
          {"gap", 1, 4, 10.5, 4},   // in no subrow; the first decides its site
          {"late", 3, 4, 23, 8},    // 23..26 ends exactly at the second's end
          {"between", 2, 4, 1, 2},  // y 2 is no row
      },
      {row(0, 11, 3, 5), row(0, 0, 2, 5), row(4, 0, 2, 5), row(4, 11, 3, 5), row(8, 0, 2, 5),
       row(8, 11, 3, 5)});
  const Evaluation e = evaluate(built);
  EXPECT_TRUE(e.rowsChecked);
  expectProblem(e.offSite, {2, {"grid1"}});    // grid1 and gap
  expectProblem(e.outsideRow, {2, {"span"}});  // span and gap; across fits
  expectProblem(e.offRow, {1, {"between"}});
  expectProblem(e.overlapping, {0, {}});
  EXPECT_FALSE(e.legal());
}

// Sub-rows that overlap (0 to 20, sites 2 apart; 1 to 16, sites 3 apart): a
// site of any row that holds the whole node will do.
TEST(KitEvaluate, OverlappingSubrowsOfferTheSitesOfEither) {
  const Built built = build(
      {
          {"even", 2, 4, 6, 0},     // a site of the first, not of the second, which starts left
          {"third", 2, 4, 10, 0},   // 10 = 1 + 3 x 3, and even
          {"neither", 2, 4, 5, 0},  // 5 is on neither grid
      },
      {row(0, 0, 2, 10), row(0, 1, 3, 5)});
  const Evaluation e = evaluate(built);
  expectProblem(e.offSite, {1, {"neither"}});
  expectProblem(e.outsideRow, {0, {}});
}

TEST(KitEvaluate, OverlapsAreFoundAgainstTheFurthestRightEdgeSoFar) {
  struct Case {
    const char* what;
    std::vector<NodeAt> cells;
    Expected overlapping;
  };
  const Case cases[] = {
      // Each short cell is checked against the long one, not its neighbour.
      {"a long cell over two short ones",
       {{"short1", 1, 4, 2, 0},
        {"long", 10, 4, 0, 0},
        {"short2", 1, 4, 5, 0},
        {"after", 1, 4, 10, 0}},
       {2, {"long", "short1"}}},
      {"cells that touch, within the tolerance",
       {{"a", 4, 4, 0, 0}, {"b", 4, 4, 4.000000000001, 0}, {"c", 4, 4, 7.9999999999, 0}},
       {0, {}}},
      {"rows apart do not meet", {{"a", 4, 4, 0, 0}, {"b", 4, 4, 0, 4}}, {0, {}}},
      {"a cell of no width inside another", {{"a", 4, 4, 0, 0}, {"thin", 0, 4, 2, 0}}, {0, {}}},
      {"the same start: the earlier node first",
       {{"b", 2, 4, 6, 4}, {"a", 2, 4, 6, 4}, {"x", 2, 4, 0, 0}},
       {1, {"b", "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Evaluation e = evaluate(build(c.cells, {row(0, 0, 1, 20), row(4, 0, 1, 20)}));
    expectProblem(e.overlapping, c.overlapping);
    expectProblem(e.offSite, {0, {}});
  }
}

// The same design in units of 1, a thousandth, 1e-9 and 1e-12: a tolerance
// that does not shrink with the design's rows and sites would merge rows,
// put nodes between sites on them and let a fixed node move.
TEST(KitEvaluate, ADesignInTinyUnitsIsJudgedAsInWholeUnits) {
  for (const double unit : {1.0, 1e-3, 1e-9, 1e-12}) {
    SCOPED_TRACE(unit);
    // Rows 4 high at y 0, 4 and 8, sites 1 apart, 20 of them.
    std::vector<NodeAt> nodes = {
        {"a", 4, 4, 0, 0},
        {"b", 4, 4, 0, 4},                // a row apart: no overlap
        {"c", 4, 4, 2, 4},                // over b
        {"d", 2, 4, 10.5, 8},             // half a site off
        {"e", 2, 4, 19, 8},               // one site past the row's end
        {"f", 2, 4, 0, 2},                // between rows
        {"t", 1, 1, 30, 30, "terminal"},  // moved by one site below
    };
    for (NodeAt& n : nodes) {
      n.width *= unit;
      n.height *= unit;
      n.x *= unit;
      n.y *= unit;
    }
    Built built = build(nodes, {row(0, 0, unit, 20, 4 * unit), row(4 * unit, 0, unit, 20, 4 * unit),
                                row(8 * unit, 0, unit, 20, 4 * unit)});
    built.placement.back()->x = 31 * unit;
    const Evaluation e = evaluate(built);
    expectProblem(e.overlapping, {1, {"b", "c"}});
    expectProblem(e.offSite, {1, {"d"}});
    expectProblem(e.outsideRow, {1, {"e"}});
    expectProblem(e.offRow, {1, {"f"}});
    expectProblem(e.fixedMoved, {1, {"t"}});
  }
}

TEST(KitEvaluate, CellsOverTerminals) {
  // Rows of height 4 at y 0, 4, 8; the block 10..14 x 2..10 reaches into all
  // three. Cells that meet it only at an edge do not overlap it.
  const NodeAt block{"block", 4, 8, 10, 2, "terminal"};
  struct Case {
    const char* what;
    std::vector<NodeAt> nodes;
    Expected over;
  };
  const Case cases[] = {
      {"from the left, across, from within, in each row",
       {block, {"left", 4, 4, 7, 0}, {"across", 8, 4, 8, 4}, {"inside", 1, 4, 12, 8}},
       {3, {"left", "block"}}},
      {"edges only",
       {block, {"before", 4, 4, 6, 4}, {"after", 4, 4, 14, 4}, {"below", 4, 2, 10, 0}},
       {0, {}}},
      // 0..2 falls short of the block's bottom at 2; 0..3 does not.
      {"the cell's own height decides, not the row's",
       {block, {"short", 2, 2, 10, 0}, {"tall", 2, 3, 12, 0}, {"taller", 4, 4, 15, 0}},
       {1, {"tall", "block"}}},
      // A cell two rows tall from row 0 reaches a terminal in row 1 only.
      {"a tall cell reaches a terminal above its row",
       {{"high", 2, 2, 3, 5, "terminal"}, {"double", 4, 8, 2, 0}},
       {1, {"double", "high"}}},
      // Of the terminals left of the cell's right edge, the first reaches
      // furthest right, and only it reaches the cell.
      {"the one terminal of several that reaches the cell",
       {{"wide", 30, 4, 0, 0, "terminal"},
        {"s1", 1, 4, 5, 0, "terminal"},
        {"s2", 1, 4, 10, 0, "terminal"},
        {"s3", 1, 4, 15, 0, "terminal"},
        {"mid", 2, 4, 12, 0}},
       {1, {"mid", "wide"}}},
      {"a wide cell over one terminal and touching another",
       {{"t1", 1, 4, 2, 0, "terminal"}, {"t2", 1, 4, 30, 0, "terminal"}, {"wide", 30, 4, 0, 0}},
       {1, {"wide", "t1"}}},
      {"terminals cells may cover",
       {{"ni", 4, 8, 10, 2, "terminal_NI"},
        {"placedNi", 4, 8, 20, 2, "terminal", "/FIXED_NI"},
        {"c1", 4, 4, 10, 4},
        {"c2", 4, 4, 20, 4}},
       {0, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Evaluation e =
        evaluate(build(c.nodes, {row(0, 0, 1, 40), row(4, 0, 1, 40), row(8, 0, 1, 40)}));
    expectProblem(e.overFixed, c.over);
    expectProblem(e.overlapping, {0, {}});
  }
}

TEST(KitEvaluate, LengthsPrintWholeOrWithUpToSixDecimals) {
  const std::pair<double, std::string> cases[] = {
      {36, "36"},
      {49.5, "49.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333"},
      {2.0 / 3, "0.666667"},
      {1234567.0000004, "1234567"},
      {1e15 + 0.5, "1000000000000000.5"},
      {1e20, "100000000000000000000"},
      {-0.0, "0"},
      {-0.0000001, "0"},
      {-2.25, "-2.25"},
      {0, "0"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(lengthText(value), text) << value;
  }
}

// Rows, sites and overlaps on random designs, against the rules checked pair
// by pair. Coordinates are whole numbers, so no tolerance comes in.
TEST(KitEvaluate, RandomDesignsAgreeWithAPairwiseCheck) {
  std::mt19937 random(20240611);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::vector<BookshelfDesign::Row> rows;
    for (int line = 0; line < 6; ++line) {
      rows.push_back(row(4.0 * line, 0, 1, pick(20, 40)));
      if (pick(0, 1) == 1) {
        rows.push_back(row(4.0 * line, 45, 2, pick(5, 15)));
      }
    }
    std::vector<NodeAt> nodes;
    for (int t = pick(0, 16); t > 0; --t) {
      const int kind = pick(0, 3);
      nodes.push_back({std::string("t").append(std::to_string(t)), double(pick(0, 8)),
                       double(pick(0, 12)), double(pick(-2, 70)), double(pick(-3, 24)),
                       kind == 0 ? "terminal_NI" : "terminal", kind == 1 ? "/FIXED_NI" : ""});
    }
    for (int c = pick(1, 40); c > 0; --c) {
      nodes.push_back({std::string("c").append(std::to_string(c)), double(pick(0, 7)),
                       double(pick(0, 3) * 2), double(pick(-2, 80)),
                       double(pick(0, 10) == 0 ? 2 * pick(0, 12) : 4 * pick(0, 5))});
    }
    const Built built = build(nodes, rows);
    const Evaluation e = evaluate(built);

    std::int64_t offRow = 0, offSite = 0, outside = 0, pairs = 0, over = 0;
    std::vector<std::int32_t> offRowNodes, offSiteNodes, outsideNodes, overNodes;
    std::vector<std::size_t> onRows;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const NodeAt& n = nodes[i];
      if (!n.kind.empty()) {
        continue;
      }
      const BookshelfDesign::Row* decides = nullptr;
      bool inRow = false, anyRow = false;
      for (const auto& r : rows) {
        if (r.y != n.y) {
          continue;
        }
        anyRow = true;
        if (r.x0 <= n.x && (decides == nullptr || r.x0 > decides->x0)) {
          decides = &r;
        }
        inRow |=
            r.x0 <= n.x && n.x + n.width <= r.x0 + static_cast<double>(r.sites) * r.siteSpacing;
      }
      const auto index = static_cast<std::int32_t>(i);
      if (!anyRow) {
        ++offRow;
        offRowNodes.push_back(index);
        continue;
      }
      onRows.push_back(i);
      const double x0 = decides != nullptr ? decides->x0 : 0;
      const double spacing = decides != nullptr ? decides->siteSpacing : 1;
      if (n.x < x0 || std::fmod(n.x - x0, spacing) != 0) {
        ++offSite;
        offSiteNodes.push_back(index);
      }
      if (!inRow) {
        ++outside;
        outsideNodes.push_back(index);
      }
      bool covers = false;
      for (const NodeAt& t : nodes) {
        covers |= t.kind == "terminal" && t.fixed.empty() &&
                  std::min(n.x + n.width, t.x + t.width) > std::max(n.x, t.x) &&
                  std::min(n.y + n.height, t.y + t.height) > std::max(n.y, t.y);
      }
      if (covers) {
        ++over;
        overNodes.push_back(index);
      }
    }
    for (std::size_t i = 0; i < onRows.size(); ++i) {
      for (std::size_t j = i + 1; j < onRows.size(); ++j) {
        const NodeAt& a = nodes[onRows[i]];
        const NodeAt& b = nodes[onRows[j]];
        pairs += a.y == b.y && std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) ? 1 : 0;
      }
    }
    EXPECT_EQ(e.offRow.count, offRow);
    EXPECT_EQ(e.offSite.count, offSite);
    EXPECT_EQ(e.outsideRow.count, outside);
    EXPECT_EQ(e.overFixed.count, over);
    // The sweep counts one pair for each cell that starts inside another.
    EXPECT_EQ(e.overlapping.count > 0, pairs > 0);
    EXPECT_LE(e.overlapping.count, pairs);
    // Each node found is listed by its index, a pair as both of its nodes.
    const auto sorted = [](std::vector<std::int32_t> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(e.offRow.nodes), offRowNodes);
    EXPECT_EQ(sorted(e.offSite.nodes), offSiteNodes);
    EXPECT_EQ(sorted(e.outsideRow.nodes), outsideNodes);
    ASSERT_EQ(e.overFixed.nodes.size(), 2 * overNodes.size());
    std::vector<std::int32_t> coveringCells;
    for (std::size_t k = 0; k < e.overFixed.nodes.size(); k += 2) {
      coveringCells.push_back(e.overFixed.nodes[k]);
      EXPECT_FALSE(nodes[static_cast<std::size_t>(e.overFixed.nodes[k + 1])].kind.empty());
    }
    EXPECT_EQ(sorted(coveringCells), overNodes);
    ASSERT_EQ(e.overlapping.nodes.size(), static_cast<std::size_t>(2 * e.overlapping.count));
    for (std::size_t k = 0; k < e.overlapping.nodes.size(); k += 2) {
      const NodeAt& a = nodes[static_cast<std::size_t>(e.overlapping.nodes[k])];
      const NodeAt& b = nodes[static_cast<std::size_t>(e.overlapping.nodes[k + 1])];
      EXPECT_TRUE(a.y == b.y && std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x));
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
