// The values orvalen-kit writes, checked against a placement laid out by hand:
// where export-pl puts each node, which net boxes draw keeps and where they
// stand, how options carry their values, and the cell lines of an import.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "design/report.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// Six cells on a lattice of 4 columns (width 16), placed by hand:
//   row 0: C2 C1 C3
//   row 1: C5 C4
//   row 2: C6
// The nets (weight) and the cells they join: N1 (1) C1 C4; N2 (5) C3 C4;
// N3 (3) C2 C3 C6; N4 (2) C4 C6; N5 (0) C2 C5; N6 (4) C5 alone.
constexpr std::string_view kNetlist =
    "16\nN1 1\nN2 5\nN3 3\nN4 2\nN5 0\nN6 4\n"
    "C1 N1 N1\nC2 N3 N5\nC3 N2 N3\nC4 N1 N2 N4\nC5 N5 N6\nC6 N3 N4\n";
// In the layout orvalen prints; the cost is 1*4 + 5*8 + 3*16 + 2*8.
constexpr std::string_view kReport =
    "\n\n\nFinal Solution:\n"
    "Row 1:    C2   C1   C3   \n"
    "Row 2:    C5   C4   \n"
    "Row 3:    C6   \n"
    "\nCost of Final Solution: 108\n"
    "\nRunning time of Orvalen: 0 seconds\t2 milliseconds.\n";
constexpr std::string_view kMap = "1 alpha\n2 beta\n3 gamma\n4 delta\n5 epsilon\n6 zeta\n";

// The hand placement's files in a folder of their own.
class HandPlacement {
 public:
  HandPlacement() {
    folder_.write("p.net", std::string(kNetlist));
    folder_.write("p.report", std::string(kReport));
    folder_.write("p.map", std::string(kMap));
  }
  std::string file(const std::string& name) const { return folder_.file(name); }
  const Folder& folder() const { return folder_; }

 private:
  Folder folder_;
};

TEST(KitExportPl, NodesStandAtFourTimesTheirColumnAndRow) {
  const HandPlacement placed;
  // x = 4 column, y = 4 row, both from 0; rows of unequal length tell x from y.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"beta", {0, 0}},    {"alpha", {4, 0}}, {"gamma", {8, 0}},
      {"epsilon", {0, 4}}, {"delta", {4, 4}}, {"zeta", {0, 8}}};
  const std::vector<std::vector<std::string>> mapOptions = {{"--map", placed.file("p.map")},
                                                            {"--map=" + placed.file("p.map")}};
  for (const auto& mapOption : mapOptions) {
    std::vector<std::string> arguments = {"export-pl", placed.file("p.net"),
                                          placed.file("p.report")};
    arguments.insert(arguments.end(), mapOption.begin(), mapOption.end());
    const Result r = kit(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "UCLA pl 1.0");
    std::map<std::string, std::pair<int, int>> placedAt;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      std::istringstream words(line);
      std::string name, colon, orientation;
      int x = -1, y = -1;
      ASSERT_TRUE(words >> name >> x >> y >> colon >> orientation) << line;
      EXPECT_EQ(colon, ":") << line;
      EXPECT_TRUE(placedAt.emplace(name, std::pair{x, y}).second) << name << " placed twice";
    }
    EXPECT_EQ(placedAt, expected) << mapOption.back();
  }
}

TEST(KitExportPl, RefusesAMapItCannotUse) {
  const HandPlacement placed;
  struct Case {
    std::string map;
    std::string errHas;
  };
  // Each map but the last names every cell of the report, so only the bad
  // line can make the export fail.
  const Case cases[] = {
      {"0 nought\n" + std::string(kMap), "line 1 is not 'number name'"},
      {std::string(kMap) + "0 nought\n", "line 7 is not 'number name'"},
      {"-2 minus\n" + std::string(kMap), "line 1 is not 'number name'"},
      {"2147483648 beyond\n" + std::string(kMap), "line 1 is not 'number name'"},
      {"x alpha\n" + std::string(kMap), "line 1 is not 'number name'"},
      {std::string(kMap) + "\n7\n", "line 8 is not 'number name'"},
      {"1 alpha\n2 beta\n3 gamma\n5 epsilon\n6 zeta\n", "names no node for cell 4"},
  };
  for (const Case& c : cases) {
    placed.folder().write("bad.map", c.map);
    const Result r = kit({"export-pl", placed.file("p.net"), placed.file("p.report"), "--map",
                          placed.file("bad.map")});
    EXPECT_EQ(r.status, 1) << c.map;
    EXPECT_EQ(r.out, "") << c.map;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.map << "\n" << r.err;
  }
}

