// The pictures of orvalen-kit read back as a viewer would: cell colours
// against wire shares worked out by hand, legends and axes, the boxes --nets
// keeps, node names, the overview of a large design and its size, and the
// cost curve of ordinary and degenerate runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/pictures/cost_curve.h"
#include "kit/pictures/placement_picture.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// ---- Reading a picture back ---------------------------------------------------

// An element of a picture: its attributes, the text right after its start tag,
// and the ids and classes of the groups around it.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<std::string> within;

  std::string operator[](const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? "" : found->second;
  }
  double number(const std::string& key) const { return std::stod((*this)[key]); }
  bool inside(const std::string& idOrClass) const {
    return std::find(within.begin(), within.end(), idOrClass) != within.end();
  }
};

// A strict reading of the XML the kit writes: one root <svg>, tags that nest
// and close, name="value" attributes, entities that exist, no raw '<' in
// text, UTF-8 with no control character but line feeds. Nothing, with `why`
// set, for anything else.
std::optional<std::vector<Element>> parseSvg(const std::string& xml, std::string& why) {
  for (std::size_t i = 0; i < xml.size(); ++i) {
    const auto byte = static_cast<unsigned char>(xml[i]);
    if (byte < 0x20 && byte != '\n') {
      why = "a control character at " + std::to_string(i);
      return std::nullopt;
    }
  }
  std::vector<Element> elements;
  std::vector<std::pair<std::string, std::vector<std::string>>> open;  // name, its ids and classes
  const auto entitiesHold = [](std::string_view text) {
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
      const std::size_t end = text.find(';', at);
      const std::string_view name =
          text.substr(at + 1, end == std::string::npos ? 0 : end - at - 1);
      const bool numeric = name.size() > 1 && name[0] == '#' &&
                           name.find_first_not_of("0123456789", 1) == std::string::npos;
      if (end == std::string::npos || !(numeric || name == "amp" || name == "lt" || name == "gt" ||
                                        name == "quot" || name == "apos")) {
        return false;
      }
    }
    return true;
  };
  bool rootSeen = false;
  std::size_t i = 0;
  while (i < xml.size()) {
    const std::size_t lt = xml.find('<', i);
    const std::string text = xml.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (!entitiesHold(text)) {
      why = "a bare & in text: " + text;
      return std::nullopt;
    }
    if (open.empty() && text.find_first_not_of(" \n") != std::string::npos) {
      why = "text outside the root: " + text;
      return std::nullopt;
    }
    if (lt == std::string::npos) {
      break;
    }
    const std::size_t gt = xml.find('>', lt);
    if (gt == std::string::npos) {
      why = "an unclosed tag";
      return std::nullopt;
    }
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (tag.starts_with("?")) {
      continue;
    }
    if (tag.starts_with("/")) {
      if (open.empty() || open.back().first != tag.substr(1)) {
        why = "a mismatched </" + tag.substr(1) + ">";
        return std::nullopt;
      }
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.ends_with("/");
    if (selfClosing) {
      tag.pop_back();
    }
    Element element;
    const std::size_t nameEnd = std::min(tag.find_first_of(" \n"), tag.size());
    element.name = tag.substr(0, nameEnd);
    // Attributes: blanks, a name, '=', a quoted value without '<'.
    for (std::size_t at = nameEnd; at < tag.size();) {
      const std::size_t name = tag.find_first_not_of(" \n", at);
      if (name == std::string::npos) {
        break;
      }
      const std::size_t equals = tag.find('=', name);
      const bool spaced = name > at;
      if (!spaced || equals == std::string::npos || equals + 1 >= tag.size() ||
          tag[equals + 1] != '"' || tag.find('"', equals + 2) == std::string::npos) {
        why = "attributes that do not read in <" + tag.substr(0, 200) + ">";
        return std::nullopt;
      }
      const std::size_t close = tag.find('"', equals + 2);
      const std::string key = tag.substr(name, equals - name);
      const std::string value = tag.substr(equals + 2, close - equals - 2);
      if (key.empty() || key.find_first_of(" \n\"<") != std::string::npos ||
          value.find('<') != std::string::npos || !entitiesHold(value) ||
          !element.attributes.emplace(key, value).second) {
        why = "a bad or repeated attribute in <" + tag.substr(0, 200) + ">";
        return std::nullopt;
      }
      at = close + 1;
    }
    if (open.empty()) {
      if (rootSeen || element.name != "svg") {
        why = "a second root or a root that is no <svg>";
        return std::nullopt;
      }
      rootSeen = true;
    }
    for (const auto& [name, marks] : open) {
      element.within.insert(element.within.end(), marks.begin(), marks.end());
    }
    const std::size_t next = xml.find('<', i);
    element.text = xml.substr(i, next == std::string::npos ? 0 : next - i);
    if (!selfClosing) {
      std::vector<std::string> marks;
      if (!element["id"].empty()) {
        marks.push_back(element["id"]);
      }
      std::istringstream classes(element["class"]);
      for (std::string c; classes >> c;) {
        marks.push_back(c);
      }
      open.emplace_back(element.name, marks);
    }
    elements.push_back(std::move(element));
  }
  if (!open.empty() || !rootSeen) {
    why = open.empty() ? "no root" : "an unclosed <" + open.back().first + ">";
    return std::nullopt;
  }
  return elements;
}

