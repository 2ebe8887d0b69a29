#include "netlist/netlist_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/random_source.h"
#include "netlist/line_reader.h"
#include "oracle/plain_reader.h"
#include "test_support.h"

namespace orvalen {
namespace {

using testing::countOf;
using testing::loadText;
using Rows = std::vector<std::vector<std::int32_t>>;

// Cell numbers of the first placement, row by row up to the last occupied row.
Rows numbersOf(const testing::Loaded& loaded) {
  Rows rows;
  for (std::int32_t r = 0; r < loaded.lattice.occupiedRows(); ++r) {
    auto& numbers = rows.emplace_back();
    for (const CellId cell : loaded.lattice.row(r)) {
      numbers.push_back(loaded.netlist.cell(cell).number);
    }
  }
  return rows;
}

std::vector<std::int32_t> weightsOf(const Netlist& netlist) {
  return std::vector<std::int32_t>(netlist.netWeights().begin(), netlist.netWeights().end());
}

TEST(NetlistReader, ReadsTheExampleFile) {
  const auto loaded = loadText("12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n");
  const Netlist& n = loaded.netlist;
  EXPECT_EQ(loaded.err, "");
  EXPECT_EQ(n.columnCount(), 3);
  EXPECT_EQ(n.netCount(), 2);
  EXPECT_EQ(n.cellCount(), 3);
  EXPECT_EQ(weightsOf(n), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(loaded.lattice.getRows(), 3);
  EXPECT_EQ(loaded.lattice.getColumns(), 3);
  EXPECT_EQ(numbersOf(loaded), (Rows{{1, 2, 3}}));
  EXPECT_EQ(n.cells()[0].pins, (std::array<std::int32_t, 6>{0, 1, 0, 0, 2, 0}));
  EXPECT_EQ(n.cells()[1].pins, (std::array<std::int32_t, 6>{2, 0, 1, 0, 1, 0}));
}

TEST(NetlistReader, WidthLineGivesTheColumns) {
  struct Case {
    const char* width;
    std::int32_t columns;
  };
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
    EXPECT_EQ(loaded.netlist.columnCount(), c.columns) << c.width;
    EXPECT_EQ(loaded.netlist.netCount(), 1);
    EXPECT_EQ(loaded.netlist.cellCount(), 1);
  }
}

TEST(NetlistReader, UnusableFilesAllocateNothing) {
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
    EXPECT_FALSE(loaded.netlist.isUsable()) << text;
    EXPECT_TRUE(loaded.netlist.cells().empty());
    EXPECT_TRUE(loaded.netlist.netWeights().empty());
    EXPECT_EQ(loaded.err, "");
  }
}

TEST(NetlistReader, MissingPathAndDirectoryAreUnusable) {
  std::ostringstream err;
  EXPECT_FALSE(loadNetlist("/nonexistent/orvalen/netlist", err).isUsable());
  EXPECT_FALSE(loadNetlist(std::filesystem::temp_directory_path().string(), err).isUsable());
  EXPECT_EQ(err.str(), "");
}

TEST(NetlistReader, WeightsFollowTheOrderOfNetLines) {
  struct Case {
    const char* nets;
    std::vector<std::int32_t> weights;
    int warnings;
  };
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
    EXPECT_EQ(weightsOf(loaded.netlist), c.weights) << c.nets;
    EXPECT_EQ(countOf(loaded.err, "Danger Pelmark! Nets not defined in order\n"), c.warnings)
        << c.nets;
  }
  const auto sparse = loadText("40\nN1 5\nN3 7\nC1 N1 N2\n");
  EXPECT_EQ(sparse.netlist.netCount(), 3);
  EXPECT_EQ(sparse.netlist.weightOf(3), 0);
  EXPECT_EQ(sparse.netlist.weightOf(2), 7);
}

TEST(NetlistReader, CellLinesTakeTwoToFiveNetTokens) {
  using Pins = std::array<std::int32_t, 6>;
  struct Case {
    const char* line;
    std::int32_t number;
    Pins pins;
  };
  const Case cases[] = {
      {"C4 N7 N9", 4, {0, 7, 0, 0, 9, 0}}, {"C4 N1 N2 N3 N4 N5 N6 N7", 4, {1, 0, 2, 3, 4, 5}},
      {"C1 X3 Y4", 1, {0, 3, 0, 0, 4, 0}}, {"C1 12 N", 1, {0, 2, 0, 0, 0, 0}},
      {"C1 N5", 1, {0, 5, 0, 0, 0, 0}},  // a short line: the missing net is 0
      {"C1", 1, {0, 0, 0, 0, 0, 0}},       {"  \tC1 N2 N3 N4", 1, {2, 0, 3, 0, 4, 0}},
  };
  for (const Case& c : cases) {
    const auto loaded = loadText(std::string("40\nN1 1\n") + c.line + "\n");
    ASSERT_EQ(loaded.netlist.cells().size(), 1u) << c.line;
    EXPECT_EQ(loaded.netlist.cells()[0].number, c.number);
    EXPECT_EQ(loaded.netlist.cells()[0].pins, c.pins) << c.line;
  }
}

