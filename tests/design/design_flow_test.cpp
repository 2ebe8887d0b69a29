// The design layer as a program uses it without the kit: a design read from
// its files, converted, placed by the core, mapped back onto the design's
// rows and evaluated, all in memory. Each step is held against the way the
// kit's commands take it through files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/bookshelf.h"
#include "design/design_map.h"
#include "design/evaluation.h"
#include "design/lattice_mapping.h"
#include "design/netlist_conversion.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

struct Example {
  const char* aux;
  bool hasRows;
};

// The last test takes entry 0 and needs rows, so a design with rows must stay first.
constexpr Example kExamples[] = {
    {ORVALEN_EXAMPLES_DIR "/rows240/rows240.aux", true},
    {ORVALEN_EXAMPLES_DIR "/bbb/bbb.aux", false},
};

// A failure is recorded and an empty design returned, because a fatal ASSERT can only be used in a
// function that returns void. readBookshelf is not tried when the .aux gave no files.
BookshelfDesign readDesign(const char* aux) {
  std::string error;
  const auto files = filesFromAux(aux, error);
  EXPECT_TRUE(files) << error;
  auto design = files ? readBookshelf(*files, error) : std::nullopt;
  EXPECT_TRUE(design) << error;
  return design ? std::move(*design) : BookshelfDesign{};
}

void expectSameNode(const MappedNode& a, const MappedNode& b) {
  EXPECT_EQ(a.kind, b.kind) << a.name;
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.width, b.width) << a.name;
  EXPECT_EQ(a.height, b.height) << a.name;
  EXPECT_EQ(a.cell, b.cell) << a.name;
  EXPECT_EQ(a.blocks, b.blocks) << a.name;
  EXPECT_EQ(a.nodeKind, b.nodeKind) << a.name;
  ASSERT_EQ(a.position.has_value(), b.position.has_value()) << a.name;
  if (a.position) {
    EXPECT_EQ(a.position->x, b.position->x) << a.name;
    EXPECT_EQ(a.position->y, b.position->y) << a.name;
    EXPECT_EQ(a.position->xText, b.position->xText) << a.name;
    EXPECT_EQ(a.position->yText, b.position->yText) << a.name;
    EXPECT_EQ(a.position->orientation, b.position->orientation) << a.name;
    EXPECT_EQ(a.position->fixed, b.position->fixed) << a.name;
  }
}

// The map made in memory is the one the map file carries.
TEST(DesignFlow, MapInMemoryEqualsTheMapFileReadBack) {
  for (const Example& example : kExamples) {
    SCOPED_TRACE(example.aux);
    const BookshelfDesign design = readDesign(example.aux);
    std::string error;
    const auto conversion = convertToNetlist(design, 0, error);
    ASSERT_TRUE(conversion) << error;
    // Two paths start from the same conversion: formatDesignMap writes text that readDesignMap
    // parses, while mapDesign builds the map directly. Nodes and rows are then compared by index,
    // so both paths must also agree on the order.
    const std::string mapText = formatDesignMap(design, *conversion);
    TextInput text("design.map", mapText);
    const auto read = readDesignMap(text, INT32_MAX, error);
    ASSERT_TRUE(read) << error;
    const DesignMap made = mapDesign(design, *conversion);
    EXPECT_EQ(made.wholeDesign, read->wholeDesign);
    EXPECT_EQ(made.hasRows, read->hasRows);
    // The comparison above would also hold if both paths were wrong in the same way, so the
    // expected value comes from the example table.
    EXPECT_EQ(made.hasRows, example.hasRows);
    EXPECT_EQ(made.names, read->names);
    ASSERT_EQ(made.nodes.size(), read->nodes.size());
    for (std::size_t n = 0; n < made.nodes.size(); ++n) {
      expectSameNode(made.nodes[n], read->nodes[n]);
    }
    ASSERT_EQ(made.rows.size(), read->rows.size());
    for (std::size_t r = 0; r < made.rows.size(); ++r) {
      EXPECT_EQ(made.rows[r].y, read->rows[r].y);
      EXPECT_EQ(made.rows[r].x0, read->rows[r].x0);
      EXPECT_EQ(made.rows[r].sites, read->rows[r].sites);
      EXPECT_EQ(made.rows[r].siteSpacing, read->rows[r].siteSpacing);
    }
  }
}

