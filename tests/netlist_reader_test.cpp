/*
 * Checks how loadNetlist turns netlist text into a PlacementState: the first line gives the width,
 * later lines starting with N or C give nets and cells. Most tests hand literal text to loadText
 * and compare the returned state and the messages collected in err; two call loadNetlist directly,
 * to pass bad paths or a failing opener. The net and cell counts come from the highest number
 * named, not from how many lines there are, and the lattice dimensions follow from those counts
 * and the width.
 */
#include "netlist/netlist_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvalen {
namespace {

using testing::countOf;
using testing::loadText;
using Rows = std::vector<std::vector<std::int32_t>>;

// Cell numbers of the working lattice, row by row up to the last occupied row.
Rows numbersOf(const PlacementState& state) {
  Rows rows;
  const CellLattice& lattice = state.workingLattice;
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    auto& numbers = rows.emplace_back();
    for (const CellId cell : lattice.row(r)) {
      // The lattice holds indexes into state.cells, not the numbers written in the file, so
      // repeated, zero and negative numbers can still be told apart by position.
      numbers.push_back(state.cells[static_cast<std::size_t>(cell)].number);
    }
  }
  return rows;
}

TEST(NetlistReader, ReadsTheExampleFile) {
  const auto loaded = loadText("12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n");
  const PlacementState& s = loaded.state;
  EXPECT_EQ(loaded.err, "");
  EXPECT_EQ(s.columnCount, 3);
  EXPECT_EQ(s.netCount, 2);
  EXPECT_EQ(s.cellCount, 3);
  EXPECT_EQ(s.netWeights, (std::vector<std::int32_t>{2, 1}));
  // One row per cell counted, so the three cells fit in the first row and the other two rows stay
  // empty.
  EXPECT_EQ(s.workingLattice.getRows(), 3);
  EXPECT_EQ(s.workingLattice.getColumns(), 3);
  EXPECT_EQ(numbersOf(s), (Rows{{1, 2, 3}}));
  // Two nets go to slots 1 and 4, three nets to slots 0, 2 and 4. An unused slot holds 0.
  EXPECT_EQ(s.cells[0].pins, (std::array<std::int32_t, 6>{0, 1, 0, 0, 2, 0}));
  EXPECT_EQ(s.cells[1].pins, (std::array<std::int32_t, 6>{2, 0, 1, 0, 1, 0}));
}

TEST(NetlistReader, WidthLineGivesTheColumns) {
  struct Case {
    const char* width;
    std::int32_t columns;
  };
  // Columns are the width divided by 4, truncated toward zero: 7 gives 1 and -3 gives 0, but -4
  // gives -1. Text that starts with no number counts as 0, and a number too large stops at
  // 2147483647, which gives 536870911.
  const Case cases[] = {{"40", 10},
                        {"7", 1},
                        {"4", 1},
                        {"3", 0},
                        {"-3", 0},
                        {"-4", -1},
                        {"abc", 0},
                        {"N8", 0},
                        {"C12", 0},
                        {"  \t 16 99", 4},
                        {"99999999999", 536870911}};
  for (const Case& c : cases) {
    const auto loaded = loadText(std::string(c.width) + "\nN1 1\nC1 N1 N1\n");
    EXPECT_EQ(loaded.state.columnCount, c.columns) << c.width;
    EXPECT_EQ(loaded.state.netCount, 1);
    EXPECT_EQ(loaded.state.cellCount, 1);
  }
}

TEST(NetlistReader, UnusableFilesAllocateNothing) {
  // Each text leaves columns, nets or cells without a positive count. The last has no width line,
  // so its net line is taken as the width and gives 0 columns.
  const char* files[] = {"3\nN1 1\nC1 N1 N2\n",
                         "40\nC1 N1 N2\n",
                         "40\nN1 1\n",
                         "40\nN0 1\nC0 N1 N1\n",
                         "-8\nN1 1\nC1 N1 N1\n",
                         "",
                         "\n\n\n",
                         "N1 1\nC1 N1 N1\n"};
  for (const char* text : files) {
    const auto loaded = loadText(text);
    EXPECT_FALSE(isUsable(loaded.state)) << text;
    EXPECT_TRUE(loaded.state.cells.empty());
    EXPECT_TRUE(loaded.state.netWeights.empty());
    EXPECT_EQ(loaded.err, "");
  }
}

