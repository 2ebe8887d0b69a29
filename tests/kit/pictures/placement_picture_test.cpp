// The placement picture read back as a viewer would: cell colours against
// wire shares worked out by hand, legends and axes, where each net's box
// stands and which boxes --nets keeps, node names, the size of a picture,
// and the overview of a large design.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "design/report.h"
#include "hand_placement.h"
#include "kit/pictures/placement_picture.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"
#include "svg_reader.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

std::string drawn(const Folder& folder, const std::vector<std::string>& options,
                  const std::string& output = "p.svg") {
  std::vector<std::string> arguments = {"draw", folder.file("p.net"), folder.file("p.report"), "-o",
                                        folder.file(output)};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const Result r = kit(arguments);
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(folder.file(output)).value_or("");
}

const std::string kStart = "\n\n\nFinal Solution:\n";

// Four cells on 3 columns, placed by hand:
//   row 1: C1 C2 C3
//   row 2: C4
// Nets (weight): N1 (2) C1 C2, span 4; N2 (1) C1 C3 C4, span 4 (2 + 1) = 12;
// N3 (3) C3 C4, span 12; N4 (1) C2 C4, span 8. Each net's weight x span
// split among its cells: N1 4 each, N2 4 each, N3 18 each, N4 4 each. The
// cells' shares: C1 8, C2 8, C3 22, C4 26; the cost 8 + 12 + 36 + 8 = 64.
constexpr std::string_view kTinyNetlist =
    "12\nN1 2\nN2 1\nN3 3\nN4 1\nC1 N1 N2\nC2 N1 N4\nC3 N2 N3\nC4 N2 N3 N4\n";
const std::string kTinyReport =
    kStart + "Row 1: C1 C2 C3\nRow 2: C4\n\nCost of Final Solution: 64\n";

// Every test of the suite has the four cells at hand in `folder`.
class PlacementPicture : public ::testing::Test {
 protected:
  PlacementPicture() {
    folder.write("p.net", std::string(kTinyNetlist));
    folder.write("p.report", kTinyReport);
  }
  Folder folder;
};

// ---- Colours, legend, axes ------------------------------------------------------

TEST_F(PlacementPicture, CellColoursFollowTheirShareOfTheWire) {
  const auto all = elementsOf(drawn(folder, {}));
  const std::map<int, double> shares = {{1, 8}, {2, 8}, {3, 22}, {4, 26}};
  const auto cells = select(all, "rect", "cell");
  ASSERT_EQ(cells.size(), 4u);
  const auto swatches = select(all, "rect", "swatch", "cell-legend");
  const auto values = select(all, "text", "legend-value", "cell-legend");
  ASSERT_GE(swatches.size(), 2u);
  ASSERT_EQ(values.size(), swatches.size() + 1) << "a value at each edge of each class";
  std::map<int, std::string> fillOf;
  for (const Element& cell : cells) {
    const int number = std::stoi(cell["data-cell"]);
    EXPECT_DOUBLE_EQ(cell.number("data-share"), shares.at(number)) << "cell " << number;
    fillOf[number] = cell["fill"];
    // The class whose edges hold the hand-worked share gives the fill.
    const double share = shares.at(number);
    std::size_t k = 0;
    while (k + 1 < swatches.size() && share >= valueOf(values[k + 1].text)) {
      ++k;
    }
    EXPECT_LE(valueOf(values[k].text), share);
    EXPECT_LE(share, valueOf(values[k + 1].text));
    EXPECT_EQ(cell["fill"], swatches[k]["fill"]) << "cell " << number << ", share " << share;
  }
  // The largest share the darkest colour, equal shares one colour, the scale
  // from light to dark.
  EXPECT_EQ(fillOf[4], swatches.back()["fill"]);
  EXPECT_EQ(fillOf[1], fillOf[2]);
  EXPECT_NE(fillOf[3], fillOf[4]);
  EXPECT_LE(valueOf(values.front().text), 8);
  EXPECT_GE(valueOf(values.back().text), 26);
  const auto lightness = [](const std::string& hex) {
    const long rgb = std::stol(hex.substr(1), nullptr, 16);
    return 0.2126 * static_cast<double>(rgb >> 16) +
           0.7152 * static_cast<double>((rgb >> 8) & 0xFF) +
           0.0722 * static_cast<double>(rgb & 0xFF);
  };
  for (std::size_t k = 1; k < swatches.size(); ++k) {
    EXPECT_LT(lightness(swatches[k]["fill"]), lightness(swatches[k - 1]["fill"])) << k;
  }
}

