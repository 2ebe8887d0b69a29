/*
 * Checks the DEF reader and writer on strings alone. Text goes through readDef into a DefDesign,
 * and writeDef turns such a design back into text. One shared floorplan serves the field checks,
 * the order of the kept sections and the round trip, so a change to it touches three tests. A
 * design filled in by hand pins the exact output, and short texts pin which faults become notes
 * and which are thrown as a FormatError.
 */
#include "design/def.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace orvalen {
namespace {

// The name is not opened as a file; it heads the notes and error messages, so the expected texts
// below start with it.
DefDesign def(const std::string& text) {
  std::istringstream in(text);
  return readDef(in, "design.def");
}

std::string written(const DefDesign& design) {
  std::ostringstream out;
  writeDef(out, design);
  return out.str();
}

// A floorplan written for these tests, with sections the reader does not
// know between those it does.
const char* const kFloorplan = R"(VERSION 5.8 ;
DIVIDERCHAR "/" ;
BUSBITCHARS "[]" ;
design tiny ;
UNITS DISTANCE MICRONS 1000 ;
PROPERTYDEFINITIONS
  DESIGN flow STRING "one; two" ;
END PROPERTYDEFINITIONS
DIEAREA ( 0 0 ) ( 20000 20000 ) ;
ROW row0 core 0 0 N DO 25 BY 1 STEP 800 0 ;
ROW row1 core 0 10000 fs DO 25 BY 1 STEP 800 0 + PROPERTY p 1 ;
ROW bare core 0 5000 N ;
TRACKS Y 500 DO 20 STEP 1000 LAYER metal1 ;
TRACKS X 400 DO 25 STEP 800 MASK 2 LAYER metal2 metal4 ;
GCELLGRID X 0 DO 2 STEP 10000 ;
VIAS 1 ;
- myvia + RECT metal1 ( -200 -200 ) ( 200 200 ) ;
END VIAS
COMPONENTS 3 ;
- u1 AND2X1 + UNPLACED ;
- u2 INVX1 + SOURCE DIST + PLACED ( 800 0 ) N ;
- u3 INVX1
  + FIXED ( 1600 10000 ) FS ;
END COMPONENTS
PINS 2 ;
- a + NET a + DIRECTION INPUT + USE SIGNAL
  + LAYER metal2 ( -150 0 ) ( 150 300 ) + PLACED ( 400 0 ) N ;
- y + NET y + DIRECTION OUTPUT + LAYER metal2 MASK 1 ( -150 0 ) ( 150 300 )
  + FIXED ( 400 20000 ) S ;
END PINS
SPECIALNETS 1 ;
- vdd ( * vdd ) + USE POWER ;
END SPECIALNETS
NETS 2 ;
- a ( PIN a ) ( u1 A ) ;
- y ( u1 Y ) ( u2 A ) ( PIN y ) + USE SIGNAL
  + ROUTED metal1 ( 0 0 ) ( 100 * )
    NEW metal2 ( 100 0 ) ( * 300 ) ;
END NETS
END DESIGN
)";