TEST(NetlistReader, MissingPathAndDirectoryAreUnusable) {
  PlacementState state;
  std::ostringstream err;
  loadNetlist("/nonexistent/orvalen/netlist", state, err);
  EXPECT_FALSE(isUsable(state));
  loadNetlist(std::filesystem::temp_directory_path().string(), state, err);
  EXPECT_FALSE(isUsable(state));
  // Both failed loads share err, so this one check shows that neither wrote a message.
  EXPECT_EQ(err.str(), "");
}

TEST(NetlistReader, WeightsFollowTheOrderOfNetLines) {
  struct Case {
    const char* nets;
    std::vector<std::int32_t> weights;
    int warnings;
  };
  // Weights are stored by the position of the net line, and a line warns when its number differs
  // from that position. In the last case N2 fits only the second line, so the other three warn,
  // and only two weights are kept because the highest net is 2.
  const Case cases[] = {
      {"N1 5\nN2 3\n", {5, 3}, 0},
      {"N2 5\nN1 3\n", {5, 3}, 2},
      {"N1 5\nN3 7\n", {5, 7}, 1},  // entry 2 is weighed by no line: 0
      {"N1 -2\nN2 2x\nN3 x\n", {-2, 2, 0}, 0},
      {"N1 4 9 9\nN2\n", {4, 0}, 0},             // extra tokens ignored, a missing weight is 0
      {"N1 1\nN 2\nNet5 3\nN2 4\n", {1, 2}, 3},  // N and Net5 name net 0
      {"N2 1\nN2 2\nN2 3\nN2 4\n", {1, 2}, 3},   // lines past netCount keep no weight
  };
  for (const Case& c : cases) {
    const auto loaded = loadText(std::string("40\n") + c.nets + "C1 N1 N2\n");
    EXPECT_EQ(loaded.state.netWeights, c.weights) << c.nets;
    EXPECT_EQ(countOf(loaded.err, "Danger Pelmark! Nets not defined in order\n"), c.warnings)
        << c.nets;
  }
  const auto sparse = loadText("40\nN1 5\nN3 7\nC1 N1 N2\n");
  EXPECT_EQ(sparse.state.netCount, 3);
  // weightOf counts from 1. The 7 written for N3 sits in the second position, so net 2 gets it and
  // net 3, past the stored weights, reads as 0.
  EXPECT_EQ(sparse.state.weightOf(3), 0);
  EXPECT_EQ(sparse.state.weightOf(2), 7);
}