TEST_F(PlacementPicture, OrderColoursFollowTheCellNumbers) {
  for (const std::vector<std::string>& option : std::vector<std::vector<std::string>>{
           {"--colour", "order"}, {"--color", "order"}, {"--colour=order"}}) {
    const auto all = elementsOf(drawn(folder, option));
    const auto swatches = select(all, "rect", "swatch", "cell-legend");
    std::vector<std::string> legendFills;
    for (const Element& s : swatches) {
      legendFills.push_back(s["fill"]);
    }
    ASSERT_TRUE(allDistinct(legendFills)) << option.front();
    std::map<int, std::size_t> swatchOf;
    for (const Element& cell : select(all, "rect", "cell")) {
      const auto at = std::find(legendFills.begin(), legendFills.end(), cell["fill"]);
      ASSERT_NE(at, legendFills.end()) << "cell " << cell["data-cell"] << " has no legend colour";
      swatchOf[std::stoi(cell["data-cell"])] = static_cast<std::size_t>(at - legendFills.begin());
    }
    ASSERT_EQ(swatchOf.size(), 4u);
    // Cell 1 takes the first hue, and each later cell one further along.
    EXPECT_EQ(swatchOf[1], 0u) << option.front();
    for (int n = 2; n <= 4; ++n) {
      EXPECT_GT(swatchOf[n], swatchOf[n - 1]) << option.front() << ", cell " << n;
    }
  }
  // The share colouring is the default, and a word it does not know is a usage error.
  EXPECT_EQ(drawn(folder, {"--colour", "share"}), drawn(folder, {}));
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"--colour", "rainbow"}, {"--colour", "order", "--color", "order"}, {"--colour", ""}}) {
    std::vector<std::string> arguments = {"draw", folder.file("p.net"), folder.file("p.report"),
                                          "-o", folder.file("bad.svg")};
    arguments.insert(arguments.end(), bad.begin(), bad.end());
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, 2) << bad.back();
    EXPECT_FALSE(std::filesystem::exists(folder.file("bad.svg")));
  }
}

TEST_F(PlacementPicture, TitleLegendAndAxesSayWhatIsDrawn) {
  const std::string svg = drawn(folder, {"--title", "seed 5 & T0 <hot>"});
  const auto all = elementsOf(svg);
  const auto titleText =
      std::find_if(all.begin(), all.end(), [](const Element& e) { return e["id"] == "title"; });
  ASSERT_NE(titleText, all.end());
  EXPECT_EQ(titleText->text, "orvalen placement of p.net: 4 cells, cost 64");
  const auto subtitle =
      std::find_if(all.begin(), all.end(), [](const Element& e) { return e["id"] == "subtitle"; });
  ASSERT_NE(subtitle, all.end());
  EXPECT_EQ(subtitle->text, "seed 5 &amp; T0 &lt;hot&gt;");
  // Columns 1 to 3 (the widest row) and rows 1 and 2 (the rows of the report).
  EXPECT_EQ(textsOf(select(all, "text", "", "column-axis")),
            (std::vector<std::string>{"column", "1", "2", "3"}));
  EXPECT_EQ(textsOf(select(all, "text", "", "row-axis")),
            (std::vector<std::string>{"row", "1", "2"}));
  EXPECT_FALSE(select(all, "text", "legend-caption", "cell-legend").empty());
  // Two rows of three slots: the lattice drawn is that of the report.
  const auto rows = select(all, "rect", "", "rows");
  const auto cells = select(all, "rect", "cell");
  ASSERT_EQ(rows.size(), 2u);
  const double slot = rows[0].number("height");
  EXPECT_DOUBLE_EQ(rows[0].number("width"), 3 * slot);
  EXPECT_DOUBLE_EQ(cells[0].number("width"), 0.9 * slot);
  // Every box below every cell, every label above them: later elements are drawn over earlier ones.
  std::vector<std::size_t> boxes, cellBoxes, labels;
  for (std::size_t k = 0; k < all.size(); ++k) {
    for (auto [cssClass, kept] :
         {std::pair{"net", &boxes}, {"cell", &cellBoxes}, {"label", &labels}}) {
      if (all[k]["class"] == cssClass)
        kept->push_back(k);
    }
  }
  ASSERT_EQ(boxes.size(), 4u);
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_LT(boxes.back(), cellBoxes.front());
  EXPECT_LT(cellBoxes.back(), labels.front());
}