TEST(DefReader, ReadsTheKnownSections) {
  const DefDesign design = def(kFloorplan);
  EXPECT_EQ(design.name, "tiny");
  EXPECT_EQ(design.unitsPerMicron, 1000);
  ASSERT_EQ(design.dieArea.size(), 2u);
  EXPECT_EQ(design.dieArea[1], (DefDesign::Point{20000, 20000}));
  ASSERT_EQ(design.rows.size(), 3u);
  // The floorplan writes this orientation as fs and also has design in small letters: the reader
  // takes either case and stores the orientation in capitals.
  EXPECT_EQ(design.rows[1].orientation, "FS");
  EXPECT_EQ(design.rows[1].y, 10000);
  EXPECT_EQ(design.rows[1].countX, 25);
  EXPECT_EQ(design.rows[1].stepX, 800);
  EXPECT_EQ(design.rows[1].extra, "+ PROPERTY p 1");
  EXPECT_FALSE(design.rows[2].hasDo);
  ASSERT_EQ(design.tracks.size(), 2u);
  EXPECT_EQ(design.tracks[1].axis, "X");
  EXPECT_EQ(design.tracks[1].layers, (std::vector<std::string>{"metal2", "metal4"}));
  EXPECT_EQ(design.tracks[1].extra, "MASK 2");
  ASSERT_EQ(design.components.size(), 3u);
  EXPECT_EQ(design.components[0].status, DefDesign::Status::Unplaced);
  EXPECT_EQ(design.components[1].status, DefDesign::Status::Placed);
  EXPECT_EQ(design.components[1].x, 800);
  // The PLACED clause is split into status, position and orientation; the clause in front of it
  // stays as text, or writing the design would lose it.
  EXPECT_EQ(design.components[1].extra, "+ SOURCE DIST");
  EXPECT_EQ(design.components[2].status, DefDesign::Status::Fixed);
  EXPECT_EQ(design.components[2].orientation, "FS");
  ASSERT_EQ(design.pins.size(), 2u);
  EXPECT_EQ(design.pins[0].net, "a");
  EXPECT_EQ(design.pins[0].direction, "INPUT");
  EXPECT_EQ(design.pins[0].layer, "metal2");
  EXPECT_EQ(design.pins[0].high, (DefDesign::Point{150, 300}));
  EXPECT_EQ(design.pins[0].x, 400);
  // A layer with more than a rectangle stays as written.
  EXPECT_EQ(design.pins[1].layer, "");
  EXPECT_EQ(design.pins[1].extra, "+ LAYER metal2 MASK 1 ( -150 0 ) ( 150 300 )");
  EXPECT_EQ(design.pins[1].status, DefDesign::Status::Fixed);
  ASSERT_EQ(design.nets.size(), 2u);
  EXPECT_EQ(design.nets[1].connections,
            (std::vector<DefDesign::Connection>{{"u1", "Y"}, {"u2", "A"}, {"PIN", "y"}}));
  EXPECT_EQ(design.nets[1].use, "SIGNAL");
  // USE SIGNAL went to its own field. The routing after it stays one text with its line break, the
  // second line set in by four spaces.
  EXPECT_EQ(design.nets[1].extra,
            "+ ROUTED metal1 ( 0 0 ) ( 100 * )\n    NEW metal2 ( 100 0 ) ( * 300 )");
  EXPECT_TRUE(design.notes.empty());
}

TEST(DefReader, KeepsUnknownSectionsWhereTheyStood) {
  const DefDesign design = def(kFloorplan);
  // Each entry pairs the last known section before it with the text kept. An unknown section does
  // not become such a mark: VIAS follows GCELLGRID, yet both carry TRACKS. The empty mark means
  // that no known section had come yet. The semicolon in "one; two" ends no statement, as it
  // stands inside a string.
  const std::vector<DefDesign::Section> expected = {
      {"", "VERSION 5.8 ;"},
      {"", "DIVIDERCHAR \"/\" ;"},
      {"", "BUSBITCHARS \"[]\" ;"},
      {"UNITS", "PROPERTYDEFINITIONS\nDESIGN flow STRING \"one; two\" ;\nEND PROPERTYDEFINITIONS"},
      {"TRACKS", "GCELLGRID X 0 DO 2 STEP 10000 ;"},
      {"TRACKS", "VIAS 1 ;\n- myvia + RECT metal1 ( -200 -200 ) ( 200 200 ) ;\nEND VIAS"},
      {"PINS", "SPECIALNETS 1 ;\n- vdd ( * vdd ) + USE POWER ;\nEND SPECIALNETS"},
  };
  EXPECT_EQ(design.sections, expected);
  const std::string text = written(design);
  EXPECT_LT(text.find("VERSION 5.8 ;"), text.find("DESIGN tiny ;"));
  EXPECT_LT(text.find("END PINS"), text.find("SPECIALNETS 1 ;"));
  // The count belongs in the search, since "NETS " alone would also be found inside SPECIALNETS.
  EXPECT_LT(text.find("END SPECIALNETS"), text.find("NETS 2 ;\n"));
}

TEST(DefWriter, WritesWhatReadsBackEqual) {
  const DefDesign design = def(kFloorplan);
  // Designs are compared, not texts: the written text differs from kFloorplan, for instance in its
  // capital DESIGN.
  const DefDesign again = def(written(design));
  EXPECT_EQ(again, design);
  // And the text is stable from then on.
  EXPECT_EQ(written(again), written(design));
}

