// The placement pipeline in the design's geometry: the kept wire length
// against a plain recomputation, the legalisation's displacement, and every
// placement made legal by the evaluator, never worse than its start, and the
// same for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "design/evaluation.h"
#include "design/place/detailed_placer.h"
#include "design/place/legalisation.h"
#include "design/place/place.h"
#include "design/place/placement_model.h"
#include "design/place/wire_objective.h"
#include "design/text_input.h"
#include "placement_designs.h"

namespace orvalen {
namespace {

using testing::PlacementDesignShape;

BookshelfDesign readDesign(const testing::PlacementDesignFiles& files) {
  BookshelfDesign design;
  std::string error;
  TextInput nodes("d.nodes", files.nodes), nets("d.nets", files.nets), pl("d.pl", files.pl),
      scl("d.scl", files.scl);
  EXPECT_TRUE(readNodes(nodes, design, error)) << error;
  EXPECT_TRUE(readNets(nets, design, error)) << error;
  PlacementNotes notes;
  EXPECT_TRUE(readPlacement(pl, design, design.positions, notes, error)) << error;
  design.hasPlacement = true;
  EXPECT_TRUE(readRows(scl, design, error)) << error;
  design.hasRows = true;
  return design;
}

BookshelfDesign generated(const PlacementDesignShape& shape) {
  return readDesign(testing::placementDesign(shape, "d"));
}

Evaluation evaluated(const BookshelfDesign& design, const std::vector<Point>& corners) {
  std::vector<std::optional<BookshelfDesign::Position>> placement(design.nodes.size());
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    if (design.isFixed(n)) {
      placement[n] = design.positions[n];
    } else {
      placement[n] = BookshelfDesign::Position{corners[n].x, corners[n].y, "", "", "N", ""};
    }
  }
  return evaluatePlacement(design, placement, PlacementNotes{});
}

// The designs every placement test runs on: sub-rows, blocks in the core,
// decimal coordinates, rows nearly full.
struct Case {
  const char* name;
  PlacementDesignShape shape;
};
std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"plain", {}});
  PlacementDesignShape s;
  s.subRows = 3;
  s.seed = 2;
  all.push_back({"sub-rows", s});
  s = {};
  s.blocks = 4;
  s.seed = 3;
  s.rows = 8;
  s.bigNets = 3;
  all.push_back({"blocks", s});
  s = {};
  s.siteSpacing = 0.1;
  s.x0 = 10.3;
  s.y0 = 2.7;
  s.rowHeight = 1.6;
  s.blocks = 2;
  s.subRows = 2;
  s.seed = 4;
  all.push_back({"decimal", s});
  s = {};
  s.fill = 0.97;
  s.maxSites = 3;
  s.blocks = 3;
  s.seed = 5;
  all.push_back({"near-full", s});
  return all;
}