TEST_F(PlacementPicture, AxisLabelsNeverMeet) {
  // 2,000 cells in one row, then in one column: far more slots than labels fit.
  struct Case {
    const char* what;
    int width;
    std::size_t perRow;
  };
  for (const Case& c : {Case{"one row", 8000, 2000}, Case{"one column", 4, 1}}) {
    std::string text = std::to_string(c.width) + "\nN1 1\n";
    FinalReport report;
    for (int n = 1; n <= 2000; ++n) {
      text.append("C").append(std::to_string(n)).append(" N1 N1\n");
      if (report.rows.empty() || report.rows.back().size() == c.perRow)
        report.rows.emplace_back();
      report.rows.back().push_back(n);
    }
    std::ostringstream warnings;
    const Netlist netlist = loadNetlistText(text, warnings);
    const auto all = elementsOf(drawPlacement(report, netlist, PlacementView{}));
    for (const auto& [axis, coordinate] :
         {std::pair{"column-axis", "x"}, std::pair{"row-axis", "y"}}) {
      auto labels = select(all, "text", "", axis);
      labels.erase(labels.begin());  // the axis title
      ASSERT_FALSE(labels.empty()) << c.what << " " << axis;
      for (std::size_t k = 1; k < labels.size(); ++k) {
        const double gap = labels[k].number(coordinate) - labels[k - 1].number(coordinate);
        // Digits are about 0.56 of the font size (10) wide; rows need the height.
        const double needed = std::string(coordinate) == "x"
                                  ? 0.6 * 10 * static_cast<double>(labels[k].text.size())
                                  : 10;
        EXPECT_GE(gap, needed) << c.what << ": " << labels[k - 1].text << " and " << labels[k].text;
      }
      EXPECT_LE(valueOf(labels.back().text), std::string(axis) == "row-axis"
                                                 ? static_cast<double>(report.rows.size())
                                                 : static_cast<double>(c.perRow));
    }
    // The picture is as long as the rows, not the lattice's 2,000 rows or columns.
    const Element& svg = all.front();
    if (c.perRow == 1) {
      EXPECT_LT(svg.number("width"), 600) << c.what;
    } else {
      EXPECT_LT(svg.number("height"), 400) << c.what;
    }
  }
}

// ---- Net boxes -------------------------------------------------------------------