struct Box {
  double x, y, width, height;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "{x " << b.x << ", y " << b.y << ", width " << b.width << ", height " << b.height
             << "}";
}

// The net boxes of a drawing by net number.
std::map<int, Box> netBoxes(const std::string& svg) {
  std::map<int, Box> boxes;
  const std::string_view start = "<rect class=\"net\"";
  for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    const std::string tag = svg.substr(at, svg.find('>', at) - at);
    const auto attribute = [&tag](const std::string& name) {
      const std::string key = " " + name + "=\"";
      const std::size_t from = tag.find(key);
      if (from == std::string::npos)
        return std::string("nan");
      const std::size_t begin = from + key.size();
      return tag.substr(begin, tag.find('"', begin) - begin);
    };
    boxes[std::stoi(attribute("data-net"))] =
        Box{std::stod(attribute("x")), std::stod(attribute("y")), std::stod(attribute("width")),
            std::stod(attribute("height"))};
  }
  return boxes;
}

std::set<int> netsOf(const std::map<int, Box>& boxes) {
  std::set<int> nets;
  for (const auto& [net, box] : boxes)
    nets.insert(net);
  return nets;
}

TEST(KitDraw, NetBoxesRunBetweenTheSlotsOfTheirCells) {
  const HandPlacement placed;
  const Result r =
      kit({"draw", placed.file("p.net"), placed.file("p.report"), "-o", placed.file("p.svg")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = *readFile(placed.file("p.svg"));
  // The lattice's corner and slot, from the background of its first row.
  const std::size_t rows = svg.find("<g class=\"rows\"");
  ASSERT_NE(rows, std::string::npos);
  const std::size_t first = svg.find("<rect ", rows);
  const std::string row = svg.substr(first, svg.find('>', first) - first);
  const auto value = [&row](const std::string& name) {
    const std::size_t at = row.find(" " + name + "=\"") + name.size() + 3;
    return std::stod(row.substr(at, row.find('"', at) - at));
  };
  const double left = value("x"), top = value("y"), slot = value("height");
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
  EXPECT_EQ(netBoxes(svg), expected);
}

TEST(KitDraw, NetsOptionKeepsTheLargestWeightedSpans) {
  const HandPlacement placed;
  // By weight x span: N3 3 x 16 = 48, N2 5 x 8 = 40, N4 2 x 8 = 16, N1 1 x 4 = 4,
  // N6 (C5 alone) 0; N5 (weight 0) is never drawn.
  struct Case {
    std::vector<std::string> options;  // "{svg}" stands for the drawing's file
    std::set<int> nets;
  };
  const std::set<int> all = {1, 2, 3, 4, 6};
  const Case cases[] = {
      {{"-o", "{svg}"}, all},
      {{"-o", "{svg}", "--nets", "0"}, {}},
      {{"-o", "{svg}", "--nets", "1"}, {3}},
      {{"-o", "{svg}", "--nets", "2"}, {2, 3}},
      {{"-o", "{svg}", "--nets", "3"}, {2, 3, 4}},
      {{"-o", "{svg}", "--nets", "4"}, {1, 2, 3, 4}},
      {{"-o", "{svg}", "--nets", "5"}, all},
      {{"-o", "{svg}", "--nets", "25"}, all},
      {{"-o", "{svg}", "--nets=2"}, {2, 3}},
      {{"--output={svg}", "--nets=1"}, {3}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"draw", placed.file("p.net"), placed.file("p.report")};
    std::string options;
    for (std::string option : c.options) {
      if (const std::size_t at = option.find("{svg}"); at != std::string::npos)
        option.replace(at, 5, placed.file("p.svg"));
      arguments.push_back(option);
      options += " " + option;
    }
    std::filesystem::remove(placed.file("p.svg"));
    const Result r = kit(arguments);
    ASSERT_EQ(r.status, 0) << options << "\n" << r.err;
    const auto svg = readFile(placed.file("p.svg"));
    ASSERT_TRUE(svg) << options;
    EXPECT_EQ(netsOf(netBoxes(*svg)), c.nets) << options;
  }
}

TEST(KitRun, InlineOptionValuesMeanWhatSeparateOnesDo) {
  Folder folder;
  folder.write("p.net", std::string(kNetlist));
  const std::string trace = folder.file("t.csv");
  std::ostringstream out, err;
  const std::string netlistFile = folder.file("p.net");
  const std::vector<std::string_view> netlist = {netlistFile};
  const int status = runCommandLine(netlist, fixedClocks(5), out, err);
  const std::vector<std::vector<std::string>> forms = {{"--seed", "5", "--trace", trace},
                                                       {"--seed=5", "--trace=" + trace}};
  for (const auto& form : forms) {
    std::filesystem::remove(trace);
    std::vector<std::string> arguments = {"run"};
    arguments.insert(arguments.end(), form.begin(), form.end());
    arguments.push_back(netlistFile);
    // The calendar would give 12345: the output is that of seed 5 only when
    // the option carries it.
    const Result r = kit(arguments, 12345);
    EXPECT_EQ(r.status, status) << form[0];
    EXPECT_EQ(r.out, out.str()) << form[0];
    EXPECT_EQ(r.err, err.str()) << form[0];
    EXPECT_TRUE(readFile(trace)) << form[0];
  }
}

TEST(KitImport, CellLinesAndRepeatedNodes) {
  struct Case {
    const char* what;
    std::string nodes;  // after the header line
    std::string nets;   // after the header line
    std::string netlist;
    std::string map;
    std::vector<std::string> notes;
  };
  const std::string twice = "note: node a is listed twice; the first counts";
  // No .wts file: every net weighs 1. Two or three cells make 2 columns (width 8).
  const Case cases[] = {
      {"a cell on one net names it twice",
       " a 1 1\n b 1 1\n c 1 1\n",
       "NetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n c B\n",
       "8\nN1 1\nN2 1\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n",
       "1 a\n2 b\n3 c\n",
       {}},
      {"two pins of a node on its one net",
       " a 1 1\n b 1 1\n",
       "NetDegree : 3 n1\n a B\n a O\n b I\n",
       "8\nN1 1\nC1 N1 N1\nC2 N1 N1\n",
       "1 a\n2 b\n",
       {}},
      {"a repeated name counts as its first line, a movable node",
       " a 1 1\n b 1 1\n a 2 2 terminal\n",
       "NetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n a B\n",
       "8\nN1 1\nN2 1\nC1 N1 N2\nC2 N1 N2\n",
       "1 a\n2 b\n",
       {twice}},
      {"a repeated name keeps the number of its first line",
       " a 1 1\n b 1 1\n a 1 1\n",
       "NetDegree : 2 n1\n b B\n a B\n",
       "8\nN1 1\nC1 N1 N1\nC2 N1 N1\n",
       "1 a\n2 b\n",
       {twice}},
  };
  for (const Case& c : cases) {
    Folder folder;
    folder.write("d.nodes", "UCLA nodes 1.0\n" + c.nodes);
    folder.write("d.nets", "UCLA nets 1.0\n" + c.nets);
    const Result r =
        kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
             "-o", folder.file("d.net"), "--map", folder.file("d.map")});
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(readFile(folder.file("d.net")), c.netlist) << c.what;
    EXPECT_EQ(mappedCells(folder.file("d.map")), c.map) << c.what;
    std::vector<std::string> notes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("note: "))
        notes.push_back(line);
    }
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

}  // namespace
}  // namespace orvalen::kit