TEST(WireObjective, KeepsTheTotalOfAPlainRecomputationOverRandomMoves) {
  for (const bool weighted : {false, true}) {
    PlacementDesignShape shape;
    shape.blocks = 2;
    shape.siteSpacing = 0.1;
    shape.x0 = 3.3;
    // Big nets take the short way when their moved pins stood inside.
    shape.bigNets = 6;
    const BookshelfDesign design = generated(shape);
    const PlacementModel model(design);
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> ux(model.coreLow().x, model.coreHigh().x),
        uy(model.coreLow().y, model.coreHigh().y);
    std::vector<Point> corners = model.startingCorners({0, 0});
    for (const std::int32_t node : model.movableNodes()) {
      corners[static_cast<std::size_t>(node)] = {ux(random), uy(random)};
    }
    WireObjective objective(model, corners, weighted);
    const auto close = [](double a, double b) {
      return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
    };
    ASSERT_TRUE(close(objective.total(), wireLength(model, corners, weighted)));
    const auto movable = model.movableNodes();
    for (int m = 0; m < 3000; ++m) {
      std::vector<NodeMove> moves;
      const int count = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < count; ++i) {
        const std::int32_t node = movable[random() % movable.size()];
        bool again = false;
        for (const NodeMove& move : moves) {
          again = again || move.node == node;
        }
        if (!again) {
          moves.push_back({node, {ux(random), uy(random)}});
        }
      }
      std::vector<Point> after = corners;
      for (const NodeMove& move : moves) {
        after[static_cast<std::size_t>(move.node)] = move.to;
      }
      const double delta = objective.trial(moves);
      const double expected =
          wireLength(model, after, weighted) - wireLength(model, corners, weighted);
      ASSERT_TRUE(close(delta, expected)) << "move " << m << ": " << delta << " vs " << expected;
      if (random() % 2 == 0) {
        objective.commit();
        corners = after;
      } else {
        objective.drop();
      }
      ASSERT_EQ(objective.corners().size(), corners.size());
      for (std::size_t n = 0; n < corners.size(); ++n) {
        ASSERT_EQ(objective.corners()[n].x, corners[n].x) << n;
        ASSERT_EQ(objective.corners()[n].y, corners[n].y) << n;
      }
    }
    EXPECT_TRUE(close(objective.total(), wireLength(model, corners, weighted)))
        << objective.total() << " vs " << wireLength(model, corners, weighted);
  }
}