struct Box {
  double x, y, width, height;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{x " << b.x << ", y " << b.y << ", width " << b.width << ", height " << b.height
             << "}";
}

TEST_F(PlacementPicture, NetBoxesRunBetweenTheSlotsOfTheirCells) {
  const HandPlacement placed;
  const auto all = elementsOf(drawn(placed.folder(), {}));
  // The lattice's corner and slot, from the background of its first row.
  const auto rows = select(all, "rect", "", "rows");
  ASSERT_FALSE(rows.empty());
  const double left = rows[0].number("x"), top = rows[0].number("y"),
               slot = rows[0].number("height");
  EXPECT_EQ(slot, 48);  // 1600 / 3 slots, at most 48
  // A box runs from the centre of its top-left slot to that of its
  // bottom-right one. N5 weighs 0 and adds nothing to the cost, so it has no box.
  const auto box = [&](double column0, double row0, double column1, double row1) {
    return Box{left + slot * (column0 + 0.5), top + slot * (row0 + 0.5), slot * (column1 - column0),
               slot * (row1 - row0)};
  };
  const std::map<int, Box> expected = {
      {1, box(1, 0, 1, 1)},  // C1 (0,1), C4 (1,1)
      {2, box(1, 0, 2, 1)},  // C3 (0,2), C4 (1,1)
      {3, box(0, 0, 2, 2)},  // C2 (0,0), C3 (0,2), C6 (2,0)
      {4, box(0, 1, 1, 2)},  // C4 (1,1), C6 (2,0)
      {6, box(0, 1, 0, 1)},  // C5 (1,0) alone
  };
  std::map<int, Box> boxes;
  for (const Element& e : select(all, "rect", "net")) {
    boxes[std::stoi(e["data-net"])] =
        Box{e.number("x"), e.number("y"), e.number("width"), e.number("height")};
  }
  EXPECT_EQ(boxes, expected);
}

TEST_F(PlacementPicture, NetsOptionKeepsTheLargestWeightedSpans) {
  // Six cells on 4 columns:
  //   row 1: C1 C2 C3 C4
  //   row 2: C5 C6
  // Weighted spans: N1 (1) C1 C2: 4; N2 (1) C1 C4: 12; N3 (1) C5 C6: 4;
  // N4 (2) C2 C6: 2 x 4 = 8; N5 (1) C3 C5: 4 (2 + 1) = 12; N6 (1) C4 alone: 0;
  // N7 (0) C1 C6 adds nothing to the cost and is never drawn. Largest
  // first, ties by net number: N2, N5, N4, N1, N3, N6. In file order or by
  // weight the first two would be others.
  Folder design;
  design.write("p.net",
               "16\nN1 1\nN2 1\nN3 1\nN4 2\nN5 1\nN6 1\nN7 0\n"
               "C1 N1 N2 N7\nC2 N1 N4\nC3 N5 N5\nC4 N2 N6\nC5 N3 N5\nC6 N3 N4 N7\n");
  design.write("p.report",
               kStart + "Row 1: C1 C2 C3 C4\nRow 2: C5 C6\n\nCost of Final Solution: 40\n");
  struct Case {
    std::vector<std::string> options;  // "{svg}" stands for the drawing's file
    std::set<int> nets;
  };
  const std::set<int> all = {1, 2, 3, 4, 5, 6};
  const Case cases[] = {
      {{"-o", "{svg}"}, all},
      {{"-o", "{svg}", "--nets", "0"}, {}},
      {{"-o", "{svg}", "--nets", "1"}, {2}},
      {{"-o", "{svg}", "--nets", "2"}, {2, 5}},
      {{"-o", "{svg}", "--nets", "3"}, {2, 4, 5}},
      {{"-o", "{svg}", "--nets", "4"}, {1, 2, 4, 5}},
      {{"-o", "{svg}", "--nets", "5"}, {1, 2, 3, 4, 5}},
      {{"-o", "{svg}", "--nets", "6"}, all},
      {{"-o", "{svg}", "--nets", "60"}, all},
      {{"-o", "{svg}", "--nets=2"}, {2, 5}},
      {{"--output={svg}", "--nets=1"}, {2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"draw", design.file("p.net"), design.file("p.report")};
    std::string options;
    for (std::string option : c.options) {
      if (const std::size_t at = option.find("{svg}"); at != std::string::npos)
        option.replace(at, 5, design.file("p.svg"));
      arguments.push_back(option);
      options += " " + option;
    }
    std::filesystem::remove(design.file("p.svg"));
    const Result r = kit(arguments);
    ASSERT_EQ(r.status, 0) << options << "\n" << r.err;
    const auto svg = readFile(design.file("p.svg"));
    ASSERT_TRUE(svg) << options;
    std::set<int> kept;
    for (const Element& box : select(elementsOf(*svg), "rect", "net")) {
      kept.insert(std::stoi(box["data-net"]));
    }
    EXPECT_EQ(kept, c.nets) << options;
  }
}

// ---- Node names ----------------------------------------------------------------------

TEST_F(PlacementPicture, NodeNamesFromTheMapWhereTheyFit) {
  folder.write("p.map", "1 U2\n2 R98\n3 a&b\n4 A_NODE_NAME_FAR_TOO_LONG_FOR_ITS_SLOT\n");
  const auto all = elementsOf(drawn(folder, {"--map", folder.file("p.map")}));
  // The last name cannot fit a slot at a legible size: its cell number stands there.
  std::vector<std::string> labels = textsOf(select(all, "text", "label"));
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"4", "R98", "U2", "a&amp;b"}));
  const auto tip = select(all, "title", "", "cells");
  ASSERT_EQ(tip.size(), 4u);
  EXPECT_EQ(tip[0].text.find("U2, cell 1: wire share 8"), 0u) << tip[0].text;
  // Without a map, the numbers.
  labels = textsOf(select(elementsOf(drawn(folder, {})), "text", "label"));
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "3", "4"}));

  // A map that leaves a cell unnamed or does not read draws nothing.
  folder.write("short.map", "1 U2\n2 R98\n3 C7\n");
  folder.write("twice.map", "1 U2\n2 U2\n3 C7\n4 C8\n");
  for (const std::string map : {"short.map", "twice.map", "missing.map"}) {
    const Result r = kit({"draw", folder.file("p.net"), folder.file("p.report"), "-o",
                          folder.file("m.svg"), "--map", folder.file(map)});
    EXPECT_EQ(r.status, 1) << map;
    EXPECT_NE(r.err.find(folder.file(map)), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(folder.file("m.svg"))) << map;
  }
  const Result same = kit({"draw", folder.file("p.net"), folder.file("p.report"), "-o",
                           folder.file("p.map"), "--map", folder.file("p.map")});
  EXPECT_EQ(same.status, 1);
  EXPECT_NE(same.err.find("the SVG and the map are the same file"), std::string::npos) << same.err;
}

