// The grammar and the values of each Bookshelf file, read by the readers
// themselves: what each line gives (sizes, kinds, pins and their offsets,
// positions, orientations and marks, rows), every form the format allows,
// and the width of the lattice that the rows give a design, each figure
// worked out by hand from the format's definition.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/evaluation.h"
#include "design/netlist_conversion.h"
#include "design/text_input.h"
#include "kit_support.h"

namespace orvalen {
namespace {

// The nodes of a .nodes file holding `body` after its header.
std::optional<BookshelfDesign> nodesOf(const std::string& body, std::string& error) {
  const std::string text = "UCLA nodes 1.0\n" + body;
  TextInput input("d.nodes", text);
  BookshelfDesign design;
  // A failed read drops whatever the design had gathered, so a caller sees either a whole design
  // or none, with the reason in `error`.
  if (!readNodes(input, design, error)) {
    return std::nullopt;
  }
  return design;
}

// Nodes a, b, c (1 x 1) and the nets of a .nets file holding `body`.
std::optional<BookshelfDesign> netsOf(const std::string& body, std::string& error) {
  // The nodes are numbered in the order of their lines, a = 0, b = 1 and c = 2. The pin cases name
  // them by these numbers.
  auto design = nodesOf(" a 1 1\n b 1 1\n c 1 1\n", error);
  const std::string text = "UCLA nets 1.0\n" + body;
  TextInput input("d.nets", text);
  // The test of `design` has to come first: when the nodes were refused there is nothing to
  // dereference, and `error` already holds their message.
  if (!design || !readNets(input, *design, error)) {
    return std::nullopt;
  }
  return design;
}

// A line as a message quotes it: without the blanks around it.
std::string inQuotes(std::string_view line) {
  // The line must hold at least one character that is no blank; for a line of blanks `start` would
  // be npos and substr would throw. For " a 1" the first such character is at 1 and the last at 3,
  // so the length is 3 + 1 - 1 = 3.
  const std::size_t start = line.find_first_not_of(" \t");
  std::string text(1, '\'');
  text.append(line.substr(start, line.find_last_not_of(" \t") + 1 - start));
  text.push_back('\'');
  return text;
}

// The sizes are compared exactly, which works because each value here, such as 1.5, 0.25 and 2.5,
// has an exact binary form. A size of -0 is let through and compares equal to 0, while the next
// test has sizes truly below 0 refused.
TEST(BookshelfGrammar, NodeLinesGiveTheirSizeAndKind) {
  struct Case {
    const char* line;
    double width, height;
    // `terminal` is set by both words, `overlappable` by terminal_NI alone.
    bool terminal, overlappable;
  };
  const Case cases[] = {
      {" a 2 3", 2, 3, false, false},
      // Nodes of no width or height stand in real suites (pins, markers).
      {" a 0 0", 0, 0, false, false},
      {" a 0 4 terminal", 0, 4, true, false},
      {" a 5 0 terminal_NI", 5, 0, true, true},
      {"\ta\t1.5\t.25\t", 1.5, 0.25, false, false},
      {" a 1e1 25E-1 terminal", 10, 2.5, true, false},
      {" a +3 4.", 3, 4, false, false},
      {" a -0 0.0", 0, 0, false, false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto design = nodesOf(std::string(c.line) + "\n", error);
    ASSERT_TRUE(design) << c.line << ": " << error;
    ASSERT_EQ(design->nodes.size(), 1u) << c.line;
    const BookshelfDesign::Node& node = design->nodes[0];
    EXPECT_EQ(node.name, "a") << c.line;
    EXPECT_EQ(node.width, c.width) << c.line;
    EXPECT_EQ(node.height, c.height) << c.line;
    EXPECT_EQ(node.terminal, c.terminal) << c.line;
    EXPECT_EQ(node.overlappable, c.overlappable) << c.line;
    // Being fixed follows from the node lines alone here, for no placement has been read: both
    // kinds of terminal are fixed, and a node without either word is not.
    EXPECT_EQ(design->isFixed(0), c.terminal) << c.line;
    // These bodies state no NumNodes or NumTerminals, and a count that is not stated gives no
    // note.
    EXPECT_TRUE(design->notes.empty()) << c.line;
  }
}

// Whole messages are compared, since they tell which rule refused the line. A bad size or kind is
// quoted as the single word at fault, but a line with a word too many is quoted whole, even where
// its fourth word is a valid kind.
TEST(BookshelfGrammar, NodeLinesThatAreRefused) {
  struct Case {
    const char* line;
    std::string error;
  };
  // A number has to use up its whole word: '1,5' is refused, not read as 1. A lone '.' has no
  // digit and is refused too, though '.25' and '4.' are accepted above.
  const Case cases[] = {
      {" a -0.001 1",
       "d.nodes line 2: expected a number of at least 0 for the width of a, not "
       "'-0.001'"},
      {" a 1 -1e-9",
       "d.nodes line 2: expected a number of at least 0 for the height of a, not "
       "'-1e-9'"},
      {" a 1 1 Terminal",
       "d.nodes line 2: expected 'terminal' or 'terminal_NI' after the height, not 'Terminal'"},
      {" a 1 1 terminal_ni",
       "d.nodes line 2: expected 'terminal' or 'terminal_NI' after the height, not "
       "'terminal_ni'"},
      {" a 1 1 terminal x",
       "d.nodes line 2: expected 'NAME WIDTH HEIGHT [terminal]', not 'a 1 "
       "1 terminal x'"},
      {" a 1 1,5",
       "d.nodes line 2: expected a number of at least 0 for the height of a, not "
       "'1,5'"},
      {" a . 1", "d.nodes line 2: expected a number of at least 0 for the width of a, not '.'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(nodesOf(std::string(c.line) + "\n", error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

// NumTerminals counts both kinds of terminal, and NumNodes every node once.
TEST(BookshelfGrammar, HeaderCountsOfNodesAndTerminals) {
  struct Case {
    const char* header;
    std::vector<std::string> notes;
  };
  // There are four nodes, of which p and q are terminals. The node b has no size and still counts,
  // so the right header is 4 and 2.
  const std::string body = " a 1 1\n p 1 1 terminal\n q 1 1 terminal_NI\n b 0 0\n";
  const Case cases[] = {
      {"NumNodes : 4\nNumTerminals : 2\n", {}},
      {"NumNodes : 3\nNumTerminals : 1\n",
       {"NumNodes says 3, the file has 4", "NumTerminals says 1, the file has 2"}},
      {"NumTerminals : 3\n", {"NumTerminals says 3, the file has 2"}},
      {"NumNodes : 5\n", {"NumNodes says 5, the file has 4"}},
  };
  // A wrong count is only noted: the design is still returned with all four nodes. When both
  // counts are wrong, the note on NumNodes comes first, and a header that states just one of them
  // is checked for that one alone.
  for (const Case& c : cases) {
    std::string error;
    const auto design = nodesOf(c.header + body, error);
    ASSERT_TRUE(design) << error;
    EXPECT_EQ(design->nodes.size(), 4u);
    EXPECT_EQ(design->notes, c.notes) << c.header;
  }
}

// The expected pins are listed by net and then in the order of the pin lines, so the test also
// fixes that order. A net without a name gets an empty one, and a net of degree 0 keeps its place,
// so the net after it is number 1 and not 0.
TEST(BookshelfGrammar, PinLinesGiveTheirNodeAndOffsets) {
  struct Pin {
    std::int32_t node;
    double dx, dy;
  };
  struct Case {
    const char* what;
    std::string nets;
    std::vector<std::vector<Pin>> pins;  // by net
    // One name for each net in `pins`: both lists are read with the same index below.
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"every direction, offsets with and without blanks at the colon",
       "NetDegree : 3 n1\n a I : 1.5 -2\n b O:0.25 4e-1\n c B :-1 +3\n",
       {{{0, 1.5, -2}, {1, 0.25, 0.4}, {2, -1, 3}}},
       {"n1"}},
      // Each pin line is a pin, also the second of one node: the offsets
      // tell pins of one node apart.
      {"a node with two pins on one net",
       "NetDegree : 3\n a B : -1 0\n b B\n a B : 1 0\n",
       {{{0, -1, 0}, {1, 0, 0}, {0, 1, 0}}},
       {""}},
      {"a pin without offsets stands at the centre, tabs between the words",
       "NetDegree\t:\t2\tx\n\ta\tI\n\tc\tO\t:\t0\t-0.5\n",
       {{{0, 0, 0}, {2, 0, -0.5}}},
       {"x"}},
      {"a net of no pins, then a net",
       "NetDegree : 0 empty\nNetDegree : 1 one\n b B\n",
       {{}, {{1, 0, 0}}},
       {"empty", "one"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto design = netsOf(c.nets, error);
    ASSERT_TRUE(design) << c.what << ": " << error;
    // The sizes are asserted, not merely expected, because the loops below index both lists by
    // them and must not run past the shorter one.
    ASSERT_EQ(design->nets.size(), c.pins.size()) << c.what;
    for (std::size_t n = 0; n < c.pins.size(); ++n) {
      EXPECT_EQ(design->nets[n].name, c.names[n]) << c.what;
      ASSERT_EQ(design->nets[n].pins.size(), c.pins[n].size()) << c.what << " net " << n;
      for (std::size_t p = 0; p < c.pins[n].size(); ++p) {
        const BookshelfDesign::Pin& pin = design->nets[n].pins[p];
        EXPECT_EQ(pin.node, c.pins[n][p].node) << c.what << " pin " << p;
        // Exact comparison holds for offsets without an exact binary form as well: 4e-1 in the
        // text and 0.4 in the table are the same decimal, so both round to the same double.
        EXPECT_EQ(pin.dx, c.pins[n][p].dx) << c.what << " pin " << p;
        EXPECT_EQ(pin.dy, c.pins[n][p].dy) << c.what << " pin " << p;
      }
    }
    // `front()` is evaluated only when the expectation fails, and then there is a note to show.
    // With no notes the streamed part does not run.
    EXPECT_TRUE(design->notes.empty()) << c.what << ": " << design->notes.front();
  }
}

TEST(BookshelfGrammar, PinLinesThatAreRefused) {
  // One message serves every fault in a pin line. It names the expected form and quotes the whole
  // line, so the cases need only the lines themselves.
  const std::string expected = "expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not ";
  const std::string cases[] = {
      " a b",          // a direction of another case
      " a IO",         // no such direction
      " a B 1 2",      // offsets without their colon
      " a B : 1 2 3",  // an offset too many
      " a B : x 2",    // an offset that is no number
      " a B : 1 2 :",  // a colon too many
      " a : 1 2",      // offsets without the direction
  };
  for (const std::string& line : cases) {
    std::string error;
    EXPECT_FALSE(netsOf("NetDegree : 1\n" + line + "\n", error)) << line;
    EXPECT_EQ(error, "d.nets line 3: " + expected + inQuotes(line)) << line;
  }
}

// The pins of a net are counted against its NetDegree whatever node they
// name, repeated ones too, and against NumPins.
TEST(BookshelfGrammar, NetDegreeAndNumPinsCountEveryPinLine) {
  struct Case {
    std::string nets;
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"NumPins : 3\nNetDegree : 3 n1\n a B\n a B\n b B\n", {}},
      {"NumPins : 2\nNetDegree : 2 n1\n a B\n a B\nNetDegree : 1 n2\n c I\n",
       {"NumPins says 2, the file has 3"}},
      {"NetDegree : 2 n1\n a B\n a B\n a B\n", {"net 1 (line 2) has NetDegree 2 but 3 pins"}},
      {"NumNets : 1\nNetDegree : 1 n1\n a B\nNetDegree : 4 n2\n b B\n",
       {"net 2 (line 5) has NetDegree 4 but 1 pins", "NumNets says 1, the file has 2"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto design = netsOf(c.nets, error);
    // A degree that does not fit the pins is no error: the nets are returned and the difference is
    // left in the notes.
    ASSERT_TRUE(design) << error;
    EXPECT_EQ(design->notes, c.notes) << c.nets;
  }
}

// ---- Placements --------------------------------------------------------

struct Placed {
  // The outer optional is empty when the file was refused, and then `error` tells why. An inner
  // one is empty when the node of that number has no line in the placement.
  std::optional<std::vector<std::optional<BookshelfDesign::Position>>> positions;
  PlacementNotes notes;
  std::string error;
};

// Nodes a, b, c and the placement of a .pl file holding `body`.
Placed placementOf(const std::string& body) {
  Placed placed;
  const auto design = nodesOf(" a 1 1\n b 1 1\n c 1 1\n", placed.error);
  const std::string text = "UCLA pl 1.0\n" + body;
  TextInput input("d.pl", text);
  // This starts empty, and the reader gives it one entry for each node of the design, in the
  // nodes' order, whether or not the file places them.
  std::vector<std::optional<BookshelfDesign::Position>> positions;
  // The positions are handed on only after a successful read, so a refused file leaves
  // `placed.positions` unset even if some of its lines were good.
  if (design && readPlacement(input, *design, positions, placed.notes, placed.error)) {
    placed.positions = std::move(positions);
  }
  return placed;
}

// The orientation and the mark are independent of each other: either may stand without the other,
// and what is absent comes back as an empty string. The colon belongs to the orientation, so a
// mark that follows the coordinates directly has none.
TEST(BookshelfGrammar, PlacementLinesGiveThePositionOrientationAndMark) {
  struct Case {
    const char* line;
    double x, y;
    // Each coordinate is kept as a number and as it was written: "1.50" gives 1.5 but stays
    // "1.50", and "-2e1" gives -20 but stays "-2e1". A comparison of the numbers alone would not
    // show a lost spelling.
    const char *xText, *yText, *orientation, *fixed;
  };
  const Case cases[] = {
      {" a 1 2", 1, 2, "1", "2", "", ""},
      {" a 1 2 : N", 1, 2, "1", "2", "N", ""},
      {" a 1 2 : S", 1, 2, "1", "2", "S", ""},
      {" a 1 2 : E", 1, 2, "1", "2", "E", ""},
      {" a 1 2 : W", 1, 2, "1", "2", "W", ""},
      {" a 1 2 : FN", 1, 2, "1", "2", "FN", ""},
      {" a 1 2 : FS", 1, 2, "1", "2", "FS", ""},
      {" a 1 2 : FE", 1, 2, "1", "2", "FE", ""},
      {" a 1 2 : FW", 1, 2, "1", "2", "FW", ""},
      {" a 1 2 :FW", 1, 2, "1", "2", "FW", ""},
      {" a 1 2:N", 1, 2, "1", "2", "N", ""},
      {" a 1.50 -2e1 : N /FIXED", 1.5, -20, "1.50", "-2e1", "N", "/FIXED"},
      {" a 0 0 : S /FIXED_NI", 0, 0, "0", "0", "S", "/FIXED_NI"},
      {" a 7 .5 /FIXED", 7, 0.5, "7", ".5", "", "/FIXED"},
      {"\ta\t3\t4\t:\tE\t/FIXED_NI", 3, 4, "3", "4", "E", "/FIXED_NI"},
  };
  for (const Case& c : cases) {
    const Placed placed = placementOf(std::string(c.line) + "\n");
    ASSERT_TRUE(placed.positions) << c.line << ": " << placed.error;
    ASSERT_EQ(placed.positions->size(), 3u);
    ASSERT_TRUE((*placed.positions)[0]) << c.line;
    // Only a has a line, so b must come back without a position and not with one at 0, 0, which is
    // a valid place.
    EXPECT_FALSE((*placed.positions)[1]) << c.line;
    const BookshelfDesign::Position& at = *(*placed.positions)[0];
    EXPECT_EQ(at.x, c.x) << c.line;
    EXPECT_EQ(at.y, c.y) << c.line;
    EXPECT_EQ(at.xText, c.xText) << c.line;
    EXPECT_EQ(at.yText, c.yText) << c.line;
    EXPECT_EQ(at.orientation, c.orientation) << c.line;
    EXPECT_EQ(at.fixed, c.fixed) << c.line;
  }
}

// Whichever word is at fault, the message gives the full form and quotes the line. Most of the
// cases are one small change away from a line that the test above accepts.
TEST(BookshelfGrammar, PlacementLinesThatAreRefused) {
  const char* cases[] = {
      " a 1 2 : n",           // orientations are upper case
      " a 1 2 : NE",          // no such orientation
      " a 1 2 : F",           // half of one
      " a 1 2 : R0",          // another format's
      " a 1 2 N",             // an orientation without its colon
      " a 1 2 :",             // a colon without the orientation
      " a 1 2 : N extra",     // a word too many
      " a 1 2 : N /fixed",    // marks are upper case
      " a 1 2 : N /FIXED x",  // a word after the mark
      " a 1",                 // no y
      " a 1 2 3",             // a third coordinate
      " a x 2 : N",           // an x that is no number
  };
  for (const char* line : cases) {
    const Placed placed = placementOf(std::string(line) + "\n");
    EXPECT_FALSE(placed.positions) << line;
    EXPECT_EQ(placed.error,
              "d.pl line 2: expected 'NAME X Y [: ORIENTATION] [/FIXED]', not " + inQuotes(line))
        << line;
  }
}

TEST(BookshelfGrammar, PlacementsCountUnknownAndRepeatedNodes) {
  const Placed placed =
      placementOf(" zz 1 1\n b 4 5 : N\n b 6 7 : S\n yy 0 0\n b 8 9\n c 1 1 : W /FIXED\n");
  ASSERT_TRUE(placed.positions) << placed.error;
  EXPECT_EQ(placed.notes.unknown, 2);
  EXPECT_EQ(placed.notes.firstUnknown, "zz on line 2");
  EXPECT_EQ(placed.notes.repeated, 2);
  EXPECT_EQ(placed.notes.firstRepeated, "b on line 4");
  const auto& b = (*placed.positions)[1];
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x, 4);  // the first line counts
  EXPECT_EQ(b->y, 5);
  EXPECT_EQ(b->orientation, "N");
  // The node a has no line in this file. That adds to neither count and shows only as an empty
  // entry.
  EXPECT_FALSE((*placed.positions)[0]);
  ASSERT_TRUE((*placed.positions)[2]);
  EXPECT_EQ((*placed.positions)[2]->fixed, "/FIXED");
}

// ---- Rows --------------------------------------------------------------

std::optional<BookshelfDesign> rowsOf(const std::string& body, std::string& error) {
  // Rows are read into a design without nodes, since no line of a row names one.
  const std::string text = "UCLA scl 1.0\n" + body;
  TextInput input("d.scl", text);
  BookshelfDesign design;
  if (!readRows(input, design, error)) {
    return std::nullopt;
  }
  return design;
}

TEST(BookshelfGrammar, RowBlocksGiveTheirMeasures) {
  struct Case {
    const char* what;
    std::string block;  // between "CoreRow Horizontal" and "End"
    // Its values are in the order y, height, site width, site spacing, x0 and number of sites, so
    // {12, 8, 2, 3, 5, 7} is a row at y 12 that is 8 high, with 7 sites 3 apart from x 5.
    BookshelfDesign::Row row;
  };
  // The keys may come in any order because a block is judged as a whole. Sitewidth and Sitespacing
  // stand in for each other when one is missing; when both are given, as in the first case, they
  // stay apart as 2 and 3.
  const Case cases[] = {
      {"every key",
       " Coordinate : 12\n Height : 8\n Sitewidth : 2\n Sitespacing : 3\n Siteorient : N\n"
       " Sitesymmetry : Y\n SubrowOrigin : 5 NumSites : 7\n",
       {12, 8, 2, 3, 5, 7}},
      {"keys in another order, without blanks at their colons",
       " SubrowOrigin:-4.5 NumSites:3\n Sitespacing:0.5\n Height:1.71\n Coordinate:-3.42\n"
       " Sitewidth:0.25\n",
       {-3.42, 1.71, 0.25, 0.5, -4.5, 3}},
      {"a site width alone stands for the spacing",
       " Coordinate : 0\n Height : 4\n Sitewidth : 1.5\n SubrowOrigin : 0 NumSites : 2\n",
       {0, 4, 1.5, 1.5, 0, 2}},
      {"a spacing alone stands for the site width",
       " Coordinate : 0\n Height : 4\n Sitespacing : 2.5\n SubrowOrigin : 0 NumSites : 2\n",
       {0, 4, 2.5, 2.5, 0, 2}},
      {"the other spellings of the counts, a row of no site",
       " Coordinate : 1e1\n Height : 2E1\n Sitewidth : 1\n SubrowOrigin : 3 Numsites : 0\n",
       {10, 20, 1, 1, 3, 0}},
      {"orientation and symmetry of any spelling",
       " Coordinate : 0\n Height : 1\n Sitewidth : 1\n Siteorient : 1\n Sitesymmetry : R90\n"
       " SubrowOrigin : 0 NumSites : 1\n",
       {0, 1, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    std::string error;
    // NumRows agrees with the single block, so the notes stay empty unless something in the block
    // itself calls for one.
    const auto design = rowsOf("NumRows : 1\nCoreRow Horizontal\n" + c.block + "End\n", error);
    ASSERT_TRUE(design) << c.what << ": " << error;
    ASSERT_EQ(design->rows.size(), 1u) << c.what;
    const BookshelfDesign::Row& row = design->rows[0];
    EXPECT_EQ(row.y, c.row.y) << c.what;
    EXPECT_EQ(row.height, c.row.height) << c.what;
    EXPECT_EQ(row.siteWidth, c.row.siteWidth) << c.what;
    EXPECT_EQ(row.siteSpacing, c.row.siteSpacing) << c.what;
    EXPECT_EQ(row.x0, c.row.x0) << c.what;
    EXPECT_EQ(row.sites, c.row.sites) << c.what;
    EXPECT_TRUE(design->hasRows);
    EXPECT_TRUE(design->notes.empty()) << c.what;
  }
}

TEST(BookshelfGrammar, RowBlocksThatAreRefused) {
  const std::string full =
      " Coordinate : 0\n Height : 4\n Sitewidth : 1\n SubrowOrigin : 0 NumSites : 2\n";
  struct Case {
    const char* what;
    std::string block;
    std::string error;
  };
  const Case cases[] = {
      {"no height", " Coordinate : 0\n Sitewidth : 1\n SubrowOrigin : 0 NumSites : 2\n",
       "d.scl line 6: the row that starts on line 2 has no Height"},
      {"no origin", " Coordinate : 0\n Height : 4\n Sitewidth : 1\n",
       "d.scl line 6: the row that starts on line 2 has no SubrowOrigin"},
      {"no count of sites", " Coordinate : 0\n Height : 4\n Sitewidth : 1\n SubrowOrigin : 0\n",
       "d.scl line 7: the row that starts on line 2 has no NumSites"},
      {"no site width or spacing", " Coordinate : 0\n Height : 4\n SubrowOrigin : 0 NumSites : 2\n",
       "d.scl line 6: the row that starts on line 2 has no Sitewidth"},
      {"a height of 0",
       " Coordinate : 0\n Height : 0\n Sitewidth : 1\n SubrowOrigin : 0 NumSites : 2\n",
       "d.scl line 7: the row that starts on line 2 needs a height, a site width and a site "
       "spacing above 0"},
      {"a site width below 0",
       " Coordinate : 0\n Height : 4\n Sitewidth : -1\n Sitespacing : 1\n"
       " SubrowOrigin : 0 NumSites : 2\n",
       "d.scl line 8: the row that starts on line 2 needs a height, a site width and a site "
       "spacing above 0"},
      {"a negative count of sites", " SubrowOrigin : 0 NumSites : -2\n",
       "d.scl line 3: expected a whole number for NumSites, not '-2'"},
      {"a coordinate that is no number", " Coordinate : 1a\n",
       "d.scl line 3: expected a number for Coordinate, not '1a'"},
      {"a key without its value", " Coordinate :\n",
       "d.scl line 3: expected 'KEY : VALUE' or 'End' in a row, not 'Coordinate :'"},
      {"a key without its colon", " Coordinate 4\n",
       "d.scl line 3: expected 'KEY : VALUE' or 'End' in a row, not 'Coordinate 4'"},
      {"a row inside a row", full + "CoreRow Horizontal\n",
       "d.scl line 7: expected 'KEY : VALUE' or 'End' in a row, not 'CoreRow Horizontal'"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(rowsOf("CoreRow Horizontal\n" + c.block + "End\n", error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// Sub-rows: several blocks at one coordinate, each kept in file order.
TEST(BookshelfGrammar, SubRowsOfOneLevelAreRowsOfTheirOwn) {
  // All blocks share a height of 10 and a site width of 1, and differ only in their level, their
  // origin and their number of sites.
  const auto block = [](int y, int x0, int sites) {
    return "CoreRow Horizontal\n Coordinate : " + std::to_string(y) +
           "\n Height : 10\n Sitewidth : 1\n SubrowOrigin : " + std::to_string(x0) +
           " NumSites : " + std::to_string(sites) + "\nEnd\n";
  };
  std::string error;
  const auto design =
      rowsOf("NumRows : 3\n" + block(0, 0, 4) + block(0, 10, 6) + block(10, 2, 5), error);
  ASSERT_TRUE(design) << error;
  ASSERT_EQ(design->rows.size(), 3u);
  EXPECT_EQ(design->rows[0].x0, 0);
  EXPECT_EQ(design->rows[0].sites, 4);
  EXPECT_EQ(design->rows[1].y, 0);
  EXPECT_EQ(design->rows[1].x0, 10);
  EXPECT_EQ(design->rows[1].sites, 6);
  EXPECT_EQ(design->rows[2].y, 10);
  EXPECT_EQ(design->rows[2].x0, 2);
  EXPECT_TRUE(design->notes.empty());
  // NumRows counts blocks and not levels: the blocks stand on two levels, 0 and 10, yet a stated 2
  // is noted as wrong against 3. The key is also accepted with a small r.
  const auto counted =
      rowsOf("Numrows : 2\n" + block(0, 0, 4) + block(0, 10, 6) + block(10, 2, 5), error);
  ASSERT_TRUE(counted) << error;
  EXPECT_EQ(counted->notes, std::vector<std::string>{"NumRows says 2, the file has 3"});
}

// ---- The lattice's width from the rows ---------------------------------

struct RowAt {
  double y;
  double x0;
  std::int64_t sites;
  // Used for both the width and the spacing of the sites, so the cases do not tell which of the
  // two the conversion reads.
  double spacing = 1;
};

// Movable nodes of the given widths on one net, and `others` of width 100
// that take no part: a terminal on the net and a node on no net.
BookshelfDesign designOn(const std::vector<double>& widths, const std::vector<RowAt>& rows,
                         bool others = true) {
  // The design is built by hand and not read from text, so that a case is no more than its widths
  // and rows.
  BookshelfDesign design;
  BookshelfDesign::Net net{"n", {}};
  for (std::size_t i = 0; i < widths.size(); ++i) {
    design.nodes.push_back(
        {std::string("c").append(std::to_string(i)), widths[i], 4, false, false});
    net.pins.push_back({static_cast<std::int32_t>(i), 0, 0});
  }
  // A width of 100 makes it plain if one of these is counted by mistake: widths 1, 2 and 3 have a
  // mean of 2, with the pad it would be 106 / 4 = 26.5, and with both 206 / 5 = 41.2.
  if (others) {
    design.nodes.push_back({"pad", 100, 4, true, false});
    // The pad's number is the last index at this moment, so its pin has to be added before the
    // next node is.
    net.pins.push_back({static_cast<std::int32_t>(design.nodes.size() - 1), 0, 0});
    design.nodes.push_back({"lonely", 100, 4, false, false});
  }
  design.nets.push_back(net);
  for (const RowAt& r : rows) {
    design.rows.push_back({r.y, 4, r.spacing, r.spacing, r.x0, r.sites});
  }
  // A list without rows stands for a design whose rows were never read. That differs from rows
  // that hold no site, which leave this flag set.
  design.hasRows = !rows.empty();
  return design;
}

// The columns are the sites of a level divided by the mean width of a cell in sites, rounded, and
// the width is four times that: 10 / 2 = 5 columns give 20. Where this comes to no column, or
// there are no rows, the columns are the root of the number of cells, rounded up, and the line
// then names no rows.
TEST(BookshelfGrammar, TheLatticeTakesTheShapeOfTheRows) {
  struct Case {
    const char* what;
    BookshelfDesign design;
    // With 0 the width is worked out from the design. Any other value here is taken as it is,
    // ahead of the rows: 6 stays 6, where the row of 10 sites would have given 20.
    std::int32_t asked;
    std::string line;  // the summary's line of the width
  };
  const std::string from = " columns, from the rows: ";
  const Case cases[] = {
      // 10 sites a row over cells 2 sites wide: 5 columns.
      {"a row of sites a level", designOn({1, 2, 3}, {{0, 0, 10}, {4, 0, 10}}), 0,
       "width: 20 (5" + from + "10 sites a row over cells 2.0 sites wide on average)"},
      // Two sub-rows make one level: 20 sites over 2 levels, not 3 rows.
      {"sub-rows of one level", designOn({2, 2}, {{0, 0, 6}, {0, 20, 4}, {4, 0, 10}}), 0,
       "width: 20 (5" + from + "10 sites a row over cells 2.0 sites wide on average)"},
      // Cells 4 wide on sites 2 apart are 2 sites wide.
      {"sites 2 apart", designOn({4, 4, 4}, {{0, 0, 10, 2}, {4, 0, 10, 2}}), 0,
       "width: 20 (5" + from + "10 sites a row over cells 2.0 sites wide on average)"},
      // 40 units over 20 sites: sites 2 apart on average, cells 4 wide.
      {"the spacing averaged over every site", designOn({2, 6}, {{0, 0, 10, 1}, {4, 0, 10, 3}}), 0,
       "width: 20 (5" + from + "10 sites a row over cells 2.0 sites wide on average)"},
      // 7 / 2 = 3.5 rounds to 4; 9 / 4 = 2.25 to 2.
      {"a half rounded up", designOn({2, 2}, {{0, 0, 7}}), 0,
       "width: 16 (4" + from + "7 sites a row over cells 2.0 sites wide on average)"},
      {"a quarter rounded down", designOn({4, 4}, {{0, 0, 9}}), 0,
       "width: 8 (2" + from + "9 sites a row over cells 4.0 sites wide on average)"},
      // 10 / 1.6 = 6.25 columns: 6.
      {"a mean of no whole number of sites", designOn({1, 2, 1, 2, 2}, {{0, 0, 10}}), 0,
       "width: 24 (6" + from + "10 sites a row over cells 1.6 sites wide on average)"},
      {"cells of no width count in the mean", designOn({0, 4}, {{0, 0, 10}}), 0,
       "width: 20 (5" + from + "10 sites a row over cells 2.0 sites wide on average)"},
      // 1 / 2 = 0.5 rounds to one column.
      {"half a column is one", designOn({2}, {{0, 0, 1}}), 0,
       "width: 4 (1" + from + "1 sites a row over cells 2.0 sites wide on average)"},
      // 2 / 5 = 0.4 rounds to none: about square, ceil(sqrt(5)) = 3.
      {"less than half a column", designOn({5, 5, 5, 5, 5}, {{0, 0, 2}}), 0,
       "width: 12 (3 columns)"},
      {"rows of no site", designOn({1, 1, 1, 1, 1}, {{0, 0, 0}}), 0, "width: 12 (3 columns)"},
      // Without rows: ceil(sqrt(9)) = 3, ceil(sqrt(10)) = 4.
      {"no rows, a square number of cells", designOn(std::vector<double>(9, 1), {}), 0,
       "width: 12 (3 columns)"},
      {"no rows, one cell past a square", designOn(std::vector<double>(10, 1), {}), 0,
       "width: 16 (4 columns)"},
      {"no rows, one cell", designOn({1}, {}), 0, "width: 4 (1 columns)"},
      {"a width asked for", designOn({1, 2, 3}, {{0, 0, 10}}), 6, "width: 6 (1 columns)"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto conversion = convertToNetlist(c.design, c.asked, error);
    ASSERT_TRUE(conversion) << c.what << ": " << error;
    // "width: " is seven characters long, so the number starts at 7 and runs to the next blank. In
    // "width: 20 (5 columns..." that blank is at 9, which leaves two characters, "20".
    const auto wanted = c.line.substr(7, c.line.find(' ', 7) - 7);
    EXPECT_EQ(std::to_string(conversion->width), wanted) << c.what;
    // The division drops the remainder: a width of 6 gives one column.
    EXPECT_EQ(conversion->netlist.columnCount(), conversion->width / 4) << c.what;
    // This stays empty if the summary has no line of the width, and the comparison below then
    // fails instead of passing unnoticed.
    std::string line;
    for (const std::string& s : conversion->summary) {
      if (s.starts_with("width: ")) {
        line = s;
      }
    }
    EXPECT_EQ(line, c.line) << c.what;
  }
}

}  // namespace
}  // namespace orvalen

namespace orvalen {
namespace {

// A node with two pins on one net: both pins count in the net's box, and
// the node's cell carries the net once.
TEST(BookshelfGrammar, PinsRepeatedOnOneNode) {
  // Both pins of n1 are on a, and a stands twice on n2 with b between, so the repeats are covered
  // side by side and apart.
  const std::string nets =
      "NetDegree : 2 n1\n a B : -1 0\n a B : 1 0.5\nNetDegree : 3 n2\n a B\n b B\n a O\n"
      "NetDegree : 2 n3\n c B\n b B\n";
  std::string error;
  const auto design = netsOf(nets, error);
  ASSERT_TRUE(design) << error;
  // a at 0 0, b at 10 4, c at 20 0, each 1 x 1: n1 spans 2 by 0.5 around
  // a's centre, n2 10 by 4, n3 10 by 4.
  std::vector<std::optional<BookshelfDesign::Position>> placement(3);
  placement[0] = BookshelfDesign::Position{0, 0, "0", "0", "", ""};
  placement[1] = BookshelfDesign::Position{10, 4, "10", "4", "", ""};
  placement[2] = BookshelfDesign::Position{20, 0, "20", "0", "", ""};
  // The nodes are of one size, so the spans between their centres are those between their
  // positions. If the two pins of n1 counted as one, its 2.5 would be lost and the sum would be 28
  // instead of 30.5, a value that is exact in binary.
  EXPECT_EQ(evaluatePlacement(*design, placement, {}).wireLength, 2.5 + 14 + 14);

  kit::Folder folder;
  folder.write("d.nodes", "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n");
  folder.write("d.nets", "UCLA nets 1.0\n" + nets);
  // No rows are given, so the width comes from the number of cells: the root of 3 rounds up to 2
  // columns, which gives the 8 on the first line of the written netlist. A cell on a single net,
  // as c is, has that net written twice.
  const kit::Result r =
      kit::kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets",
                folder.file("d.nets"), "-o", folder.file("d.net"), "--map", folder.file("d.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // n1 reaches a alone; a carries n1 and n2 once each.
  EXPECT_EQ(readFile(folder.file("d.net")), "8\nN1 1\nN2 1\nN3 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N3\n");
  // Nets are judged here by the cells they reach and not by their pins: n1 has two pins but one
  // cell, so it is the 1 of 3, or 33.3 %, while n2 with three pins reaches two cells.
  EXPECT_NE(r.out.find("nets: 3 of 3 kept; 0 reached no cell (0.0 %); 1 reach a single cell and "
                       "add nothing to the cost (33.3 %)"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace orvalen
