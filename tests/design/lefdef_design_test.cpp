#include "design/lefdef_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "design/evaluation.h"
#include "design/place/place.h"
#include "lefdef_fixtures.h"

namespace orvalen {
namespace {

LefLibrary cells() {
  std::istringstream in(testing::cellsLef());
  return readLef(in, "cells.lef");
}

DefDesign floorplan(const std::string& text = testing::floorplanDef()) {
  std::istringstream in(text);
  return readDef(in, "small.def");
}

LefDefDesign converted(const std::string& text = testing::floorplanDef()) {
  return convertDef(floorplan(text), cells(), "small.def");
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(LefDefConversion, SizesAndRowsInDatabaseUnits) {
  const LefDefDesign design = converted();
  EXPECT_EQ(design.unitsPerMicron, 1000);  // the DEF's, over the LEF's 2000
  const BookshelfDesign& d = design.design;
  ASSERT_EQ(d.nodes.size(), 8u);  // six components, then two pins
  EXPECT_EQ(d.nodes[0].name, "i1");
  EXPECT_DOUBLE_EQ(d.nodes[0].width, 1600);
  EXPECT_DOUBLE_EQ(d.nodes[0].height, 10000);
  EXPECT_DOUBLE_EQ(d.nodes[2].width, 2400);
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_DOUBLE_EQ(d.rows[1].y, 10000);
  EXPECT_DOUBLE_EQ(d.rows[1].height, 10000);
  EXPECT_DOUBLE_EQ(d.rows[1].siteWidth, 800);
  EXPECT_DOUBLE_EQ(d.rows[1].siteSpacing, 800);
  EXPECT_EQ(d.rows[1].sites, 20);
  EXPECT_EQ(design.rowOrientations, (std::vector<std::string>{"N", "FS"}));

  // Without UNITS in the DEF the LEF's count: 2000 per micron.
  const LefDefDesign lefUnits =
      converted(replaced(testing::floorplanDef(), "UNITS DISTANCE MICRONS 1000 ;", ""));
  EXPECT_DOUBLE_EQ(lefUnits.design.nodes[0].width, 3200);
  EXPECT_DOUBLE_EQ(lefUnits.design.rows[0].siteWidth, 1600);

  // DO 3 BY 2 STEP 800 10000: two rows of three sites.
  const LefDefDesign stacked = converted(
      replaced(testing::floorplanDef(), "ROW ROW_1 core 0 10000 FS DO 20 BY 1 STEP 800 0 ;",
               "ROW ROW_1 core 800 20000 FS DO 3 BY 2 STEP 800 10000 ;"));
  ASSERT_EQ(stacked.design.rows.size(), 3u);
  EXPECT_DOUBLE_EQ(stacked.design.rows[1].x0, 800);
  EXPECT_DOUBLE_EQ(stacked.design.rows[1].y, 20000);
  EXPECT_DOUBLE_EQ(stacked.design.rows[2].y, 30000);
  EXPECT_EQ(stacked.design.rows[2].sites, 3);
  EXPECT_EQ(stacked.rowOrientations[2], "FS");
}

// Pin A of INV lies at (400, 3700) of a 1600 x 10000 cell: (-400, -1300)
// from its centre, turned as the component is.
TEST(LefDefConversion, PinOffsetsTurnWithTheComponent) {
  struct Case {
    const char* orientation;
    double dx, dy;
    double width, height;
  };
  const Case cases[] = {
      {"N", -400, -1300, 1600, 10000},  {"S", 400, 1300, 1600, 10000},
      {"FN", 400, -1300, 1600, 10000},  {"FS", -400, 1300, 1600, 10000},
      {"W", 1300, -400, 10000, 1600},   {"E", -1300, 400, 10000, 1600},
      {"FW", -1300, -400, 10000, 1600}, {"FE", 1300, 400, 10000, 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    const LefDefDesign design =
        converted(replaced(testing::floorplanDef(), "- i1 INV + UNPLACED ;",
                           std::string("- i1 INV + PLACED ( 0 0 ) ") + c.orientation + " ;"));
    const BookshelfDesign::Net& a = design.design.nets[0];
    ASSERT_EQ(a.pins.size(), 3u);
    EXPECT_EQ(a.pins[1].node, 0);
    EXPECT_DOUBLE_EQ(a.pins[1].dx, c.dx);
    EXPECT_DOUBLE_EQ(a.pins[1].dy, c.dy);
    EXPECT_DOUBLE_EQ(design.design.nodes[0].width, c.width);
    EXPECT_DOUBLE_EQ(design.design.nodes[0].height, c.height);
    ASSERT_TRUE(design.design.positions[0]);
    EXPECT_EQ(design.design.positions[0]->orientation, c.orientation);
    EXPECT_FALSE(design.design.isFixed(0));
  }
  // Unplaced, a component counts as N; NAND's A is (-800, 0) from its centre.
  const LefDefDesign design = converted();
  EXPECT_DOUBLE_EQ(design.design.nets[0].pins[1].dx, -400);
  EXPECT_DOUBLE_EQ(design.design.nets[0].pins[2].dx, -800);
  EXPECT_DOUBLE_EQ(design.design.nets[0].pins[2].dy, 0);
}

TEST(LefDefConversion, PinsAreFixedTerminalsAndSupplyNetsAreLeftOut) {
  const LefDefDesign design = converted();
  const BookshelfDesign& d = design.design;
  // The pin "in": its rectangle's centre (0, 150) above its point; "out"
  // turned S, so (0, -150).
  EXPECT_EQ(d.nodes[6].name, "in");
  EXPECT_TRUE(d.nodes[6].terminal);
  EXPECT_TRUE(d.nodes[6].overlappable);
  EXPECT_DOUBLE_EQ(d.nodes[6].width, 0);
  ASSERT_TRUE(d.positions[6]);
  EXPECT_DOUBLE_EQ(d.positions[6]->x, 400);
  EXPECT_DOUBLE_EQ(d.positions[6]->y, 0);
  EXPECT_DOUBLE_EQ(d.nets[0].pins[0].dy, 150);
  EXPECT_DOUBLE_EQ(d.nets[4].pins[3].dy, -150);
  EXPECT_DOUBLE_EQ(d.positions[7]->x, 15600);
  // The fixed inverter in its FS row: fixed, its pins flipped in y.
  EXPECT_TRUE(d.isFixed(5));
  EXPECT_EQ(d.positions[5]->fixed, "/FIXED");
  EXPECT_DOUBLE_EQ(d.nets[2].pins[2].dy, 1300);
  for (std::size_t n = 0; n < 5; ++n) {
    EXPECT_FALSE(d.isFixed(n)) << n;
    EXPECT_FALSE(d.positions[n]);
  }
  // Five nets: the power net is left out, with a note.
  ASSERT_EQ(d.nets.size(), 5u);
  EXPECT_EQ(d.nets[4].name, "z");
  EXPECT_EQ(d.notes,
            (std::vector<std::string>{"nets of USE POWER or GROUND, left out of the wire length: 1 "
                                      "(the first: vdd)"}));
}

TEST(LefDefConversion, FaultsNameTheDesign) {
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  const Case cases[] = {
      {"- n2 NAND", "- n2 NOR",
       "small.def: the component 'n2' is of the macro 'NOR', which the LEF does not give"},
      {"ROW_1 core", "ROW_1 wide",
       "small.def: the row 'ROW_1' is of the site 'wide', which the LEF does not give"},
      {"( n2 A )", "( n9 A )",
       "small.def: the net 'c' names the component 'n9', which the COMPONENTS do not hold"},
      {"( n2 A )", "( n2 C )",
       "small.def: the net 'c' names the pin 'C' of 'n2', which its macro 'NAND' does not have"},
      {"( PIN out )", "( PIN off )",
       "small.def: the net 'z' names the pin 'off', which the PINS do not hold"},
      {"- out + NET", "- i1 + NET", "small.def: the pin 'i1' has the name of a component"},
      {"ROW_1 core 0 10000 FS DO 20 BY 1", "ROW_1 core 0 10000 FS DO 20 BY 1048576",
       "small.def: the row 'ROW_1' stacks 1048576 rows, beyond the 1048576 a design may have"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      converted(replaced(testing::floorplanDef(), c.from, c.to));
      ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  std::istringstream noUnits("DESIGN d ;\nEND DESIGN\n");
  LefLibrary library = cells();
  library.databaseUnitsPerMicron = 0;
  try {
    convertDef(readDef(noUnits, "d.def"), library, "d.def");
    ADD_FAILURE() << "no error";
  } catch (const FormatError& error) {
    EXPECT_EQ(std::string(error.what()),
              "d.def: no UNITS DISTANCE MICRONS, and the LEF gives none either");
  }
}

TEST(LefDefConversion, PlacedCellsTakeTheirRowsOrientation) {
  const LefDefDesign design = converted();
  std::vector<Point> corners(design.design.nodes.size());
  corners[0] = {800, 0};           // N row
  corners[1] = {2400, 10000};      // FS row
  corners[2] = {4000.0000001, 0};  // rounded to whole units
  corners[3] = {0, 10000};
  corners[4] = {6400, 0};
  corners[5] = {0, 0};  // fixed: not moved
  corners[6] = {5, 5};  // a pin: not moved
  const DefDesign placed = placedDef(design, corners);
  struct Expected {
    DefDesign::Status status;
    std::int64_t x, y;
    const char* orientation;
  };
  const Expected expected[] = {
      {DefDesign::Status::Placed, 800, 0, "N"},  {DefDesign::Status::Placed, 2400, 10000, "FS"},
      {DefDesign::Status::Placed, 4000, 0, "N"}, {DefDesign::Status::Placed, 0, 10000, "FS"},
      {DefDesign::Status::Placed, 6400, 0, "N"}, {DefDesign::Status::Fixed, 8000, 10000, "FS"},
  };
  ASSERT_EQ(placed.components.size(), 6u);
  for (std::size_t c = 0; c < 6; ++c) {
    SCOPED_TRACE(placed.components[c].name);
    EXPECT_EQ(placed.components[c].status, expected[c].status);
    EXPECT_EQ(placed.components[c].x, expected[c].x);
    EXPECT_EQ(placed.components[c].y, expected[c].y);
    EXPECT_EQ(placed.components[c].orientation, expected[c].orientation);
  }
  // All else as it was.
  DefDesign unchanged = placed;
  unchanged.components = design.def.components;
  EXPECT_EQ(unchanged, design.def);
}

TEST(LefDefConversion, RowsTurnTheCellsAndSymmetryYLetsThemMirrorInX) {
  // SYMMETRY Y lets a cell be mirrored about the y axis (N to FN, FS to S);
  // X alone lets it only flip in y, as the flipped rows already do.
  struct Case {
    const char* symmetry;
    bool mayMirror;
  };
  for (const Case& c : {Case{"SYMMETRY X Y ;", true}, Case{"SYMMETRY X ;", false},
                        Case{"SYMMETRY Y ;", true}, Case{"", false}}) {
    SCOPED_TRACE(c.symmetry);
    // Only the inverter's symmetry changes; the NAND keeps X Y.
    const std::string lef = replaced(testing::cellsLef(), "SIZE 1.6 BY 10 ; SYMMETRY X Y ;",
                                     std::string("SIZE 1.6 BY 10 ; ") + c.symmetry);
    std::istringstream in(lef);
    const LefDefDesign design = convertDef(floorplan(), readLef(in, "cells.lef"), "small.def");
    const RowTurning turning = rowTurning(design);
    EXPECT_EQ(turning.rowMirrors, (std::vector<std::uint8_t>{0, kMirrorY}));
    // i1 i2 n1 n2 i3, the fixed f1, the two pins.
    const std::uint8_t inv = c.mayMirror ? 1 : 0;
    EXPECT_EQ(turning.mayMirrorX, (std::vector<std::uint8_t>{inv, inv, 1, 1, inv, 0, 0, 0}));
  }

  // Written mirrored as told: FN in the N row, S in the flipped one.
  const LefDefDesign design = converted();
  std::vector<Point> corners(design.design.nodes.size());
  corners[0] = {0, 0};
  corners[1] = {1600, 10000};
  corners[2] = {3200, 0};
  corners[3] = {4800, 10000};
  corners[4] = {8000, 0};
  const std::vector<std::uint8_t> mirrored{1, 1, 0, 0, 1, 1, 0, 0};
  const DefDesign placed = placedDef(design, corners, mirrored);
  const char* const expected[] = {"FN", "S", "N", "FS", "FN", "FS"};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(placed.components[k].orientation, expected[k]) << placed.components[k].name;
  }
}

PlaceOptions turnedPlacing(const LefDefDesign& design, std::uint64_t seed) {
  PlaceOptions options;
  options.seed = seed;
  options.annealScale = 0.05;
  options.turning = rowTurning(design);
  return options;
}

// The written DEF read back as evaluate reads it.
double writtenWireLength(const LefDefDesign& design, const PlaceResult& placed) {
  const DefDesign def = placedDef(design, placed.corners, placed.mirroredX);
  std::ostringstream text;
  writeDef(text, def);
  std::istringstream in(text.str());
  const LefDefDesign again = convertDef(readDef(in, "placed.def"), design.lef, "placed.def");
  return evaluatePlacement(again.design, again.design.positions, PlacementNotes{}).wireLength;
}

TEST(LefDefPlacement, TheWrittenDefMeasuresWhatThePlacerReportsAndTurnsAsItsRows) {
  // From the floorplan, and from a placement whose cells stand turned as the
  // next may not turn them: their pins' offsets are the turned ones.
  const std::string turnedStart =
      replaced(replaced(replaced(testing::floorplanDef(), "- i1 INV + UNPLACED",
                                 "- i1 INV + PLACED ( 0 10000 ) FS"),
                        "- n1 NAND + UNPLACED", "- n1 NAND + PLACED ( 1600 0 ) FN"),
               "- i3 INV + UNPLACED", "- i3 INV + PLACED ( 4000 10000 ) S");
  for (const auto& [text, seed] :
       {std::pair{testing::floorplanDef(), 1u}, std::pair{testing::floorplanDef(), 2u},
        std::pair{turnedStart, 1u}, std::pair{turnedStart, 3u}}) {
    SCOPED_TRACE(seed);
    const LefDefDesign design = converted(text);
    const RowTurning turning = rowTurning(design);
    const PlaceResult placed = place(design.design, turnedPlacing(design, seed), Deadline());
    ASSERT_FALSE(placed.corners.empty()) << placed.error;
    EXPECT_EQ(writtenWireLength(design, placed), placed.steps.back().wireLength);
    const DefDesign def = placedDef(design, placed.corners, placed.mirroredX);
    for (std::size_t c = 0; c < 5; ++c) {
      const std::string& orientation = def.components[c].orientation;
      const bool flippedRow = def.components[c].y == 10000;
      EXPECT_TRUE(flippedRow ? orientation == "FS" || orientation == "S"
                             : orientation == "N" || orientation == "FN")
          << def.components[c].name << " " << orientation;
      if (orientation == "FN" || orientation == "S") {
        EXPECT_NE(turning.mayMirrorX[c], 0);
      }
    }
  }
}

TEST(LefDefPlacement, ACellBetweenItsNetsIsMirroredWhereItsSymmetryAllows) {
  // The inverter drives the pin on the left from Y (0.4 right of its
  // centre) and is driven from the right through A (0.4 left of it):
  // mirrored in x each net is 0.8 shorter, wherever it stands.
  struct Case {
    const char* row;
    const char* symmetry;
    const char* orientation;
  };
  for (const Case& c : {Case{"N", "SYMMETRY X Y ;", "FN"}, Case{"N", "SYMMETRY X ;", "N"},
                        Case{"FS", "SYMMETRY X Y ;", "S"}, Case{"FS", "SYMMETRY X ;", "FS"}}) {
    SCOPED_TRACE(std::string(c.row) + " " + c.symmetry);
    const std::string def =
        std::string(
            "VERSION 5.8 ;\nDESIGN one ;\nUNITS DISTANCE MICRONS 1000 ;\n"
            "DIEAREA ( 0 0 ) ( 16000 10000 ) ;\nROW ROW_0 core 0 0 ") +
        c.row +
        " DO 20 BY 1 STEP 800 0 ;\nCOMPONENTS 1 ;\n- i1 INV + UNPLACED ;\nEND COMPONENTS\n"
        "PINS 2 ;\n"
        "- in + NET a + DIRECTION INPUT + LAYER metal2 ( -150 0 ) ( 150 300 ) + FIXED ( 0 5000 ) N "
        ";\n"
        "- out + NET z + DIRECTION OUTPUT + LAYER metal2 ( -150 0 ) ( 150 300 ) + FIXED ( 16000 "
        "5000 ) N ;\n"
        "END PINS\nNETS 2 ;\n- a ( PIN in ) ( i1 Y ) ;\n- z ( i1 A ) ( PIN out ) ;\nEND NETS\n"
        "END DESIGN\n";
    const std::string lef = replaced(testing::cellsLef(), "SIZE 1.6 BY 10 ; SYMMETRY X Y ;",
                                     std::string("SIZE 1.6 BY 10 ; ") + c.symmetry);
    std::istringstream lefIn(lef), defIn(def);
    const LefDefDesign design =
        convertDef(readDef(defIn, "one.def"), readLef(lefIn, "cells.lef"), "one.def");
    const PlaceResult placed = place(design.design, turnedPlacing(design, 1), Deadline());
    ASSERT_FALSE(placed.corners.empty()) << placed.error;
    const DefDesign written = placedDef(design, placed.corners, placed.mirroredX);
    EXPECT_EQ(written.components[0].orientation, c.orientation);
    const double length = writtenWireLength(design, placed);
    EXPECT_EQ(length, placed.steps.back().wireLength);
    // Across the die, plus the two nets' heights: A stands 3.7 up the cell
    // (6.3 in the flipped row), Y 5, the pins 5.15 up their 0.3 tall shapes.
    const double across = std::string(c.orientation) == "FN" || std::string(c.orientation) == "S"
                              ? 16000 - 800
                              : 16000 + 800;
    const double a = std::string(c.row) == "N" ? 3700 : 6300;
    EXPECT_EQ(length, across + (5150 - 5000) + std::fabs(a - 5150));
  }
}

}  // namespace
}  // namespace orvalen