// ---- Thousands of cells ----------------------------------------------------------------

struct FieldRun {
  std::int64_t column, row, length, height;
};

// The runs of a field's paths ("M x y h w v h h -w z"), by fill.
std::map<std::string, std::vector<FieldRun>> runsOf(const std::vector<Element>& all,
                                                    const std::string& field) {
  std::map<std::string, std::vector<FieldRun>> runs;
  for (const Element& path : select(all, "path", "", field)) {
    std::istringstream d(path["d"]);
    FieldRun r;
    char m, h, v, back, z;
    std::int64_t length = 0;
    while (d >> m >> r.column >> r.row >> h >> r.length >> v >> r.height >> back >> length >> z) {
      EXPECT_TRUE(m == 'M' && h == 'h' && v == 'v' && back == 'h' && z == 'z');
      EXPECT_EQ(length, -r.length);
      runs[path["fill"]].push_back(r);
    }
    EXPECT_TRUE(d.eof()) << "a path that does not read: " << path["d"].substr(0, 80);
  }
  return runs;
}

TEST_F(PlacementPicture, TwelveThousandCellsStaySmallAndWhole) {
  // Neighbouring cells share nets, weights 1 to 3, placed in a shuffled
  // order so that shares vary from cell to cell: 110 rows of 110 cells.
  constexpr int kCells = 12000, kColumns = 110;
  std::string text = std::to_string(4 * kColumns) + "\n";
  for (int n = 1; n <= kCells + kColumns; ++n) {
    text.append("N").append(std::to_string(n)).append(" ").append(std::to_string(1 + n % 3));
    text += '\n';
  }
  for (int n = 1; n <= kCells; ++n) {
    text.append("C").append(std::to_string(n)).append(" N").append(std::to_string(n));
    text.append(" N").append(std::to_string(n + 1)).append(" N");
    text.append(std::to_string(n + kColumns)).append("\n");
  }
  std::ostringstream warnings;
  const Netlist netlist = loadNetlistText(text, warnings);
  std::vector<std::int32_t> order(kCells);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  FinalReport report;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k % kColumns == 0)
      report.rows.emplace_back();
    report.rows.back().push_back(order[k]);
  }

  PlacementView view;
  const std::string svg = drawPlacement(report, netlist, view);
  EXPECT_LT(svg.size(), 500'000u) << "a picture to open, not a mat of boxes";
  const auto all = elementsOf(svg);
  EXPECT_TRUE(select(all, "rect", "cell").empty());
  EXPECT_TRUE(select(all, "rect", "net").empty()) << "the density instead of a box per net";
  EXPECT_EQ(select(all, "g", "column-axis").size(), 2u);
  EXPECT_EQ(select(all, "g", "row-axis").size(), 2u);
  EXPECT_FALSE(select(all, "rect", "swatch", "cell-legend").empty());
  EXPECT_FALSE(select(all, "rect", "swatch", "density-legend").empty());
  // The field holds every cell once, each run inside its row.
  std::int64_t cells = 0;
  for (const auto& fillAndRuns : runsOf(all, "cell-field")) {
    for (const FieldRun& r : fillAndRuns.second) {
      ASSERT_LT(r.row, static_cast<std::int64_t>(report.rows.size()));
      EXPECT_EQ(r.height, 1);
      EXPECT_LE(r.column + r.length,
                static_cast<std::int64_t>(report.rows[static_cast<std::size_t>(r.row)].size()));
      cells += r.length;
    }
  }
  EXPECT_EQ(cells, kCells);

  // --nets 3: the three boxes of largest weight x span, worked out here.
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> at;
  for (std::size_t r = 0; r < report.rows.size(); ++r)
    for (std::size_t c = 0; c < report.rows[r].size(); ++c)
      at[report.rows[r][c]] = {static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)};
  std::map<int, std::array<int, 4>> boxes;  // min row, max row, min column, max column
  for (int n = 1; n <= kCells; ++n) {
    for (const int net : {n, n + 1, n + kColumns}) {
      const auto [row, column] = at[n];
      auto& b = boxes.try_emplace(net, std::array<int, 4>{row, row, column, column}).first->second;
      b = {std::min(b[0], row), std::max(b[1], row), std::min(b[2], column),
           std::max(b[3], column)};
    }
  }
  std::vector<std::pair<double, int>> bySpan;
  for (const auto& [net, b] : boxes) {
    bySpan.emplace_back(-(1 + net % 3) * 4.0 * ((b[1] - b[0]) + (b[3] - b[2])), net);
  }
  std::sort(bySpan.begin(), bySpan.end());
  const std::set<int> largest = {bySpan[0].second, bySpan[1].second, bySpan[2].second};
  view.largestNets = 3;
  std::set<int> kept;
  for (const Element& box : select(elementsOf(drawPlacement(report, netlist, view)), "rect", "net"))
    kept.insert(std::stoi(box["data-net"]));
  EXPECT_EQ(kept, largest);
}