TEST(NetlistReader, OtherLinesAreIgnored) {
  const auto loaded = loadText("40\nn1 5\nc2 N1 N1\n# C9 N1 N1\nX N1\nN1 5\n\n \t\nC1 N1 N1\n");
  EXPECT_EQ(loaded.netlist.netCount(), 1);
  EXPECT_EQ(loaded.netlist.cellCount(), 1);
  EXPECT_EQ(loaded.netlist.cells().size(), 1u);
}

TEST(NetlistReader, CellsFillTheLatticeInFileOrder) {
  const auto loaded = loadText("8\nN1 1\nC3 N1 N1\nC1 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.lattice.getRows(), 3);
  EXPECT_EQ(numbersOf(loaded), (Rows{{3, 1}, {2}}));
}

TEST(NetlistReader, NonPositiveCellNumbersArePlacedButDoNotCount) {
  const auto loaded = loadText("8\nN1 1\nC0 N1 N1\nC-4 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.netlist.cellCount(), 2);
  EXPECT_EQ(numbersOf(loaded), (Rows{{0, -4}, {2}}));
}

TEST(NetlistReader, FullLatticeDropsTheCellWithAMessage) {
  const auto loaded = loadText("4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n");
  EXPECT_EQ(loaded.err, "Out of room in Cell Lattice\n");
  EXPECT_EQ(numbersOf(loaded), (Rows{{1}, {1}}));
  EXPECT_EQ(loaded.netlist.cells().size(), 2u);
}

TEST(NetlistReader, LongLinesArriveInPiecesOf1023Characters) {
  // The piece boundary splits "C2" off a padded line: it becomes a cell line.
  const std::string padding(1023 - 4, ' ');
  const std::string text = "40\nN1 1" + padding + "C2 N1 N1\nC1 N1 N1\n";
  const auto loaded = loadText(text);
  EXPECT_EQ(loaded.netlist.cellCount(), 2);
  EXPECT_EQ(numbersOf(loaded), (Rows{{2, 1}}));

  // A token straddling the boundary is split in two.
  const std::string straddle = "40\nN1 1\n" + std::string(1021, ' ') + "C13 N1 N1\n";
  const auto split = loadText(straddle);
  EXPECT_EQ(split.netlist.cellCount(), 1);  // "C1", then "3 N1 N1" is ignored
  ASSERT_EQ(split.netlist.cells().size(), 1u);
  EXPECT_EQ(split.netlist.cells()[0].pins, (std::array<std::int32_t, 6>{}));

  // A width line longer than a piece: its rest is read as further lines.
  const std::string wide = "40" + std::string(1021, ' ') + "N1 1\nC1 N1 N1\n";
  EXPECT_EQ(loadText(wide).netlist.netCount(), 1);
}

// Numbers of every length, as the last token of a line and with room after
// them, ended by each separator or by other characters: each is read by the
// rules of parseDecimalInteger (digits up to the first other character,
// saturating at the int32 range).
TEST(NetlistReader, NumbersOfEveryLengthAndEnding) {
  struct Case {
    std::string text;  // a net token's text after its lead
    std::int32_t value;
  };
  const Case cases[] = {
      {"7", 7},
      {"42", 42},
      {"905", 905},
      {"1000", 1000},
      {"12345", 12345},
      {"600001", 600001},
      {"9999999", 9999999},
      {"12345678", 12345678},
      {"123456789", 123456789},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"99999999999", 2147483647},
      {"0000012", 12},
      {"00000000000000000003", 3},
      {"12x", 12},
      {"1234567x", 1234567},
      {"12345678x", 12345678},
      {"1e5", 1},
      {"+5", 5},
      {"-3", -3},
      {"", 0},
      {"x1", 0},
      {"12:", 12},  // the characters either side of the digits
      {"12/", 12},
      {":5", 0},
      {"/5", 0},
  };
  for (const Case& c : cases) {
    for (const std::string after : {"\n", " \n", "\t\n", "           \n", "\t          \n"}) {
      SCOPED_TRACE("N" + c.text + " then " + std::to_string(after.size()) + " bytes");
      // The number as a cell's first net and its last, and as a cell's number.
      const std::string nets =
          "C1 N" + c.text + after.substr(0, after.size() - 1) + " N" + c.text + after;
      const auto loaded = loadText("400\nN1 1\n" + nets + "C" + c.text + after);
      ASSERT_EQ(loaded.netlist.cells().size(), 2u);
      EXPECT_EQ(loaded.netlist.cells()[0].pins,
                (std::array<std::int32_t, 6>{0, c.value, 0, 0, c.value, 0}));
      EXPECT_EQ(loaded.netlist.cells()[1].number, c.value);
      // The width line, weights and net numbers go through the same reading.
      const auto weighted = loadText("400\nN" + c.text + " " + c.text + after + "C1 N1 N1\n");
      EXPECT_EQ(weighted.netlist.netCount(), std::max(c.value, 0));
    }
  }
}

TEST(NetlistReader, LineEndsAndOddBytes) {
  const auto crlf = loadText("12\r\nN1 2\r\nN2 1\r\nC1 N1 N2\r\nC2 N2 N1 N1\r\n");
  const auto lf = loadText("12\nN1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\n");
  EXPECT_EQ(weightsOf(crlf.netlist), weightsOf(lf.netlist));
  EXPECT_EQ(numbersOf(crlf), numbersOf(lf));
  EXPECT_EQ(crlf.netlist.cells()[1].pins, lf.netlist.cells()[1].pins);

  // A carriage return alone ends no line: the whole file is the width line.
  const auto cr = loadText("12\rN1 2\rC1 N1 N1\r");
  EXPECT_EQ(cr.netlist.columnCount(), 3);
  EXPECT_EQ(cr.netlist.netCount(), 0);

  // A NUL ends the text of its piece, and only of that piece.
  const auto nul = loadText(std::string("12\nN1 2\nC1 N1\0 N7\nC2 N1 N1\nC3 N1 N1\n", 36));
  ASSERT_EQ(nul.netlist.cells().size(), 3u);
  EXPECT_EQ(nul.netlist.cells()[0].pins[4], 0);
  for (std::size_t c = 1; c < 3; ++c) {
    EXPECT_EQ(nul.netlist.cells()[c].number, static_cast<std::int32_t>(c + 1));
    EXPECT_EQ(nul.netlist.cells()[c].pins, (std::array<std::int32_t, 6>{0, 1, 0, 0, 1, 0}));
  }

  // No line feed at the end.
  EXPECT_EQ(loadText("12\nN1 2\nC1 N1 N1").netlist.cells().size(), 1u);
}

// A carriage return before a line feed is dropped wherever it stands: after a
// blank (where a kept one would be a token of its own: a third net "\r"), and
// with the two split by the end of what one read of the file takes in (the
// reader takes the file in 65536-byte blocks).
TEST(NetlistReader, CarriageReturnsBeforeLineFeedsAreDropped) {
  const std::string lf = "12\nN1 2 \nN2 1\t\nC1 N1 N2 \nC2 N2 N1\t\n";
  std::string crlf;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  // Comment lines push the "\r\n" after "C1 N1 N2 " across the first block.
  const std::string cellLine = "C1 N1 N2 \r\n";
  std::string padded = "12\r\nN1 2\r\nN2 1\r\n";
  while (padded.size() + 200 < 65536) {
    padded += "# " + std::string(96, 'x') + "\r\n";
  }
  // The cell line's carriage return, 2 before its end, is the block's last byte.
  padded += std::string(65535 - (cellLine.size() - 2) - 2 - padded.size(), '#') + "\r\n";
  padded += cellLine + "C2 N2 N1\r\n";
  ASSERT_EQ(padded.substr(65535, 2), "\r\n");

  const auto expected = testing::loadText(lf);
  ASSERT_EQ(expected.netlist.cells().size(), 2u);
  EXPECT_EQ(expected.netlist.cells()[0].pins, (std::array<std::int32_t, 6>{0, 1, 0, 0, 2, 0}));
  for (const std::string* text : {&crlf, &padded}) {
    const auto loaded = testing::loadText(*text);
    EXPECT_EQ(weightsOf(loaded.netlist), weightsOf(expected.netlist));
    ASSERT_EQ(loaded.netlist.cells().size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(loaded.netlist.cells()[c].pins, expected.netlist.cells()[c].pins)
          << "cell line " << c + 1 << (text == &padded ? " across a block" : "");
    }
  }
}

// The reader remembers where the next carriage return and NUL stand within
// what it has read; a new block of the file starts afresh. Each case stands
// in the second block, after a first block that holds neither byte.
TEST(NetlistReader, LaterBlocksFindTheirOwnCarriageReturnsAndNuls) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
    std::array<std::int32_t, 6> firstPins;
  };
  const Case cases[] = {
      {std::string("C1 N1\0 N2\n", 10), {"C1 N1"}, {0, 1, 0, 0, 0, 0}},
      {"C1 N1\r\nC2 N2\n", {"C1 N1\n", "C2 N2\n"}, {0, 1, 0, 0, 0, 0}},
      {std::string("C1 N2 N1\r\0\n", 11), {"C1 N2 N1\r"}, {0, 2, 0, 0, 1, 0}},
  };
  std::string header = "12\nN1 1\nN2 1\n";
  while (header.size() <= 65536) {
    header += "# " + std::string(96, 'x') + "\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pieces.front());
    const testing::TempFile file(header + c.text);
    const FilePtr opened = openNetlistFile(file.path());
    ASSERT_TRUE(opened);
    LineReader lines(opened.get());
    std::vector<std::string> pieces;
    std::string_view piece;
    while (lines.next(piece)) {
      pieces.emplace_back(piece);
    }
    ASSERT_GT(pieces.size(), c.pieces.size());
    EXPECT_EQ(std::vector<std::string>(pieces.end() - static_cast<std::ptrdiff_t>(c.pieces.size()),
                                       pieces.end()),
              c.pieces);
    const auto loaded = loadText(header + c.text);
    ASSERT_FALSE(loaded.netlist.cells().empty());
    EXPECT_EQ(loaded.netlist.cells()[0].pins, c.firstPins);
  }
}