TEST(NetlistReader, CellLinesTakeTwoToFiveNetTokens) {
  using Pins = std::array<std::int32_t, 6>;
  struct Case {
    const char* line;
    std::int32_t number;
    Pins pins;
  };
  // A net token loses its first character whatever it is, so X3 is net 3 and 12 is net 2. Five
  // nets fill every slot but slot 1, and tokens after the fifth are dropped.
  const Case cases[] = {
      {"C4 N7 N9", 4, {0, 7, 0, 0, 9, 0}}, {"C4 N1 N2 N3 N4 N5 N6 N7", 4, {1, 0, 2, 3, 4, 5}},
      {"C1 X3 Y4", 1, {0, 3, 0, 0, 4, 0}}, {"C1 12 N", 1, {0, 2, 0, 0, 0, 0}},
      {"C1 N5", 1, {0, 5, 0, 0, 0, 0}},  // a short line: the missing net is 0
      {"C1", 1, {0, 0, 0, 0, 0, 0}},       {"  \tC1 N2 N3 N4", 1, {2, 0, 3, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    const auto loaded = loadText(std::string("40\nN1 1\n") + c.line + "\n");
    ASSERT_EQ(loaded.state.cells.size(), 1u) << c.line;
    EXPECT_EQ(loaded.state.cells[0].number, c.number);
    EXPECT_EQ(loaded.state.cells[0].pins, c.pins) << c.line;
  }
}

TEST(NetlistReader, OtherLinesAreIgnored) {
  // The marker must be a capital letter and the first thing on the line after blanks. Were c2 or
  // the C9 behind the # read as cells, cellCount would be 2 or 9.
  const auto loaded = loadText("40\nn1 5\nc2 N1 N1\n# C9 N1 N1\nX N1\nN1 5\n\n \t\nC1 N1 N1\n");
  EXPECT_EQ(loaded.state.netCount, 1);
  EXPECT_EQ(loaded.state.cellCount, 1);
  EXPECT_EQ(loaded.state.cells.size(), 1u);
}

TEST(NetlistReader, CellsFillTheLatticeInFileOrder) {
  const auto loaded = loadText("8\nN1 1\nC3 N1 N1\nC1 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.state.workingLattice.getRows(), 3);
  EXPECT_EQ(numbersOf(loaded.state), (Rows{{3, 1}, {2}}));
}

TEST(NetlistReader, NonPositiveCellNumbersArePlacedButDoNotCount) {
  // The highest number is 2, so there are 2 rows of 2 columns: room for all three cells although
  // two of them add nothing to the count.
  const auto loaded = loadText("8\nN1 1\nC0 N1 N1\nC-4 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.state.cellCount, 2);
  EXPECT_EQ(numbersOf(loaded.state), (Rows{{0, -4}, {2}}));
}

TEST(NetlistReader, FullLatticeDropsTheCellWithAMessage) {
  // The highest cell number is 2 and the width gives 1 column, so there are two slots. The
  // repeated C1 takes the second, and C2 finds none left.
  const auto loaded = loadText("4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.err, "Out of room in Cell Lattice\n");
  EXPECT_EQ(numbersOf(loaded.state), (Rows{{1}, {1}}));
  EXPECT_EQ(loaded.state.cells.size(), 2u);
}

TEST(NetlistReader, LongLinesArriveInPiecesOf1023Characters) {
  // The piece boundary splits "C2" off a padded line: it becomes a cell line.
  const std::string padding(1023 - 4, ' ');
  const std::string text = "40\nN1 1" + padding + "C2 N1 N1\nC1 N1 N1\n";
  // "N1 1" and its padding fill exactly 1023 characters, so the next piece begins with C2.
  const auto loaded = loadText(text);
  EXPECT_EQ(loaded.state.cellCount, 2);
  EXPECT_EQ(numbersOf(loaded.state), (Rows{{2, 1}}));

  // A token straddling the boundary is split in two.
  const std::string straddle = "40\nN1 1\n" + std::string(1021, ' ') + "C13 N1 N1\n";
  const auto split = loadText(straddle);
  EXPECT_EQ(split.state.cellCount, 1);  // "C1", then "3 N1 N1" is ignored
  ASSERT_EQ(split.state.cells.size(), 1u);
  // The first piece ends after "C1" and so carries no nets, which leaves all six slots 0.
  EXPECT_EQ(split.state.cells[0].pins, (std::array<std::int32_t, 6>{}));

  // A width line longer than a piece: its rest is read as further lines.
  const std::string wide = "40" + std::string(1021, ' ') + "N1 1\nC1 N1 N1\n";
  EXPECT_EQ(loadText(wide).state.netCount, 1);
}

TEST(NetlistReader, LineEndsAndOddBytes) {
  const auto crlf = loadText("12\r\nN1 2\r\nN2 1\r\nC1 N1 N2\r\nC2 N2 N1 N1\r\n");
  const auto lf = loadText("12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\n");
  EXPECT_EQ(crlf.state.netWeights, lf.state.netWeights);
  EXPECT_EQ(numbersOf(crlf.state), numbersOf(lf.state));
  EXPECT_EQ(crlf.state.cells[1].pins, lf.state.cells[1].pins);

  // A carriage return alone ends no line: the whole file is the width line.
  const auto cr = loadText("12\rN1 2\rC1 N1 N1\r");
  EXPECT_EQ(cr.state.columnCount, 3);
  EXPECT_EQ(cr.state.netCount, 0);

  // A NUL ends the text of its piece.
  const auto nul = loadText(std::string("12\nN1 2\nC1 N1\0 N7\nC2 N1 N1\n", 27));
  // The explicit length of 27 keeps the text after the NUL in the string. N7 is then cut from C1,
  // while C2 on the next line is still read.
  ASSERT_EQ(nul.state.cells.size(), 2u);
  EXPECT_EQ(nul.state.cells[0].pins[4], 0);

  // No line feed at the end.
  EXPECT_EQ(loadText("12\nN1 2\nC1 N1 N1").state.cells.size(), 1u);
}

TEST(NetlistReader, SecondPassThatCannotOpenLeavesNothing) {
  testing::TempFile file("12\nN1 2\nC1 N1 N1\n");
  int opened = 0;
  // The first open succeeds and the second returns an empty FilePtr, so the load fails after the
  // file has been read once. What that first pass found must not remain in the state.
  const NetlistOpener onlyOnce = [&](const std::string& path) {
    return ++opened == 1 ? openNetlistFile(path) : FilePtr();
  };
  PlacementState state;
  std::ostringstream err;
  loadNetlist(file.path(), state, err, onlyOnce);
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(isUsable(state));
  EXPECT_TRUE(state.cells.empty());
}

}  // namespace
}  // namespace orvalen