TEST_F(PlacementPicture, WireDensityCountsTheBoxesOverEachBin) {
  // 2,100 cells in 21 rows of 100; only net 1 joins two cells, C1 (row 0,
  // column 0) and C310 (row 3, column 9). Bins are 2 x 2 slots (100 columns
  // in at most 96 bins), so its box covers bins of slots x 0 to 10, y 0 to 4,
  // and nothing else has wire.
  std::string text = "400\n";
  for (int n = 1; n <= 2100; ++n)
    text.append("N").append(std::to_string(n)).append(" 1\n");
  FinalReport report;
  for (int n = 1; n <= 2100; ++n) {
    text += "C" + std::to_string(n) +
            (n == 310 ? " N310 N1\n" : " N" + std::to_string(n) + " N" + std::to_string(n) + "\n");
    if ((n - 1) % 100 == 0)
      report.rows.emplace_back();
    report.rows.back().push_back(n);
  }
  std::ostringstream warnings;
  const Netlist netlist = loadNetlistText(text, warnings);
  const auto all = elementsOf(drawPlacement(report, netlist, PlacementView{}));
  const auto swatches = select(all, "rect", "swatch", "density-legend");
  ASSERT_GE(swatches.size(), 1u);
  const std::string none = swatches.front()["fill"];
  std::int64_t covered = 0, area = 0;
  for (const auto& [fill, runs] : runsOf(all, "density-field")) {
    for (const FieldRun& r : runs) {
      area += r.length * r.height;
      if (fill != none) {
        EXPECT_LE(r.column + r.length, 10);
        EXPECT_LE(r.row + r.height, 4);
        covered += r.length * r.height;
      }
    }
  }
  EXPECT_EQ(covered, 40);
  EXPECT_EQ(area, 2100) << "the bins at the edges end with the lattice";
}