// Reading the bytes from memory gives what reading them from a file gives.
TEST(NetlistReader, BytesReadAsTheFileWouldBe) {
  const std::string texts[] = {"12\nN2 2\nN1 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2",
                               "4\r\nN1 1\r\nC1 N1 N1\r\nC1 N1 N1\r\nC2 N1 N1\r",
                               std::string("8\nN1 1\nC1 N1\0 N7\nC2 N1 N1\n", 26), "3\nN1 1\n"};
  for (const std::string& text : texts) {
    const auto fromFile = testing::loadText(text);
    std::ostringstream err;
    const Netlist fromBytes = loadNetlistText(text, err);
    EXPECT_EQ(err.str(), fromFile.err);
    EXPECT_EQ(fromBytes.columnCount(), fromFile.netlist.columnCount());
    EXPECT_EQ(fromBytes.netCount(), fromFile.netlist.netCount());
    EXPECT_EQ(fromBytes.cellCount(), fromFile.netlist.cellCount());
    EXPECT_EQ(weightsOf(fromBytes), weightsOf(fromFile.netlist));
    ASSERT_EQ(fromBytes.cells().size(), fromFile.netlist.cells().size());
    for (std::size_t c = 0; c < fromBytes.cells().size(); ++c) {
      EXPECT_EQ(fromBytes.cells()[c].number, fromFile.netlist.cells()[c].number);
      EXPECT_EQ(fromBytes.cells()[c].pins, fromFile.netlist.cells()[c].pins);
    }
  }
}

