// The map of a design two ways: written by formatDesignMap and read back by
// readDesignMap, against mapDesign, which builds the same map without the
// file. Every field of every kind of node and of the rows must agree, and
// the lines of the fixed nodes read as the format gives them.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "design/design_map.h"
#include "design/netlist_conversion.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

// Three cells, a node on no net and fixed nodes of every kind: a terminal
// placed with an orientation, a terminal_NI the .pl leaves out, movable
// nodes the .pl fixes with each mark.
BookshelfDesign everyKind() {
  BookshelfDesign d;
  d.nodes = {{"a", 1.5, 2, false, false}, {"pad", 2, 2, true, false},
             {"pni", 1, 1, true, true},   {"m", 1, 2, false, false},
             {"mni", 3, 2, false, false}, {"lonely", 0, 0, false, false},
             {"b", 2, 2, false, false},   {"c", 0.25, 2, false, false}};
  d.nets = {{"n1", {{0, 0, 0}, {1, 0, 0}, {6, 0, 0}, {3, 0, 0}}},
            {"n2", {{6, 0, 0}, {7, 0, 0}, {4, 0, 0}, {2, 0, 0}}}};
  d.positions.resize(d.nodes.size());
  d.positions[0] = BookshelfDesign::Position{0, 0, "0", "0", "N", ""};
  d.positions[1] = BookshelfDesign::Position{10.5, -3, "10.50", "-3", "FS", ""};
  d.positions[3] = BookshelfDesign::Position{7, 8, "7", "8", "E", "/FIXED"};
  d.positions[4] = BookshelfDesign::Position{1, 1, "1", "1", "", "/FIXED_NI"};
  d.hasPlacement = true;
  d.rows = {{0, 16, 1, 2, -4.5, 10}, {16, 16, 0.5, 0.75, 0, 7}};
  d.hasRows = true;
  return d;
}

TEST(DesignMapTwin, TheMapReadBackIsTheMapBuiltInMemory) {
  const BookshelfDesign design = everyKind();
  std::string error;
  const auto conversion = convertToNetlist(design, 0, error);
  ASSERT_TRUE(conversion) << error;
  const DesignMap built = mapDesign(design, *conversion);
  const std::string text = formatDesignMap(design, *conversion);
  TextInput input("d.map", text);
  const auto read = readDesignMap(input, INT32_MAX, error);
  ASSERT_TRUE(read) << error << "\n" << text;

  EXPECT_TRUE(read->wholeDesign);
  EXPECT_EQ(read->hasRows, built.hasRows);
  EXPECT_EQ(read->names, built.names);
  ASSERT_EQ(read->nodes.size(), built.nodes.size());
  for (std::size_t n = 0; n < built.nodes.size(); ++n) {
    const MappedNode& r = read->nodes[n];
    const MappedNode& b = built.nodes[n];
    const std::string& name = b.name;
    EXPECT_EQ(r.kind, b.kind) << name;
    EXPECT_EQ(r.name, b.name) << name;
    EXPECT_EQ(r.width, b.width) << name;
    EXPECT_EQ(r.height, b.height) << name;
    EXPECT_EQ(r.cell, b.cell) << name;
    EXPECT_EQ(r.blocks, b.blocks) << name;
    EXPECT_EQ(r.nodeKind, b.nodeKind) << name;
    ASSERT_EQ(r.position.has_value(), b.position.has_value()) << name;
    if (b.position) {
      EXPECT_EQ(r.position->x, b.position->x) << name;
      EXPECT_EQ(r.position->y, b.position->y) << name;
      EXPECT_EQ(r.position->xText, b.position->xText) << name;
      EXPECT_EQ(r.position->yText, b.position->yText) << name;
      EXPECT_EQ(r.position->orientation, b.position->orientation) << name;
      EXPECT_EQ(r.position->fixed, b.position->fixed) << name;
    }
  }
  ASSERT_EQ(read->rows.size(), built.rows.size());
  for (std::size_t i = 0; i < built.rows.size(); ++i) {
    EXPECT_EQ(read->rows[i].y, built.rows[i].y) << i;
    EXPECT_EQ(read->rows[i].height, built.rows[i].height) << i;
    EXPECT_EQ(read->rows[i].siteWidth, built.rows[i].siteWidth) << i;
    EXPECT_EQ(read->rows[i].siteSpacing, built.rows[i].siteSpacing) << i;
    EXPECT_EQ(read->rows[i].x0, built.rows[i].x0) << i;
    EXPECT_EQ(read->rows[i].sites, built.rows[i].sites) << i;
  }
}

// What each node is, worked out from the design by hand: cells numbered in
// file order, cells may stand over a terminal_NI and a node marked
// /FIXED_NI, not over the others.
TEST(DesignMapTwin, EachNodeAsTheDesignMakesIt) {
  const BookshelfDesign design = everyKind();
  std::string error;
  const auto conversion = convertToNetlist(design, 0, error);
  ASSERT_TRUE(conversion) << error;
  EXPECT_EQ(formatDesignMap(design, *conversion),
            "orvalen-kit map 2\n"
            "cell 1 a 1.5 2\n"
            "fixed pad 2 2 terminal 10.50 -3 FS -\n"
            "fixed pni 1 1 terminal_NI - - - -\n"
            "fixed m 1 2 node 7 8 E /FIXED\n"
            "fixed mni 3 2 node 1 1 - /FIXED_NI\n"
            "free lonely 0 0\n"
            "cell 2 b 2 2\n"
            "cell 3 c 0.25 2\n"
            "row 0 16 1 2 -4.5 10\n"
            "row 16 16 0.5 0.75 0 7\n");
  const DesignMap map = mapDesign(design, *conversion);
  struct Expected {
    MappedNode::Kind kind;
    std::int32_t cell;
    bool blocks;
  };
  using K = MappedNode::Kind;
  const Expected expected[] = {{K::kCell, 1, true},  {K::kFixed, 0, true},  {K::kFixed, 0, false},
                               {K::kFixed, 0, true}, {K::kFixed, 0, false}, {K::kFree, 0, true},
                               {K::kCell, 2, true},  {K::kCell, 3, true}};
  ASSERT_EQ(map.nodes.size(), std::size(expected));
  for (std::size_t n = 0; n < map.nodes.size(); ++n) {
    EXPECT_EQ(map.nodes[n].kind, expected[n].kind) << map.nodes[n].name;
    EXPECT_EQ(map.nodes[n].cell, expected[n].cell) << map.nodes[n].name;
    EXPECT_EQ(map.nodes[n].blocks, expected[n].blocks) << map.nodes[n].name;
  }
}

}  // namespace
}  // namespace orvalen
