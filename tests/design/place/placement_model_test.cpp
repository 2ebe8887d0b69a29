// The placer's view of a design: pins measured from the lower-left corner,
// each node's nets once, fixed nodes and what blocks the rows, and a wire
// length that agrees with the evaluator's.
#include "design/place/placement_model.h"

#include <gtest/gtest.h>

#include <string>

#include "design/evaluation.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

BookshelfDesign readText(const std::string& nodes, const std::string& nets, const std::string& pl) {
  BookshelfDesign design;
  std::string error;
  TextInput nodesText("d.nodes", nodes), netsText("d.nets", nets), plText("d.pl", pl);
  EXPECT_TRUE(readNodes(nodesText, design, error)) << error;
  EXPECT_TRUE(readNets(netsText, design, error)) << error;
  PlacementNotes notes;
  EXPECT_TRUE(readPlacement(plText, design, design.positions, notes, error)) << error;
  design.hasPlacement = true;
  return design;
}

// a (4 x 2) at 0 0 with a pin 1 right of its centre; b (2 x 2) at 10 4 with
// pins at its centre; pad (terminal, 1 x 1) at 20 0; ni (terminal_NI).
// Net n1: a, b, a again; n2: b, pad; n3: a alone.
const char* const kNodes =
    "UCLA nodes 1.0\nNumNodes : 4\nNumTerminals : 2\n a 4 2\n b 2 2\n pad 1 1 terminal\n"
    " ni 3 3 terminal_NI\n";
const char* const kNets =
    "UCLA nets 1.0\nNetDegree : 3 n1\n a O : 1 0\n b I\n a I\nNetDegree : 2 n2\n b O\n pad I\n"
    "NetDegree : 1 n3\n a O\n";
const char* const kPl = "UCLA pl 1.0\n a 0 0 : N\n b 10 4 : N\n pad 20 0 : N /FIXED\n ni 5 5 : N\n";

TEST(PlacementModel, PinsNetsAndFixedNodes) {
  const BookshelfDesign design = readText(kNodes, kNets, kPl);
  const PlacementModel model(design);
  ASSERT_EQ(model.nodeCount(), 4u);
  EXPECT_TRUE(model.movable(0));
  EXPECT_TRUE(model.movable(1));
  EXPECT_FALSE(model.movable(2));
  EXPECT_FALSE(model.movable(3));
  EXPECT_EQ(std::vector<std::int32_t>(model.movableNodes().begin(), model.movableNodes().end()),
            (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(model.fixedCorner(2).x, 20);
  // The net of one pin is left out.
  ASSERT_EQ(model.nets().size(), 2u);
  const auto first = model.pinsOf(model.nets()[0]);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].dx, 3);  // half of 4, plus 1
  EXPECT_EQ(first[0].dy, 1);
  EXPECT_EQ(first[1].dx, 1);
  EXPECT_EQ(model.netsOf(0).size(), 1u);  // a is twice on n1
  EXPECT_EQ(model.netsOf(1).size(), 2u);
  EXPECT_EQ(model.netsOf(3).size(), 0u);

  std::vector<Point> corners{{0, 0}, {10, 4}, {20, 0}, {5, 5}};
  // n1: pins at x 3, 11, 2 and y 1, 5, 1: 9 + 4; n2: x 11, 20.5, y 5, 0.5: 9.5 + 4.5.
  EXPECT_DOUBLE_EQ(wireLength(model, corners, false), 13 + 14);
}

TEST(PlacementModel, WeightsAndBlockages) {
  BookshelfDesign design = readText(kNodes, kNets, kPl);
  design.weights = {{"n2", 3}};
  design.hasWeights = true;
  design.rows = {{0, 2, 1, 1, 0, 30}, {2, 2, 1, 1, 0, 30}};
  const PlacementModel model(design);
  EXPECT_EQ(model.nets()[0].weight, 1);
  EXPECT_EQ(model.nets()[1].weight, 3);
  std::vector<Point> corners{{0, 0}, {10, 4}, {20, 0}, {5, 5}};
  EXPECT_DOUBLE_EQ(wireLength(model, corners, true), 13 + 3 * 14);
  // The pad blocks; the terminal_NI node does not.
  ASSERT_EQ(model.blockages().size(), 1u);
  EXPECT_EQ(model.blockages()[0].x, 20);
  EXPECT_EQ(model.coreHigh().x, 30);
  EXPECT_EQ(model.coreHigh().y, 4);
}

// On a real design the model's wire length is the evaluator's.
TEST(PlacementModel, WireLengthIsTheEvaluators) {
  std::string error;
  const auto files = filesFromAux(ORVALEN_EXAMPLES_DIR "/bbb/bbb.aux", error);
  ASSERT_TRUE(files) << error;
  const auto design = readBookshelf(*files, error);
  ASSERT_TRUE(design) << error;
  const PlacementModel model(*design);
  std::vector<Point> corners(model.nodeCount());
  for (std::size_t n = 0; n < corners.size(); ++n) {
    ASSERT_TRUE(design->positions[n]);
    corners[n] = {design->positions[n]->x, design->positions[n]->y};
  }
  const Evaluation evaluation = evaluatePlacement(*design, design->positions, PlacementNotes{});
  EXPECT_NEAR(wireLength(model, corners, false), evaluation.wireLength,
              1e-9 * evaluation.wireLength);
  ASSERT_TRUE(evaluation.weightedWireLength);
  EXPECT_NEAR(wireLength(model, corners, true), *evaluation.weightedWireLength,
              1e-9 * *evaluation.weightedWireLength);
}

}  // namespace
}  // namespace orvalen