// The wire length worked out plainly from the design: each pin at its
// node's centre plus its offset, negated in y where the node's row mirrors y
// and in x where the row or the node's own choice mirrors x (each movable
// node in the first row, bottom up, that holds its corner within half a
// unit; the rows are given bottom up).
double turnedWireLength(const BookshelfDesign& design, const RowTurning& turning,
                        const std::vector<Point>& corners,
                        const std::vector<std::uint8_t>& mirroredX) {
  double total = 0;
  for (const BookshelfDesign::Net& net : design.nets) {
    if (net.pins.size() < 2) {
      continue;
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double l = kInf, r = -kInf, b = kInf, t = -kInf;
    for (const BookshelfDesign::Pin& pin : net.pins) {
      const auto n = static_cast<std::size_t>(pin.node);
      const BookshelfDesign::Node& node = design.nodes[n];
      bool flipX = false, flipY = false;
      if (!design.isFixed(n)) {
        for (std::size_t k = 0; k < design.rows.size(); ++k) {
          const BookshelfDesign::Row& row = design.rows[k];
          if (std::fabs(row.y - corners[n].y) <= 0.5 && corners[n].x >= row.x0 - 0.5 &&
              corners[n].x <= row.x0 + static_cast<double>(row.sites) * row.siteSpacing + 0.5) {
            flipX = (turning.rowMirrors[k] & 1) != 0;
            flipY = (turning.rowMirrors[k] & 2) != 0;
            break;
          }
        }
        flipX = flipX != (mirroredX[n] != 0);
      }
      const double x = corners[n].x + node.width / 2 + (flipX ? -pin.dx : pin.dx);
      const double y = corners[n].y + node.height / 2 + (flipY ? -pin.dy : pin.dy);
      l = std::min(l, x);
      r = std::max(r, x);
      b = std::min(b, y);
      t = std::max(t, y);
    }
    total += (r - l) + (t - b);
  }
  return total;
}

void turnedObjectiveAgreesWithItsTwin(double rowHeight);

TEST(WireObjective, TurnsEachCellAsItsRowAndItsMirrorSayExactly) {
  // Rows a unit apart are searched for, rows further apart found by a
  // division.
  for (const double rowHeight : {1.0, 2.5}) {
    SCOPED_TRACE(rowHeight);
    turnedObjectiveAgreesWithItsTwin(rowHeight);
  }
}

void turnedObjectiveAgreesWithItsTwin(double rowHeight) {
  PlacementDesignShape shape;
  shape.blocks = 2;
  shape.siteSpacing = 0.1;
  shape.x0 = 3.3;
  shape.bigNets = 6;
  shape.rowHeight = rowHeight;
  const BookshelfDesign design = generated(shape);
  std::mt19937_64 random(17);
  // Rows of all four mirrors; about half the cells free to mirror in x.
  RowTurning turning;
  for (std::size_t r = 0; r < design.rows.size(); ++r) {
    turning.rowMirrors.push_back(static_cast<std::uint8_t>(r % 4));
  }
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    turning.mayMirrorX.push_back(static_cast<std::uint8_t>(random() % 2));
  }
  const PlacementModel model(design, &turning);
  ASSERT_TRUE(model.turnsCells());
  const auto& rows = design.rows;
  std::uniform_real_distribution<double> ux(model.coreLow().x, model.coreHigh().x),
      uy(model.coreLow().y, model.coreHigh().y);
  // Mostly on a row's sites, where the row turns the cell; now and then
  // between rows, where nothing does.
  const auto somewhere = [&]() -> Point {
    if (random() % 5 == 0) {
      return {ux(random), uy(random) + 0.37};
    }
    const BookshelfDesign::Row& row = rows[random() % rows.size()];
    const auto site = static_cast<double>(random() % static_cast<std::uint64_t>(row.sites));
    return {row.x0 + site * row.siteSpacing, row.y};
  };
  std::vector<Point> corners = model.startingCorners({0, 0});
  std::vector<std::uint8_t> mirrored(corners.size(), 0);
  for (const std::int32_t node : model.movableNodes()) {
    const auto n = static_cast<std::size_t>(node);
    corners[n] = somewhere();
    mirrored[n] = turning.mayMirrorX[n] != 0 && random() % 2 == 0 ? 1 : 0;
  }
  WireObjective objective(model, corners, false, mirrored);
  const auto close = [](double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
  };
  ASSERT_TRUE(close(objective.total(), turnedWireLength(design, turning, corners, mirrored)));
  ASSERT_TRUE(close(wireLength(model, corners, false, mirrored),
                    turnedWireLength(design, turning, corners, mirrored)));
  const auto movable = model.movableNodes();
  for (int m = 0; m < 3000; ++m) {
    std::vector<NodeMove> moves;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
      const std::int32_t node = movable[random() % movable.size()];
      bool again = false;
      for (const NodeMove& move : moves) {
        again = again || move.node == node;
      }
      if (again) {
        continue;
      }
      // Some only mirror, in place.
      const auto n = static_cast<std::size_t>(node);
      const Point to = random() % 3 == 0 ? corners[n] : somewhere();
      moves.push_back({node, to, static_cast<std::int8_t>(static_cast<int>(random() % 3) - 1)});
    }
    std::vector<Point> after = corners;
    std::vector<std::uint8_t> mirroredAfter = mirrored;
    for (const NodeMove& move : moves) {
      const auto n = static_cast<std::size_t>(move.node);
      after[n] = move.to;
      if (move.mirrorX >= 0 && turning.mayMirrorX[n] != 0) {
        mirroredAfter[n] = static_cast<std::uint8_t>(move.mirrorX);
      }
    }
    const double delta = objective.trial(moves);
    const double expected = turnedWireLength(design, turning, after, mirroredAfter) -
                            turnedWireLength(design, turning, corners, mirrored);
    ASSERT_TRUE(close(delta, expected)) << "move " << m << ": " << delta << " vs " << expected;
    if (random() % 2 == 0) {
      objective.commit();
      corners = after;
      mirrored = mirroredAfter;
    } else {
      objective.drop();
    }
    ASSERT_EQ(objective.mirroredX(), mirrored) << "move " << m;
  }
  EXPECT_TRUE(close(objective.total(), turnedWireLength(design, turning, corners, mirrored)));
}