// The picture's elements; a picture that does not read fails the test.
std::vector<Element> elementsOf(const std::string& svg) {
  std::string why;
  const auto elements = parseSvg(svg, why);
  EXPECT_TRUE(elements) << why;
  return elements.value_or(std::vector<Element>{});
}

std::vector<Element> select(const std::vector<Element>& all, const std::string& name,
                            const std::string& cssClass, const std::string& within = "") {
  std::vector<Element> chosen;
  for (const Element& e : all) {
    std::istringstream classes(e["class"]);
    std::set<std::string> own;
    for (std::string c; classes >> c;) {
      own.insert(c);
    }
    if (e.name == name && (cssClass.empty() || own.contains(cssClass)) &&
        (within.empty() || e.inside(within))) {
      chosen.push_back(e);
    }
  }
  return chosen;
}

std::vector<std::string> textsOf(const std::vector<Element>& elements) {
  std::vector<std::string> texts;
  for (const Element& e : elements) {
    texts.push_back(e.text);
  }
  return texts;
}

// "4,457,256" as a number.
double valueOf(std::string text) {
  std::erase(text, ',');
  return std::stod(text);
}

bool allDistinct(const std::vector<std::string>& texts) {
  return std::set<std::string>(texts.begin(), texts.end()).size() == texts.size();
}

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
class KitPictures : public ::testing::Test {
 protected:
  KitPictures() {
    folder.write("p.net", std::string(kTinyNetlist));
    folder.write("p.report", kTinyReport);
  }
  Folder folder;
};

// ---- Colours, legend, axes ------------------------------------------------------