// Every kind of node a map tells apart, read from text: cells a and b,
// lonely on no net, terminals that block (pad) or not (ni), one the .pl does
// not place (far), and movable nodes the .pl fixes, blocking (f) or not (g).
TEST(DesignFlow, MapTellsEveryKindOfNode) {
  // The three terminals are pad, ni and far. f and g count as movable here and become fixed only
  // through their marks in the .pl.
  const std::string nodes =
      "UCLA nodes 1.0\nNumNodes : 8\nNumTerminals : 3\n"
      " a 2 1\n b 3 1\n lonely 1 1\n pad 1 1 terminal\n ni 2 2 terminal_NI\n"
      " far 1 1 terminal\n f 2 1\n g 2 1\n";
  const std::string nets =
      "UCLA nets 1.0\nNetDegree : 3\n a O\n b I\n pad I\nNetDegree : 4\n b O\n ni I\n f I\n"
      " g I\n";
  const std::string pl =
      "UCLA pl 1.0\n pad 0 5 : N /FIXED\n ni 1.5 2.25 : FS\n f 4 0 : N /FIXED\n"
      " g 6 0 : N /FIXED_NI\n";
  BookshelfDesign design;
  std::string error;
  TextInput nodesText("d.nodes", nodes), netsText("d.nets", nets), plText("d.pl", pl);
  // The nodes are read first because the nets and the .pl refer to them by name.
  ASSERT_TRUE(readNodes(nodesText, design, error)) << error;
  ASSERT_TRUE(readNets(netsText, design, error)) << error;
  PlacementNotes notes;
  ASSERT_TRUE(readPlacement(plText, design, design.positions, notes, error)) << error;
  // readPlacement fills the vector passed to it; the flag that the design has a placement is set
  // by hand here.
  design.hasPlacement = true;
  const auto conversion = convertToNetlist(design, 0, error);
  ASSERT_TRUE(conversion) << error;

  const DesignMap map = mapDesign(design, *conversion);
  using Kind = MappedNode::Kind;
  struct Expected {
    Kind kind;
    std::int32_t cell;
    bool blocks;
    const char* nodeKind;
    bool positioned;
  };
  // In the order of the .nodes text. Only a and b get cell numbers: lonely is movable but on no
  // net, the rest are fixed, and 0 stands for no cell. far has no position and still blocks,
  // because it is a plain terminal. For f and g the mark decides, /FIXED against /FIXED_NI, and
  // their kind is "node" since the .nodes text does not call them terminals.
  const Expected expected[] = {
      {Kind::kCell, 1, true, "", false},
      {Kind::kCell, 2, true, "", false},
      {Kind::kFree, 0, true, "", false},
      {Kind::kFixed, 0, true, "terminal", true},
      {Kind::kFixed, 0, false, "terminal_NI", true},
      {Kind::kFixed, 0, true, "terminal", false},
      {Kind::kFixed, 0, true, "node", true},
      {Kind::kFixed, 0, false, "node", true},
  };
  ASSERT_EQ(map.nodes.size(), std::size(expected));
  for (std::size_t n = 0; n < map.nodes.size(); ++n) {
    SCOPED_TRACE(map.nodes[n].name);
    EXPECT_EQ(map.nodes[n].kind, expected[n].kind);
    EXPECT_EQ(map.nodes[n].cell, expected[n].cell);
    EXPECT_EQ(map.nodes[n].blocks, expected[n].blocks);
    EXPECT_EQ(map.nodes[n].nodeKind, expected[n].nodeKind);
    EXPECT_EQ(map.nodes[n].position.has_value(), expected[n].positioned);
  }
  EXPECT_EQ(map.nodes[4].position->xText, "1.5");
  EXPECT_EQ(map.nodes[4].position->orientation, "FS");
  // Only numbered cells have an entry here; free and fixed nodes are found through the nodes
  // alone.
  EXPECT_EQ(map.names, (CellNames{{1, "a"}, {2, "b"}}));
  EXPECT_FALSE(map.hasRows);

  const std::string mapText = formatDesignMap(design, *conversion);
  TextInput text("d.map", mapText);
  const auto read = readDesignMap(text, INT32_MAX, error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->nodes.size(), map.nodes.size());
  for (std::size_t n = 0; n < map.nodes.size(); ++n) {
    expectSameNode(map.nodes[n], read->nodes[n]);
  }
}

// Read, place, map, evaluate: on a design with rows the placement is legal,
// its positions are those its .pl text reads back to, and the wire length is
// that of the .pl.
TEST(DesignFlow, PlacesAndEvaluatesADesignWithoutFiles) {
  const BookshelfDesign design = readDesign(kExamples[0].aux);
  std::string error;
  const auto conversion = convertToNetlist(design, 0, error);
  ASSERT_TRUE(conversion) << error;
  // This refers into conversion, which has to stay alive for as long as the netlist is used.
  const Netlist& netlist = conversion->netlist;
  ASSERT_TRUE(netlist.isUsable());
  const RunResult run = runPlacement(netlist, ScheduleParameters{1000.0, 20, 1.05}, 11);
  ASSERT_EQ(run.outcome, RunOutcome::kFinished);

  // The run's best rows and cost go straight into the report, with no report text written or
  // parsed.
  const PlacedReport placed{netlist, FinalReport{run.bestRows, run.bestCost}};
  const auto exported = exportDesign(mapDesign(design, *conversion), placed, error);
  ASSERT_TRUE(exported) << error;
  ASSERT_EQ(exported->positions.size(), design.nodes.size());

  const Evaluation inMemory = evaluatePlacement(design, exported->positions, PlacementNotes{});
  EXPECT_TRUE(inMemory.legal());
  // Keeps the comparison at the end from holding with 0 on both sides.
  EXPECT_GT(inMemory.wireLength, 0.0);

  TextInput pl("placed.pl", exported->pl);
  // A vector of its own, so that what the .pl text says is not mixed with the positions the design
  // came with.
  std::vector<std::optional<BookshelfDesign::Position>> reread;
  PlacementNotes notes;
  ASSERT_TRUE(readPlacement(pl, design, reread, notes, error)) << error;
  ASSERT_EQ(reread.size(), exported->positions.size());
  for (std::size_t n = 0; n < reread.size(); ++n) {
    // Both must hold a position before the arrows below may be used.
    ASSERT_TRUE(reread[n] && exported->positions[n]) << design.nodes[n].name;
    EXPECT_EQ(reread[n]->x, exported->positions[n]->x) << design.nodes[n].name;
    EXPECT_EQ(reread[n]->y, exported->positions[n]->y) << design.nodes[n].name;
    EXPECT_EQ(reread[n]->xText, exported->positions[n]->xText) << design.nodes[n].name;
    EXPECT_EQ(reread[n]->fixed, exported->positions[n]->fixed) << design.nodes[n].name;
  }
  // Exact equality of doubles is meant: the same coordinates must give the same sum, and a
  // coordinate rounded in the text could change it.
  EXPECT_EQ(evaluatePlacement(design, reread, notes).wireLength, inMemory.wireLength);
}

}  // namespace
}  // namespace orvalen