// One row of 10 sites 2 apart and 10 high: a (2 wide) asked for 4 4 lands
// at 4 0, 0.4 rows away; b asked for 12.5 0 lands at 12 0, a quarter site.
TEST(Legalisation, MeasuresHowFarTheCellsMovedInSitesAndRows) {
  BookshelfDesign design;
  design.nodes = {{"a", 2, 10, false, false}, {"b", 2, 10, false, false}};
  design.nets = {{"n", {{0, 0, 0}, {1, 0, 0}}}};
  design.rows = {{0, 10, 2, 2, 0, 10}};
  design.hasRows = true;
  const PlacementModel model(design);
  const std::vector<Point> asked{{4, 4}, {12.5, 0}};
  const LegalCorners legal = legaliseCorners(model, asked);
  ASSERT_FALSE(legal.noRoomFor);
  EXPECT_EQ(legal.corners[0].x, 4);
  EXPECT_EQ(legal.corners[0].y, 0);
  EXPECT_EQ(legal.corners[1].x, 12);
  EXPECT_DOUBLE_EQ(legal.displacement.meanSites, 0.125);
  EXPECT_DOUBLE_EQ(legal.displacement.largestSites, 0.25);
  EXPECT_DOUBLE_EQ(legal.displacement.meanRows, 0.2);
  EXPECT_DOUBLE_EQ(legal.displacement.largestRows, 0.4);
  EXPECT_EQ(legal.spots[1].site, 6);
}

TEST(Legalisation, TellsOfACellTheRowsHaveNoRoomFor) {
  BookshelfDesign design;
  design.nodes = {{"a", 4, 10, false, false}, {"wide", 30, 10, false, false}};
  design.rows = {{0, 10, 1, 1, 0, 20}};
  design.hasRows = true;
  const PlacementModel model(design);
  const LegalCorners legal = legaliseCorners(model, std::vector<Point>{{0, 0}, {0, 0}});
  ASSERT_TRUE(legal.noRoomFor);
  EXPECT_EQ(*legal.noRoomFor, 1);
}

TEST(Place, EveryPlacementIsLegalAndNoLongerThanItsLegalisedStart) {
  for (const Case& c : cases()) {
    for (const PlaceEffort effort : {PlaceEffort::kLow, PlaceEffort::kHigh}) {
      SCOPED_TRACE(c.name);
      const BookshelfDesign design = generated(c.shape);
      PlaceOptions options;
      options.effort = effort;
      options.seed = 11;
      options.annealScale = 0.1;
      const PlaceResult placed = place(design, options, Deadline());
      ASSERT_FALSE(placed.corners.empty()) << placed.error;
      const Evaluation evaluation = evaluated(design, placed.corners);
      EXPECT_TRUE(evaluation.legal())
          << "overlapping " << evaluation.overlapping.count << " off site "
          << evaluation.offSite.count << " outside " << evaluation.outsideRow.count
          << " over fixed " << evaluation.overFixed.count << " off row " << evaluation.offRow.count;
      ASSERT_EQ(placed.steps.size(), 3u);
      EXPECT_LE(placed.steps[2].wireLength, placed.steps[1].wireLength);
      // The steps' figure is the evaluator's.
      EXPECT_NEAR(placed.steps[2].wireLength, evaluation.wireLength, 1e-9 * evaluation.wireLength);
      EXPECT_FALSE(placed.deadlineReached);
    }
  }
}

TEST(Place, TheDetailedPlacementShortensTheLegalisedStart) {
  const BookshelfDesign design = generated(cases()[2].shape);
  PlaceOptions options;
  options.annealScale = 0.1;
  const PlaceResult placed = place(design, options, Deadline());
  ASSERT_EQ(placed.steps.size(), 3u);
  EXPECT_LT(placed.steps[2].wireLength, 0.95 * placed.steps[1].wireLength);
}