// The reader keeps what the second pass would keep as it scans, while that
// is sure whatever lines follow, and reads the file a second time only when
// it is not. Either way it must give what two plain passes give: here on
// files whose later lines raise the net or cell count after earlier lines
// seemed to go past it, whose lattices run full, whose warnings of both
// kinds interleave, and on random small files of every such kind.
TEST(NetlistReader, AgreesWithTwoPlainPasses) {
  const auto expectSame = [](const std::string& text) {
    const oracle::PlainNetlist plain = oracle::readPlainly(text);
    std::ostringstream textErr;
    const Netlist fromText = loadNetlistText(text, textErr);
    const auto fromFile = loadText(text);
    for (const auto& [netlist, err] :
         {std::pair<const Netlist&, std::string>(fromText, textErr.str()),
          std::pair<const Netlist&, std::string>(fromFile.netlist, fromFile.err)}) {
      ASSERT_EQ(err, plain.err) << text;
      ASSERT_EQ(netlist.columnCount(), plain.columnCount) << text;
      ASSERT_EQ(netlist.netCount(), plain.netCount) << text;
      ASSERT_EQ(netlist.cellCount(), plain.cellCount) << text;
      ASSERT_EQ(weightsOf(netlist), plain.weights) << text;
      ASSERT_EQ(netlist.cells().size(), plain.cells.size()) << text;
      for (std::size_t c = 0; c < plain.cells.size(); ++c) {
        ASSERT_EQ(netlist.cells()[c].number, plain.cells[c].number) << text;
        ASSERT_EQ(netlist.cells()[c].pins, plain.cells[c].pins) << text;
      }
    }
  };
  const char* files[] = {
      // A net line past the net count so far, then one that raises it.
      "40\nN1 5\nN1 3\nN3 2\nC1 N1 N2\n",
      // A cell line past the slots so far (one column), then one that adds rows.
      "4\nN1 1\nC1 N1 N1\nC1 N1 N2\nC5 N1 N1\n",
      // A full lattice, its messages among the net-order warnings.
      "4\nC1 N1 N1\nC1 N1 N1\nN2 5\nC1 N1 N1\nN1 2\n",
      // Out of order but sure: the warnings alone.
      "40\nN2 5\nN1 3\nC2 N1 N2\nC1 N2 N1\n",
      // A negative width: no cell finds a slot.
      "-8\nN1 1\nC1 N1 N1\n",
  };
  for (const char* text : files) {
    expectSame(text);
  }
  RandomSource random;
  random.seedRandom(31);
  const char* widths[] = {"4", "8", "12", "40", "3", "-8", "x"};
  for (int file = 0; file < 2000; ++file) {
    std::string text = widths[random.randomInRange(0, 6)];
    text += "\n";
    const std::int32_t lines = random.randomInRange(0, 14);
    for (std::int32_t l = 0; l < lines; ++l) {
      switch (random.randomInRange(0, 5)) {
        case 0:
        case 1:
          text.append("N").append(std::to_string(random.randomInRange(-1, 5)));
          if (random.randomInRange(0, 5) != 0) {
            text.append(" ").append(std::to_string(random.randomInRange(-2, 9)));
          }
          break;
        case 2:
        case 3:
        case 4: {
          text.append("C").append(std::to_string(random.randomInRange(-1, 6)));
          const std::int32_t nets = random.randomInRange(0, 6);
          for (std::int32_t k = 0; k < nets; ++k) {
            text.append(" N").append(std::to_string(random.randomInRange(0, 6)));
          }
          break;
        }
        default:
          text += random.randomInRange(0, 1) == 0 ? "" : " \tx";
      }
      text += random.randomInRange(0, 7) == 0 ? "\r\n" : "\n";
    }
    expectSame(text);
  }
}