TEST(DefWriter, WritesTheForms) {
  DefDesign design;
  design.name = "d";
  design.unitsPerMicron = 100;
  design.dieArea = {{0, 0}, {10, 20}};
  design.rows.push_back({"r", "core", 0, 0, "FS", 5, 1, 2, 0, true, true, ""});
  design.tracks.push_back({"Y", 1, 3, 4, {"m1"}, ""});
  design.components.push_back({"c", "INV", DefDesign::Status::Placed, 2, 0, "FS", ""});
  // Filled in by name, which leaves direction and layer at their defaults; the expected line shows
  // that they then print no clause.
  DefDesign::Pin pin;
  pin.name = "p";
  pin.net = "n";
  pin.status = DefDesign::Status::Fixed;
  pin.x = 0;
  pin.y = 20;
  pin.orientation = "S";
  design.pins.push_back(pin);
  design.nets.push_back({"n", {{"PIN", "p"}, {"c", "A"}}, "", ""});
  // The writer adds nothing the design does not hold: without kept sections there is no VERSION
  // line. The ';' of a net stands on a line of its own even when no routing comes before it.
  EXPECT_EQ(written(design),
            "DESIGN d ;\n"
            "UNITS DISTANCE MICRONS 100 ;\n"
            "DIEAREA ( 0 0 ) ( 10 20 ) ;\n"
            "ROW r core 0 0 FS DO 5 BY 1 STEP 2 0 ;\n"
            "TRACKS Y 1 DO 3 STEP 4 LAYER m1 ;\n"
            "COMPONENTS 1 ;\n"
            "- c INV + PLACED ( 2 0 ) FS ;\n"
            "END COMPONENTS\n"
            "PINS 1 ;\n"
            "- p + NET n + FIXED ( 0 20 ) S ;\n"
            "END PINS\n"
            "NETS 1 ;\n"
            "- n ( PIN p ) ( c A )\n"
            ";\n"
            "END NETS\n"
            "END DESIGN\n");
}

TEST(DefReader, CountsThatDoNotHoldAreNoted) {
  // The count is a claim to compare with, not a size to prepare for: room for 1000000000
  // components would take many gigabytes. The mismatch becomes a note with the heading's line, and
  // the one component is kept.
  const DefDesign design =
      def("DESIGN d ;\nCOMPONENTS 1000000000 ;\n- a INV ;\nEND COMPONENTS\nEND DESIGN\n");
  ASSERT_EQ(design.components.size(), 1u);
  EXPECT_EQ(design.components[0].status, DefDesign::Status::Unplaced);
  EXPECT_EQ(
      design.notes,
      (std::vector<std::string>{"design.def line 2: COMPONENTS says 1000000000, and 1 follow"}));
  EXPECT_EQ(def("DESIGN d ;\n").notes,
            (std::vector<std::string>{"design.def ends without END DESIGN"}));
}

TEST(DefReader, FaultsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"DESIGN d ;\nUNITS DISTANCE MICRONS x ;\n",
       "design.def line 2: expected database units per micron from 1 to 1000000, not 'x'"},
      {"DIEAREA ( 0 0 ) ;\n",
       "design.def line 1: a DIEAREA needs two corners or the points of a polygon"},
      {"DIEAREA ( 0 0.5 ) ( 1 1 ) ;\n",
       "design.def line 1: expected a whole number of database units, not '0.5'"},
      {"ROW r core 0 0 UP ;\n",
       "design.def line 1: expected an orientation (N, S, E, W, FN, FS, FE or FW), not 'UP'"},
      {"TRACKS Z 0 DO 1 STEP 1 ;\n", "design.def line 1: expected TRACKS X or TRACKS Y, not 'Z'"},
      {"TRACKS X 0 DO 1 STEP 0 ;\n", "design.def line 1: expected a step above 0, not '0'"},
      {"COMPONENTS 1 ;\n- a INV\n + PLACED ( 0 0 ) ;\nEND COMPONENTS\n",
       "design.def line 3: expected an orientation (N, S, E, W, FN, FS, FE or FW), not ';'"},
      {"COMPONENTS 2 ;\n- a INV ;\n- a INV ;\nEND COMPONENTS\n",
       "design.def line 3: a second component 'a'"},
      {"COMPONENTS 1 ;\n- a INV ;\nEND PINS\n",
       "design.def line 3: expected END COMPONENTS, not END 'PINS'"},
      {"COMPONENTS 1 ;\na INV ;\n",
       "design.def line 2: expected '-' before an item of COMPONENTS or END COMPONENTS, not 'a'"},
      {"NETS 1 ;\n- n ( a A\n ;\n",
       "design.def line 3: expected ')' to end the connection opened here, not ';'"},
      {"NETS 1 ;\n- n ( a A ) x ;\n", "design.def line 2: expected '+' or ';', not 'x'"},
      {"PINS 1 ;\n- p + NET\n", "design.def line 2: the file ends where a net name was expected"},
      {"VIAS 1 ;\n- v ;\n", "design.def line 2: the file ends inside the 'VIAS' of line 1"},
      {"COMPONENTS 1 ;\n- a INV + PLACED ( 0 1099511627777 ) N ;\n",
       "design.def line 2: expected a whole number of database units, not '1099511627777'"},
      {"END LIBRARY\n", "design.def line 1: expected END DESIGN, not END 'LIBRARY'"},
      {"DESIGN \"d\" ;\n", "design.def line 1: expected a design name, not the string 'd'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      def(c.text);
      ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
      // Made a string so that characters are compared: given two char pointers, EXPECT_EQ would
      // compare addresses.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace orvalen