TEST(Place, ADeadlineAlreadyDueKeepsTheLegalisedStart) {
  const BookshelfDesign design = generated(cases()[1].shape);
  const Deadline due([] { return 5.0; }, 0);
  PlaceOptions options;
  options.effort = PlaceEffort::kHigh;
  const PlaceResult placed = place(design, options, due);
  ASSERT_EQ(placed.steps.size(), 3u);
  EXPECT_TRUE(placed.deadlineReached);
  EXPECT_EQ(placed.steps[2].wireLength, placed.steps[1].wireLength);
  EXPECT_TRUE(evaluated(design, placed.corners).legal());
}

TEST(Place, TheSameSeedAndJobsGiveTheSamePlacement) {
  const BookshelfDesign design = generated(cases()[3].shape);
  for (const int jobs : {1, 4}) {
    PlaceOptions options;
    options.seed = 77;
    options.jobs = jobs;
    options.annealScale = 0.1;
    const PlaceResult first = place(design, options, Deadline());
    const PlaceResult second = place(design, options, Deadline());
    ASSERT_EQ(first.corners.size(), second.corners.size());
    for (std::size_t n = 0; n < first.corners.size(); ++n) {
      ASSERT_EQ(first.corners[n].x, second.corners[n].x) << jobs << " jobs, node " << n;
      ASSERT_EQ(first.corners[n].y, second.corners[n].y) << jobs << " jobs, node " << n;
    }
    EXPECT_EQ(first.start, second.start);
  }
  // The first of four starts is the one start of one job: four are never longer.
  PlaceOptions one, four;
  one.seed = four.seed = 77;
  one.annealScale = four.annealScale = 0.1;
  four.jobs = 4;
  EXPECT_LE(place(design, four, Deadline()).steps.back().wireLength,
            place(design, one, Deadline()).steps.back().wireLength);
}

// The movable nodes scattered over the core by a generator of `seed`, then
// made legal.
LegalCorners scatteredStart(const PlacementModel& model, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> ux(model.coreLow().x, model.coreHigh().x),
      uy(model.coreLow().y, model.coreHigh().y);
  std::vector<Point> scattered = model.startingCorners({0, 0});
  for (const std::int32_t node : model.movableNodes()) {
    scattered[static_cast<std::size_t>(node)] = {ux(random), uy(random)};
  }
  return legaliseCorners(model, scattered);
}

// The annealing may climb, but what it hands back is the best it saw: never
// longer than its start, and legal, whether it starts from a scattered
// placement legalised or from the passes' local optimum.
TEST(DetailedPlacement, TheAnnealingNeverEndsLongerThanItsStartAndStaysLegal) {
  for (const Case& c : cases()) {
    for (const int passes : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", passes " + std::to_string(passes));
      const BookshelfDesign design = generated(c.shape);
      const PlacementModel model(design);
      LegalCorners legal = scatteredStart(model, 3);
      ASSERT_FALSE(legal.noRoomFor);
      DetailedOptions options;
      options.passes = passes;
      options.annealMovesPerCell = 30;
      const double start = wireLength(model, legal.corners, false);
      const DetailedResult result =
          detailedPlace(model, legal.spots, legal.corners, options, Deadline());
      EXPECT_NEAR(result.before, start, 1e-9 * start);
      EXPECT_LE(result.after, start + 1e-9 * start);
      EXPECT_NEAR(result.after, wireLength(model, result.corners, false), 1e-9 * start);
      EXPECT_TRUE(evaluated(design, result.corners).legal());
    }
  }
}

// From a scattered placement made legal, with no greedy pass before it, the
// annealing alone must shorten the wires by much: climbing moves that are
// never taken, or a temperature too cold to leave the start, save little.
TEST(DetailedPlacement, TheAnnealingShortensAScatteredStartByMuch) {
  for (const Case& c : {cases()[0], cases()[2], cases()[4]}) {
    SCOPED_TRACE(c.name);
    const BookshelfDesign design = generated(c.shape);
    const PlacementModel model(design);
    LegalCorners legal = scatteredStart(model, 5);
    ASSERT_FALSE(legal.noRoomFor);
    DetailedOptions options;
    options.passes = 0;
    options.annealMovesPerCell = 300;
    options.annealStartAcceptance = 0.3;
    const double start = wireLength(model, legal.corners, false);
    const DetailedResult result =
        detailedPlace(model, legal.spots, legal.corners, options, Deadline());
    EXPECT_LT(result.after, 0.7 * start);
    EXPECT_NEAR(result.after, wireLength(model, result.corners, false), 1e-9 * start);
    EXPECT_TRUE(evaluated(design, result.corners).legal());
  }
}