// ---- Pictures of whole runs and of odd sizes -------------------------------------

TEST_F(PlacementPicture, OneBoxPerCellOfARunsReport) {
  struct Case {
    int cells;
    const char* nets;  // --nets, or "" for all
    std::vector<std::string> drawnNets;
    std::size_t cellBoxes;  // none in the overview of thousands of cells
  };
  // Every cell is on net 1 (weight 2), the odd ones on net 2 (weight 1) too:
  // net 1's box holds net 2's and weighs twice as much, so --nets 1 keeps it alone.
  for (const Case& c : {Case{5, "", {"1", "2"}, 5}, Case{10000, "1", {"1"}, 0}}) {
    std::string netlist = "400\nN1 2\nN2 1\n";
    for (int i = 1; i <= c.cells; ++i) {
      netlist += 'C';
      netlist += std::to_string(i) + " N" + std::to_string(1 + i % 2) + " N1\n";
    }
    folder.write("n.net", netlist);
    const Result run = kit({"run", "--seed", "5", folder.file("n.net"), "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    folder.write("n.report", run.out);
    std::vector<std::string> arguments = {"draw", folder.file("n.net"), folder.file("n.report"),
                                          "-o", folder.file("n.svg")};
    if (*c.nets) {
      arguments.insert(arguments.end(), {"--nets", c.nets});
    }
    const Result drawnRun = kit(arguments);
    ASSERT_EQ(drawnRun.status, 0) << drawnRun.err;
    EXPECT_EQ(drawnRun.out, "");
    const auto all = elementsOf(*readFile(folder.file("n.svg")));
    EXPECT_EQ(select(all, "rect", "cell").size(), c.cellBoxes);
    std::vector<std::string> drawnNets;
    for (const Element& box : select(all, "rect", "net")) {
      drawnNets.push_back(box["data-net"]);
    }
    std::sort(drawnNets.begin(), drawnNets.end());
    EXPECT_EQ(drawnNets, c.drawnNets) << c.cells << " cells, --nets " << c.nets;
    const auto report = parseFinalReport(run.out);
    ASSERT_TRUE(report);
    std::string title = select(all, "title", "").at(0).text;
    std::erase(title, ',');  // the digits grouped
    EXPECT_TRUE(title.ends_with("cost " + std::to_string(report->cost))) << title;
  }
}

TEST_F(PlacementPicture, PictureSizeFollowsTheRowsNotTheLattice) {
  // Three cells in one row of 536,870,911 columns: the picture is as wide as
  // the row, three slots of 48, not as the lattice.
  folder.write("w.net", "2147483644\nN1 1\nC1 N1 N1\nC2 N1 N1\nC3 N1 N1\n");
  // One net across columns 0 to 2 of row 0: 4 x 2.
  folder.write("w.report", kStart + "Row 1: C1 C2 C3\n\nCost of Final Solution: 8\n");
  const Result r =
      kit({"draw", folder.file("w.net"), folder.file("w.report"), "-o", folder.file("w.svg")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto all = elementsOf(*readFile(folder.file("w.svg")));
  const auto rows = select(all, "rect", "", "rows");
  ASSERT_EQ(rows.size(), 1u) << "one row";
  EXPECT_EQ(rows[0]["width"], "144");
  EXPECT_EQ(rows[0]["height"], "48");
  // The legend and the title set the width beside so short a row.
  EXPECT_LT(all.front().number("width"), 600);
}

}  // namespace
}  // namespace orvalen::kit