TEST_F(KitPictures, CellColoursFollowTheirShareOfTheWire) {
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

TEST_F(KitPictures, OrderColoursFollowTheCellNumbers) {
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

TEST_F(KitPictures, TitleLegendAndAxesSayWhatIsDrawn) {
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

TEST_F(KitPictures, AxisLabelsNeverMeet) {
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

// ---- Which net boxes --------------------------------------------------------------

TEST_F(KitPictures, NetsOptionKeepsTheLargestWeightedSpans) {
  // Six cells on 4 columns:
  //   row 1: C1 C2 C3 C4
  //   row 2: C5 C6
  // Weighted spans: N1 (1) C1 C2: 4; N2 (1) C1 C4: 12; N3 (1) C5 C6: 4;
  // N4 (2) C2 C6: 2 x 4 = 8; N5 (1) C3 C5: 4 (2 + 1) = 12; N6 (1) C4 alone: 0.
  // Largest first, ties by net number: N2, N5, N4, N1, N3, N6. In file order
  // or by weight the first two would be others.
  Folder design;
  design.write("p.net",
               "16\nN1 1\nN2 1\nN3 1\nN4 2\nN5 1\nN6 1\n"
               "C1 N1 N2\nC2 N1 N4\nC3 N5 N5\nC4 N2 N6\nC5 N3 N5\nC6 N3 N4\n");
  design.write("p.report",
               kStart + "Row 1: C1 C2 C3 C4\nRow 2: C5 C6\n\nCost of Final Solution: 40\n");
  const std::map<std::string, std::set<int>> cases = {
      {"0", {}},
      {"1", {2}},
      {"2", {2, 5}},
      {"3", {2, 4, 5}},
      {"4", {1, 2, 4, 5}},
      {"5", {1, 2, 3, 4, 5}},
      {"6", {1, 2, 3, 4, 5, 6}},
      {"60", {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& [n, nets] : cases) {
    std::set<int> kept;
    for (const Element& box : select(elementsOf(drawn(design, {"--nets", n})), "rect", "net")) {
      kept.insert(std::stoi(box["data-net"]));
    }
    EXPECT_EQ(kept, nets) << "--nets " << n;
  }
}

// ---- Node names ----------------------------------------------------------------------

TEST_F(KitPictures, NodeNamesFromTheMapWhereTheyFit) {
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

TEST_F(KitPictures, TwelveThousandCellsStaySmallAndWhole) {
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

TEST_F(KitPictures, WireDensityCountsTheBoxesOverEachBin) {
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

// ---- The curve ---------------------------------------------------------------------------

StageRecord stage(std::int32_t number, double temperature, std::int64_t moves,
                  std::int64_t accepted, std::int64_t cost, std::int64_t best) {
  StageRecord s;
  s.stage = number;
  s.temperature = temperature;
  s.moves = moves;
  s.accepted = accepted;
  s.endCost = cost;
  s.bestCost = best;
  return s;
}

// Where a value stands on an axis whose tick labels say it: a line through
// two of them (their text sits 4 below the value's height).
double heightOn(const std::vector<Element>& ticks, double value) {
  const double v0 = valueOf(ticks.front().text), v1 = valueOf(ticks.back().text);
  const double y0 = ticks.front().number("y") - 4, y1 = ticks.back().number("y") - 4;
  return y0 + (value - v0) * (y1 - y0) / (v1 - v0);
}

TEST_F(KitPictures, CurveMarksStartBestCostAndAcceptance) {
  // From 1,000: stage 1 improves to 900, stage 2 wanders to 950, stage 3 improves to 800.
  const std::vector<StageRecord> stages = {
      stage(1, 100, 10, 5, 900, 900), stage(2, 80, 10, 10, 950, 900), stage(3, 64, 4, 1, 800, 800)};
  const auto all = elementsOf(drawCurve(stages, CurveView{"runs/d.net", "seed 9", 1000}));
  EXPECT_EQ(all[1].text, "orvalen annealing of d.net: cost, best cost and accepted moves by stage");
  const auto costTicks = select(all, "text", "cost-tick");
  const auto rateTicks = select(all, "text", "rate-tick");
  ASSERT_GE(costTicks.size(), 2u);
  EXPECT_EQ(textsOf(rateTicks), (std::vector<std::string>{"0 %", "25 %", "50 %", "75 %", "100 %"}));
  const auto stageTicks = select(all, "text", "stage-tick");
  EXPECT_EQ(textsOf(stageTicks), (std::vector<std::string>{"start", "1", "2", "3"}));
  EXPECT_EQ(textsOf(select(all, "text", "stage-temperature")),
            (std::vector<std::string>{"100", "80", "64"}));
  std::vector<std::string> temperatures = textsOf(select(all, "text", "temperature-tick"));
  std::sort(temperatures.begin(), temperatures.end());
  EXPECT_EQ(temperatures, (std::vector<std::string>{"100", "64"}));

  const auto y = [&](double cost) { return heightOn(costTicks, cost); };
  const auto x = [&](std::size_t stageNumber) { return stageTicks[stageNumber].number("x"); };
  // The start: a line at 1,000 and its label.
  const auto start = select(all, "text", "", "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].text, "start 1,000");
  // The best cost steps down at stages 1 and 3, where the marks are.
  const std::string best = select(all, "path", "best").at(0)["d"];
  // "M x y", then "H x V y" for each stage: the heights are the first y and each V.
  std::vector<double> levels;
  levels.push_back(std::stod(best.substr(best.find(' ') + 1)));
  for (std::size_t at = best.find('V'); at != std::string::npos; at = best.find('V', at + 1))
    levels.push_back(std::stod(best.substr(at + 1)));
  ASSERT_EQ(levels.size(), 4u) << best;
  for (const auto& [k, cost] : {std::pair{0, 1000.0}, {1, 900.0}, {2, 900.0}, {3, 800.0}}) {
    EXPECT_NEAR(levels[static_cast<std::size_t>(k)], y(cost), 0.02) << k;
  }
  const auto marks = select(all, "circle", "", "improvements");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[0].number("cx"), x(1), 0.02);
  EXPECT_NEAR(marks[0].number("cy"), y(900), 0.02);
  EXPECT_NEAR(marks[1].number("cx"), x(3), 0.02);
  EXPECT_NEAR(marks[1].number("cy"), y(800), 0.02);
  // Accepted: 5 of 10, 10 of 10, 1 of 4.
  const auto rates = select(all, "circle", "", "acceptance-points");
  ASSERT_EQ(rates.size(), 3u);
  const double none = rateTicks.front().number("y") - 4, every = rateTicks.back().number("y") - 4;
  // 0 % at the foot of the panel, 100 % at its head.
  const auto panel = std::find_if(all.begin(), all.end(),
                                  [](const Element& e) { return e["id"] == "acceptance-panel"; });
  ASSERT_NE(panel, all.end());
  EXPECT_DOUBLE_EQ(none, panel->number("y") + panel->number("height"));
  EXPECT_DOUBLE_EQ(every, panel->number("y"));
  for (const auto& [k, rate] : {std::pair{0, 0.5}, {1, 1.0}, {2, 0.25}}) {
    EXPECT_NEAR(rates[static_cast<std::size_t>(k)].number("cy"), none + rate * (every - none),
                0.02);
    EXPECT_NEAR(rates[static_cast<std::size_t>(k)].number("cx"), x(static_cast<std::size_t>(k) + 1),
                0.02);
  }
  const auto summary =
      std::find_if(all.begin(), all.end(), [](const Element& e) { return e["id"] == "summary"; });
  ASSERT_NE(summary, all.end());
  EXPECT_EQ(summary->text,
            "best cost 800 (20.0 % below the start, 1,000), first reached in stage 3");
}

TEST_F(KitPictures, DegenerateCurvesStayReadable) {
  struct Case {
    const char* what;
    std::vector<StageRecord> stages;
    std::optional<std::int64_t> start;
  };
  std::vector<StageRecord> long_;
  for (int s = 1; s <= 3000; ++s)
    long_.push_back(stage(s, 1e300 * std::pow(0.8, s), s, s / 2, 5000 - s, 5000 - s));
  const Case cases[] = {
      {"a flat run",
       {stage(1, 10, 5, 0, 4457256, 4457256), stage(2, 8, 5, 0, 4457256, 4457256),
        stage(3, 6.4, 5, 0, 4457256, 4457256)},
       4457256},
      {"a flat run at 0", {stage(1, 10, 5, 0, 0, 0), stage(2, 8, 5, 0, 0, 0)}, 0},
      {"one stage", {stage(1, 1.25, 7, 3, 90, 90)}, 100},
      {"one stage, no start", {stage(1, -5, 7, 3, 90, 90)}, std::nullopt},
      {"stages without moves",
       {stage(1, 10, 4, 2, 50, 50), stage(2, 8, 0, 0, 50, 50), stage(3, 6.4, 0, 0, 50, 50),
        stage(4, 5.12, 4, 1, 40, 40), stage(5, 4.1, 0, 0, 40, 40)},
       60},
      {"no moves at all", {stage(1, 10, 0, 0, 7, 7), stage(2, 8, 0, 0, 7, 7)}, 7},
      {"the ends of the cost range",
       {stage(1, 1e300, 1, 1, INT64_MAX, INT64_MIN), stage(2, 1e-300, 1, 1, INT64_MIN, INT64_MIN)},
       INT64_MAX},
      {"3,000 stages", long_, 6000},
  };
  for (const Case& c : cases) {
    const std::string svg = drawCurve(c.stages, CurveView{"d.net", "", c.start});
    const auto all = elementsOf(svg);
    ASSERT_FALSE(all.empty()) << c.what;
    const auto costTicks = select(all, "text", "cost-tick");
    const std::vector<std::string> costs = textsOf(costTicks);
    EXPECT_GE(costs.size(), 2u) << c.what;
    EXPECT_TRUE(allDistinct(costs)) << c.what << ": " << ::testing::PrintToString(costs);
    for (std::size_t k = 1; k < costTicks.size(); ++k) {
      EXPECT_GT(valueOf(costTicks[k].text), valueOf(costTicks[k - 1].text)) << c.what;
      EXPECT_LT(costTicks[k].number("y"), costTicks[k - 1].number("y")) << c.what;
    }
    // Every cost stands inside the axis.
    for (const StageRecord& s : c.stages) {
      for (const std::int64_t cost : {s.endCost, s.bestCost}) {
        EXPECT_LE(valueOf(costs.front()), static_cast<double>(cost)) << c.what;
        EXPECT_GE(valueOf(costs.back()), static_cast<double>(cost)) << c.what;
      }
    }
    const std::vector<std::string> stageTicks = textsOf(select(all, "text", "stage-tick"));
    EXPECT_TRUE(allDistinct(stageTicks)) << c.what << ": " << ::testing::PrintToString(stageTicks);
    EXPECT_EQ(valueOf(stageTicks.back()), static_cast<double>(c.stages.size())) << c.what;
    EXPECT_LE(stageTicks.size(), 12u) << c.what;
    EXPECT_TRUE(allDistinct(textsOf(select(all, "text", "temperature-tick")))) << c.what;
    // A point for each stage with moves, a cross for each without.
    std::size_t withMoves = 0, without = 0;
    for (const StageRecord& s : c.stages)
      (s.moves > 0 ? withMoves : without) += 1;
    if (c.stages.size() <= 100) {
      EXPECT_EQ(select(all, "circle", "", "acceptance-points").size(), withMoves) << c.what;
      EXPECT_EQ(select(all, "circle", "", "cost-points").size(), c.stages.size()) << c.what;
    }
    const auto crosses = select(all, "path", "no-moves");
    EXPECT_EQ(crosses.empty() ? 0 : testing::countOf(crosses[0]["d"], "l6 6"),
              static_cast<int>(without))
        << c.what;
    if (c.stages.size() == 1) {
      EXPECT_FALSE(select(all, "text", "value").empty()) << c.what;
    }
    EXPECT_EQ(select(all, "g", "start").size(), c.start ? 1u : 0u) << c.what;
  }
  // No stage at all: a picture that says so.
  const auto empty = elementsOf(drawCurve({}));
  EXPECT_TRUE(std::any_of(empty.begin(), empty.end(),
                          [](const Element& e) { return e.text == "no stage ran"; }));
}

// ---- FieldRun's pictures
// -------------------------------------------------------------------------

TEST_F(KitPictures, RunPicturesNameTheDesignSeedAndParameters) {
  // In file order C1 to C4 fill columns 0 to 3 of row 1: N1 (3) over columns
  // 0 to 2 spans 8, N2 (1) over 0 to 3 spans 12: the run starts at 36.
  Folder design;
  design.write("x.net", "20\nN1 3\nN2 1\nC1 N1 N2\nC2 N2 N1\nC3 N1 N1\nC4 N2 N2\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string subtitle;  // "{M}" for the M the budget chose
  };
  const Case cases[] = {
      {{"--seed", "3", design.file("x.net")}, "seed 3, T0 65536, M 10, Beta 1.05"},
      {{"--seed", "4", design.file("x.net"), "200", "7", "1.5"}, "seed 4, T0 200, M 7, Beta 1.5"},
      {{design.file("x.net"), "2.5e3"}, "seed 7, T0 2500, M 10, Beta 1.05"},  // the clock's seed
      {{"--seed", "5", "--moves-per-cell", "30", design.file("x.net")},
       "seed 5, T0 65536, M {M}, Beta 1.05"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"run", "--svg", design.file("p.svg"), "--curve",
                                          design.file("c.svg")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = kit(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string subtitle = c.subtitle;
    if (const std::size_t m = subtitle.find("{M}"); m != std::string::npos) {
      const std::size_t chosen = r.err.find("M = ");
      ASSERT_NE(chosen, std::string::npos) << r.err;
      subtitle.replace(m, 3, std::to_string(std::stoi(r.err.substr(chosen + 4))));
    }
    const auto report = parseFinalReport(r.out);
    ASSERT_TRUE(report);
    for (const std::string picture : {"p.svg", "c.svg"}) {
      const auto all = elementsOf(readFile(design.file(picture)).value_or(""));
      std::map<std::string, std::string> texts;
      for (const Element& e : all)
        if (!e["id"].empty())
          texts[e["id"]] = e.text;
      EXPECT_EQ(texts["subtitle"], subtitle) << picture;
      EXPECT_NE(texts["title"].find(" of x.net"), std::string::npos) << texts["title"];
      if (picture == "c.svg") {
        const auto start = select(all, "text", "", "start");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].text, "start 36");
      } else {
        EXPECT_TRUE(texts["title"].ends_with(", cost " + std::to_string(report->cost)))
            << texts["title"];
      }
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