// Moves aimed at the box where a cell's nets are shortest find in a short,
// cold annealing more than moves anywhere in a window: from a scattered
// start, at 20 moves a cell, they end shorter.
TEST(DetailedPlacement, MovesAimedAtTheNetsBestBoxBeatWindowMovesInAShortAnnealing) {
  for (const Case& c : {cases()[0], cases()[1], cases()[3]}) {
    SCOPED_TRACE(c.name);
    const BookshelfDesign design = generated(c.shape);
    const PlacementModel model(design);
    LegalCorners legal = scatteredStart(model, 8);
    ASSERT_FALSE(legal.noRoomFor);
    double ended[2] = {0, 0};
    for (const int aimed : {0, 1}) {
      DetailedOptions options;
      options.passes = 0;
      options.annealMovesPerCell = 20;
      options.annealStartAcceptance = 0.01;
      options.annealWindowCells = 2;
      options.annealTowardsOptimal = aimed;
      const DetailedResult result =
          detailedPlace(model, legal.spots, legal.corners, options, Deadline());
      EXPECT_TRUE(evaluated(design, result.corners).legal());
      ended[aimed] = result.after;
    }
    EXPECT_LT(ended[1], 0.95 * ended[0]) << ended[1] << " " << ended[0];
  }
}

// Starts differ by more than their seeds' jitter: their annealings part ways,
// so four starts end at more than one wire length, and the kept one is the
// shortest of them.
TEST(Place, StartsEndApartAndTheShortestIsKept) {
  const BookshelfDesign design = generated(cases()[0].shape);
  const PlacementModel model(design);
  PlaceOptions options;
  options.seed = 5;
  options.annealScale = 0.2;
  std::vector<double> lengths;
  for (int start = 0; start < 4; ++start) {
    const PlaceResult one = placeStart(model, options, start, Deadline());
    ASSERT_FALSE(one.corners.empty());
    lengths.push_back(one.steps.back().wireLength);
  }
  std::vector<double> distinct = lengths;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_GE(distinct.size(), 2u);
  options.jobs = 4;
  const PlaceResult kept = place(design, options, Deadline());
  EXPECT_EQ(kept.steps.back().wireLength, distinct.front());
}

// A clock that runs out during the coarse placement (each reading a second
// later): its rounds stop, the rows still get a legal placement, and the run
// says the time ran out.
TEST(Place, ADeadlineDueDuringTheCoarsePlacementStillGivesALegalPlacement) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const BookshelfDesign design = generated(c.shape);
    double readings = 0;
    const Deadline deadline([&readings] { return readings++; }, 6);
    const PlaceResult placed = place(design, PlaceOptions{}, deadline);
    ASSERT_FALSE(placed.corners.empty()) << placed.error;
    EXPECT_TRUE(placed.deadlineReached);
    EXPECT_TRUE(evaluated(design, placed.corners).legal());
    ASSERT_EQ(placed.steps.size(), 3u);
    EXPECT_LE(placed.steps[2].wireLength, placed.steps[1].wireLength);
  }
}

TEST(Place, RefusesADesignWithoutRows) {
  BookshelfDesign design;
  design.nodes = {{"a", 4, 10, false, false}};
  const PlaceResult placed = place(design, PlaceOptions{}, Deadline());
  EXPECT_TRUE(placed.corners.empty());
  EXPECT_NE(placed.error.find("no rows"), std::string::npos) << placed.error;
}

}  // namespace
}  // namespace orvalen
