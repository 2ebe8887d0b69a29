/*
 * Feeds lists of net and cell lines straight to a NetlistBuilder and checks the counts, weights,
 * cells and messages that come out. The fixed tables go through build(), which takes a builder
 * from its added lines to a finished netlist plus the text it wrote, and keptCells() turns the
 * cells into values that can be compared and printed. One test instead queries a builder that is
 * still taking lines. The last one sets the builder's result beside the reader's and the plain
 * oracle's for the same random lines.
 */
#include "model/netlist_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/random_source.h"
#include "netlist/netlist_reader.h"
#include "netlist_lines.h"
#include "oracle/plain_reader.h"
#include "test_support.h"

namespace orvalen {
namespace {

using testing::cell;
using testing::Line;
using testing::net;
using Pins = std::array<std::int32_t, 6>;

// Both messages are compared whole, line feed included, so expected texts are made by joining
// these in the order the lines cause them.
constexpr const char* kOrder = "Danger Pelmark! Nets not defined in order\n";
constexpr const char* kRoom = "Out of room in Cell Lattice\n";

// What one build gives: the netlist and all the text written while building it.
struct Built {
  Netlist netlist;
  std::string err;
};

// Takes the builder by value because build() is called on an rvalue and uses it up; callers pass a
// fresh temporary, made from a width or from counts. The stream is handed over only at build(), so
// the text is read after that call.
Built build(NetlistBuilder builder, const std::vector<Line>& lines) {
  testing::addTo(builder, lines);
  std::ostringstream err;
  Netlist netlist = std::move(builder).build(err);
  return Built{std::move(netlist), err.str()};
}

struct Kept {
  std::int32_t number;
  Pins pins;
};

// Keeps the order of netlist.cells(), so comparing the result also checks which cell came first,
// not just which ones were kept.
std::vector<Kept> keptCells(const Netlist& netlist) {
  std::vector<Kept> kept;
  for (const Cell& c : netlist.cells()) {
    kept.push_back({c.number, c.pins});
  }
  return kept;
}

// Needed by EXPECT_EQ on vectors of Kept, which compares element by element.
bool operator==(const Kept& a, const Kept& b) {
  return a.number == b.number && a.pins == b.pins;
}

// GoogleTest finds this operator when it prints a failed comparison; without it a Kept would show
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const Kept& k) {
  out << "C" << k.number << " {";
  for (const std::int32_t p : k.pins) {
    out << " " << p;
  }
  return out << " }";
}

TEST(NetlistBuilder, AppliesTheRulesOfTheFile) {
  struct Case {
    const char* what;
    std::int32_t width;
    std::vector<Line> lines;
    // Columns are the width divided by 4, rounded toward zero: 7 gives 1, -3 gives 0, -8 gives -2.
    // Nets and cells are the highest number named by a line of that kind, and 0 if none is above
    // 0.
    std::int32_t columns, nets, cells;
    // One entry per net line that keeps its weight, so it can be shorter than the net count: lines
    // for nets 1 and 3 give a count of 3 but two weights.
    std::vector<std::int32_t> weights;
    // Pin places depend on how many nets the line has: two go to places 1 and 4, three to 0, 2 and
    // 4, four to 0, 2, 3 and 5, five to all but 1.
    std::vector<Kept> kept;
    std::string err;
  };
  // One valid net line and one valid cell line, so that in the cases using it the width alone
  // decides the outcome.
  const std::vector<Line> oneOfEach = {net(1, 1), cell(1, {1, 1})};
  // The cases bear out slots as columns times the cell count. Width 8 with cells 0, -2 and 1 has 2
  // columns and a count of 1, hence 2 slots, and the third cell is left out although its number is
  // the one that counts.
  const Case cases[] = {
      {"the example file",
       12,
       {net(1, 2), net(2, 1), cell(1, {1, 2}), cell(2, {2, 1, 1}), cell(3, {1, 2})},
       3,
       2,
       3,
       {2, 1},
       {{1, {0, 1, 0, 0, 2, 0}}, {2, {2, 0, 1, 0, 1, 0}}, {3, {0, 1, 0, 0, 2, 0}}},
       ""},
      {"a width of 7 is one column", 7, oneOfEach, 1, 1, 1, {1}, {{1, {0, 1, 0, 0, 1, 0}}}, ""},
      {"a width of 3 is no column: nothing kept", 3, oneOfEach, 0, 1, 1, {}, {}, ""},
      {"a width of -3 is no column either", -3, oneOfEach, 0, 1, 1, {}, {}, ""},
      {"a width of -8 is -2 columns: unusable, and no warning",
       -8,
       {net(2, 1), cell(1, {1, 1})},
       -2,
       2,
       1,
       {},
       {},
       ""},
      {"no net above 0: unusable, and no warning",
       40,
       {net(0, 4), cell(1, {1, 1})},
       10,
       0,
       1,
       {},
       {},
       ""},
      {"no cell above 0: unusable", 40, {net(1, 4), cell(0, {1, 1})}, 10, 1, 0, {}, {}, ""},
      {"weights by the order of the net lines, each out of order warned",
       40,
       {net(2, 5), net(1, 3), cell(1, {1, 2})},
       10,
       2,
       1,
       {5, 3},
       {{1, {0, 1, 0, 0, 2, 0}}},
       std::string(kOrder) + kOrder},
      {"a net with no line: fewer weights than nets",
       40,
       {net(1, 5), net(3, 7), cell(1, {1, 3})},
       10,
       3,
       1,
       {5, 7},
       {{1, {0, 1, 0, 0, 3, 0}}},
       kOrder},
      {"a net line beyond the net count keeps no weight",
       40,
       {net(1, 5), net(1, 3), cell(1, {1, 1})},
       10,
       1,
       1,
       {5},
       {{1, {0, 1, 0, 0, 1, 0}}},
       kOrder},
      {"cells take the slots in file order, whatever their numbers",
       8,
       {net(1, 1), cell(3, {1, 1}), cell(1, {1, 1}), cell(2, {1, 1})},
       2,
       1,
       3,
       {1},
       {{3, {0, 1, 0, 0, 1, 0}}, {1, {0, 1, 0, 0, 1, 0}}, {2, {0, 1, 0, 0, 1, 0}}},
       ""},
      {"a full lattice leaves the cell out with a message",
       4,
       {net(1, 1), cell(1, {1, 1}), cell(1, {1, 2}), cell(2, {2, 2})},
       1,
       1,
       2,
       {1},
       {{1, {0, 1, 0, 0, 1, 0}}, {1, {0, 1, 0, 0, 2, 0}}},
       kRoom},
      {"cells numbered 0 or below take slots but raise no count",
       8,
       {net(1, 1), cell(0, {1, 1}), cell(-2, {1, 1}), cell(1, {1, 1})},
       2,
       1,
       1,
       {1},
       {{0, {0, 1, 0, 0, 1, 0}}, {-2, {0, 1, 0, 0, 1, 0}}},
       kRoom},
      {"both messages in the order of their lines",
       4,
       {cell(1, {1, 1}), cell(1, {1, 1}), net(2, 5), cell(1, {1, 1}), net(1, 2)},
       1,
       2,
       1,
       {5, 2},
       {{1, {0, 1, 0, 0, 1, 0}}},
       std::string(kRoom) + kOrder + kRoom + kOrder},
      {"a line of fewer than two nets has net 0 for the others; after five none count",
       40,
       {net(1, 1), cell(1, {7}), cell(2, {}), cell(3, {1, 2, 3, 4, 5, 6}), cell(4, {1, 2, 3, 4}),
        cell(5, {1, 2, 3})},
       10,
       1,
       5,
       {1},
       {{1, {0, 7, 0, 0, 0, 0}},
        {2, {0, 0, 0, 0, 0, 0}},
        {3, {1, 0, 2, 3, 4, 5}},
        {4, {1, 0, 2, 3, 0, 4}},
        {5, {1, 0, 2, 0, 3, 0}}},
       ""},
      {"the highest numbers count, not the lines",
       4,
       {net(1, 1), net(2, 1), cell(7, {1, 2})},
       1,
       2,
       7,
       {1, 1},
       {{7, {0, 1, 0, 0, 2, 0}}},
       ""},
  };
  for (const Case& c : cases) {
    const Built b = build(NetlistBuilder(c.width), c.lines);
    EXPECT_EQ(b.netlist.columnCount(), c.columns) << c.what;
    EXPECT_EQ(b.netlist.netCount(), c.nets) << c.what;
    EXPECT_EQ(b.netlist.cellCount(), c.cells) << c.what;
    EXPECT_EQ(testing::weightsOf(b.netlist), c.weights) << c.what;
    EXPECT_EQ(keptCells(b.netlist), c.kept) << c.what;
    EXPECT_EQ(b.err, c.err) << c.what;
  }
}

// Counts given ahead hold whatever the lines name: a second pass over lines
// that changed since the first keeps what the first pass's counts allow.
TEST(NetlistBuilder, CountsGivenAheadHold) {
  // One column and a cell count of 2 make two slots. Net 2 does not raise the net count, so its
  // weight is dropped, and cell 5 is kept despite its number because only the slots limit cells.
  NetlistSizes counts;
  counts.columnCount = 1;
  counts.netCount = 1;
  counts.cellCount = 2;
  const Built b = build(NetlistBuilder(counts),
                        {net(1, 5), net(2, 6), cell(1, {1, 1}), cell(5, {1, 1}), cell(1, {1, 1})});
  EXPECT_EQ(b.netlist.netCount(), 1);
  EXPECT_EQ(b.netlist.cellCount(), 2);
  EXPECT_EQ(testing::weightsOf(b.netlist), (std::vector<std::int32_t>{5}));
  EXPECT_EQ(keptCells(b.netlist),
            (std::vector<Kept>{{1, {0, 1, 0, 0, 1, 0}}, {5, {0, 1, 0, 0, 1, 0}}}));
  // The second net line is in its place; only the third cell line finds no slot.
  EXPECT_EQ(b.err, kRoom);
}

TEST(NetlistBuilder, TellsWhenALineToComeCouldTakeOutWhatItKeeps) {
  struct Case {
    const char* what;
    std::int32_t width;
    std::vector<Line> lines;
    // True while every net line so far has a place within the highest net number and every cell
    // line a slot. Nets 2 then 1 fit a count of 2; net 1 twice does not fit a count of 1.
    bool keepsAll;
  };
  const Case cases[] = {
      {"nothing yet", 4, {}, true},
      {"in order", 8, {net(1, 1), net(2, 1), cell(1, {1, 1}), cell(1, {1, 1})}, true},
      {"out of order, but below the net count", 40, {net(2, 1), net(1, 1)}, true},
      {"a net line in the place of the net count", 40, {net(1, 1), net(1, 1)}, false},
      {"more cells than slots so far", 4, {cell(1, {1, 1}), cell(1, {1, 1})}, false},
      {"as many as the slots", 8, {cell(1, {1, 1}), cell(1, {1, 1})}, true},
      {"no column", 3, {cell(1, {1, 1})}, false},
  };
  for (const Case& c : cases) {
    // Asked before any build, while the counts still come from the lines added so far.
    NetlistBuilder builder(c.width);
    testing::addTo(builder, c.lines);
    EXPECT_EQ(builder.keepsAllSoFar(), c.keepsAll) << c.what;
  }
}

// The builder against the reader (and two plain passes written apart from
// both) on the same lines as the text of a file: every field and every
// warning, on random lines of every kind the format has, counts found from
// the lines and given ahead alike.
TEST(NetlistBuilder, BuildsWhatTheReaderReadsFromTheSameLines) {
  RandomSource random;
  // A fixed seed gives the same files on every run, so a failure can be repeated.
  random.seedRandom(2718);
  for (int file = 0; file < 1500; ++file) {
    const testing::NetlistLines lines = testing::randomLines(random);
    const std::string text = testing::textOf(lines);
    std::ostringstream readErr;
    const Netlist read = loadNetlistText(text, readErr);
    const oracle::PlainNetlist plain = oracle::readPlainly(text);
    const Built found = build(NetlistBuilder(lines.width), lines.lines);
    // The scan goes through the text once just for the counts, which the second builder then gets
    // before its first line. They equal what the first builder finds by its last line, so both
    // must give the same netlist and messages.
    LineReader scan(text);
    const Built given = build(NetlistBuilder(scanNetlistSizes(scan)), lines.lines);
    // Goes by pointer so neither result is copied. The ASSERT checks here end the test at the
    // first file that differs, with its text printed.
    for (const Built* b : {&found, &given}) {
      ASSERT_EQ(b->err, readErr.str()) << text;
      ASSERT_EQ(b->err, plain.err) << text;
      testing::expectSameNetlist(b->netlist, read, text);
      ASSERT_EQ(testing::weightsOf(b->netlist), plain.weights) << text;
    }
  }
}

}  // namespace
}  // namespace orvalen