TEST(NetlistReader, SecondPassThatCannotOpenLeavesNothing) {
  testing::TempFile file("12\nN1 2\nC1 N1 N1\n");
  int opened = 0;
  const NetlistOpener onlyOnce = [&](const std::string& path) {
    return ++opened == 1 ? openNetlistFile(path) : FilePtr();
  };
  std::ostringstream err;
  const Netlist netlist = loadNetlist(file.path(), err, onlyOnce);
  EXPECT_EQ(opened, 2);
  EXPECT_FALSE(netlist.isUsable());
  EXPECT_EQ(netlist.cellCount(), 0);
  EXPECT_TRUE(netlist.cells().empty());
}

// Programs built with the first releases call the reader by its old names,
// an opener of their own among the arguments.
TEST(NetlistReader, TheOldNamesStillRead) {
  testing::TempFile file("12\nN1 2\nC1 N1 N1\nC2 N1 N1\n");
  int opened = 0;
  const NetlistOpener counting = [&](const std::string& path) {
    ++opened;
    return openNetlistFile(path);
  };
  std::ostringstream err;
  const Netlist fromPath = readNetlist(file.path(), err, counting);
  EXPECT_EQ(opened, 2);  // the opener given, not the default one
  EXPECT_EQ(fromPath.cellCount(), 2);
  EXPECT_EQ(fromPath.columnCount(), 3);
  const Netlist fromText = readNetlistText("12\nN1 2\nC1 N1 N1\nC2 N1 N1\n", err);
  EXPECT_EQ(fromText.cellCount(), 2);
  EXPECT_EQ(fromText.weightOf(1), 2);
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace orvalen
