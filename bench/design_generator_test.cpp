// The generator's options for designs more like real ones: each adds what it
// says, and the design stays one a placer can use (rows clear of the blocks,
// pins on their nodes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "bench/bookshelf_generator.h"
#include "design/bookshelf.h"
#include "design/text_input.h"

namespace orvalen::bench {
namespace {

BookshelfDesign read(const DesignFiles& files) {
  BookshelfDesign design;
  std::string error;
  TextInput nodes("g.nodes", files.nodes), nets("g.nets", files.nets), pl("g.pl", files.pl),
      scl("g.scl", files.scl);
  EXPECT_TRUE(readNodes(nodes, design, error)) << error;
  EXPECT_TRUE(readNets(nets, design, error)) << error;
  PlacementNotes notes;
  EXPECT_TRUE(readPlacement(pl, design, design.positions, notes, error)) << error;
  EXPECT_TRUE(readRows(scl, design, error)) << error;
  return design;
}

DesignShape realistic() {
  DesignShape shape;
  shape.rows = 12;
  shape.sitesPerRow = 120;  // blocks of 15 sites, 3 rows
  shape.fill = 0.9;
  shape.siteSpacing = 0.5;  // blocks 7.5 wide: a pin at a half unit would stand outside
  shape.rowHeight = 8;
  shape.seed = 3;
  shape.macros = 2;
  shape.pads = 30;
  shape.netsPerCell = 1.5;
  shape.highFanout = 2;
  shape.fanoutPins = 120;
  shape.macroPins = 6;
  shape.subrows = true;
  return shape;
}

TEST(DesignGenerator, OptionsMakeWhatTheySay) {
  const BookshelfDesign design = read(generateDesign(realistic(), "g"));
  std::size_t pads = 0, blocks = 0, cells = 0;
  for (const auto& node : design.nodes) {
    pads += node.terminal && node.name[0] == 'p' ? 1 : 0;
    blocks += node.terminal && node.name[0] == 'm' ? 1 : 0;
    cells += node.terminal ? 0 : 1;
  }
  EXPECT_EQ(pads, 30u);
  ASSERT_EQ(blocks, 2u);

  std::size_t wide = 0, blockNets = 0;
  std::vector<std::size_t> netsOf(design.nodes.size(), 0);
  for (const auto& net : design.nets) {
    std::set<std::int32_t> nodes;
    bool onBlock = false;
    for (const auto& pin : net.pins) {
      nodes.insert(pin.node);
      const auto& node = design.nodes[static_cast<std::size_t>(pin.node)];
      EXPECT_LE(std::abs(pin.dx), node.width / 2) << node.name;
      EXPECT_LE(std::abs(pin.dy), node.height / 2) << node.name;
      onBlock = onBlock || node.name[0] == 'm';
    }
    EXPECT_EQ(nodes.size(), net.pins.size());
    for (const std::int32_t node : nodes) {
      ++netsOf[static_cast<std::size_t>(node)];
    }
    wide += net.pins.size() == 120 ? 1 : 0;
    blockNets += onBlock ? 1 : 0;
  }
  EXPECT_EQ(wide, 2u);  // local nets have at most 12 pins
  EXPECT_GT(blockNets, 6u);
  EXPECT_LE(blockNets, 12u);
  // Half as many local nets again as cells, besides the one each starts.
  EXPECT_GE(static_cast<double>(design.nets.size()), 1.45 * static_cast<double>(cells));
  EXPECT_GT(std::count_if(netsOf.begin(), netsOf.end(), [](std::size_t n) { return n > 5; }), 0);

  // The sub-rows leave out exactly the blocks' sites and overlap none of them.
  std::int64_t sites = 0;
  for (const auto& row : design.rows) {
    sites += row.sites;
    for (std::size_t n = 0; n < design.nodes.size(); ++n) {
      if (design.nodes[n].name[0] != 'm') {
        continue;
      }
      const auto& at = *design.positions[n];
      const bool apart = at.x >= row.x0 + static_cast<double>(row.sites) * row.siteSpacing ||
                         at.x + design.nodes[n].width <= row.x0 || at.y >= row.y + row.height ||
                         at.y + design.nodes[n].height <= row.y;
      EXPECT_TRUE(apart) << design.nodes[n].name << " on the row at " << row.y;
    }
  }
  EXPECT_EQ(sites, 12 * 120 - 2 * 15 * 3);
}

}  // namespace
}  // namespace orvalen::bench
