// From a design with rows to a legal .pl and back: import, run, export-pl,
// evaluate. The placements are judged by the evaluator and by what the
// lattice said: every node once, fixed nodes written as the design wrote
// them, cells of one lattice row in its order where the rows have room.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "design/report.h"
#include "hand_placement.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// Two rows of 10 sites, 2 units apart from x = 5, at y = 10 and y = 30; a
// pad outside the core written as "1.50"; f, a movable node the .pl fixes on
// site 8 of the lower row; lonely, on no net. Cells a b c d (2, 3, 2 and 1
// sites): 10 sites a row over cells 2 sites wide on average make 5 columns,
// so the four cells form one lattice row, which lands on the upper row.
struct RowDesign {
  std::string nodes =
      "UCLA nodes 1.0\nNumNodes : 7\nNumTerminals : 1\n"
      " a 4 20\n b 6 20\n pad 2 2 terminal\n c 4 20\n lonely 4 20\n d 2 20\n f 2 20\n";
  std::string nets =
      "UCLA nets 1.0\nNetDegree : 2 n1\n a O\n b I : 1 0\nNetDegree : 2 n2\n b O\n c I\n"
      "NetDegree : 2 n3\n c O\n d I\nNetDegree : 3 n4\n d O\n pad I\n f I\n";
  std::string pl = "UCLA pl 1.0\n a 0 0 : N\n pad 1.50 40 : FS /FIXED\n f 21 10 : N /FIXED\n";
  std::string scl =
      "UCLA scl 1.0\nNumRows : 2\n"
      "CoreRow Horizontal\n Coordinate : 10\n Height : 20\n Sitewidth : 2\n Sitespacing : 2\n"
      " Siteorient : N\n Sitesymmetry : Y\n SubrowOrigin : 5 NumSites : 10\nEnd\n"
      "CoreRow Horizontal\n Coordinate:30\n Height:20\n Sitewidth:2\n Sitespacing:2\n"
      " SubrowOrigin:5 NumSites:10\nEnd\n";
  bool withRows = true;

  void write(const Folder& folder) const {
    folder.write("d.nodes", nodes);
    folder.write("d.nets", nets);
    folder.write("d.pl", pl);
    folder.write("d.scl", scl);
    folder.write("d.aux", std::string("RowBasedPlacement : d.nodes d.nets d.pl") +
                              (withRows ? " d.scl\n" : "\n"));
  }
};

struct Line {
  std::string x, y, orientation, mark;
};

// The lines of a .pl by node name; every name must come once.
std::map<std::string, Line> plLines(const std::string& pl) {
  std::map<std::string, Line> lines;
  std::istringstream in(pl);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "UCLA pl 1.0");
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string name, colon;
    Line l;
    EXPECT_TRUE(words >> name >> l.x >> l.y >> colon >> l.orientation) << line;
    words >> l.mark;
    EXPECT_EQ(colon, ":") << line;
    EXPECT_TRUE(lines.emplace(name, l).second) << name << " twice";
  }
  return lines;
}

// Imports the design, runs it with `seed`, exports with -o; the export's
// result and the report.
struct Flow {
  Result imported, run, exported;
  std::string report;
};

Flow flow(const Folder& folder, const std::vector<std::string>& importOptions = {},
          std::uint32_t seed = 3) {
  Flow f;
  std::vector<std::string> import = {
      "import-bookshelf",  folder.file("d.aux"), "-o", folder.file("d.net"), "--map",
      folder.file("d.map")};
  import.insert(import.end(), importOptions.begin(), importOptions.end());
  f.imported = kit(import);
  f.run = kit({"run", "--seed", std::to_string(seed), folder.file("d.net"), "100", "5"});
  f.report = f.run.out;
  folder.write("d.report", f.report);
  f.exported = kit({"export-pl", folder.file("d.net"), folder.file("d.report"), "--map",
                    folder.file("d.map"), "-o", folder.file("out.pl")});
  return f;
}

TEST(KitExport, ALegalPlacementOfEveryNodeInTheDesignsUnits) {
  Folder folder;
  RowDesign().write(folder);
  const Flow f = flow(folder);
  ASSERT_EQ(f.imported.status, 0) << f.imported.err;
  EXPECT_NE(f.imported.out.find("width: 20 (5 columns, from the rows: 10 sites a row over cells "
                                "2.0 sites wide on average)"),
            std::string::npos)
      << f.imported.out;
  ASSERT_EQ(f.run.status, 0) << f.run.err;
  ASSERT_EQ(f.exported.status, 0) << f.exported.err;
  EXPECT_EQ(f.exported.out,
            "nodes: 7 (4 cells, 1 nodes on no net, 2 fixed where the design put them)\n"
            "legalised on the 2 rows of the design: every movable node on a row and a site, "
            "inside the core, overlapping no other and no fixed node\n"
            "cells moved off their lattice row's row of the design for want of room: 0 (0.0 %)\n"
            "wrote " +
                folder.file("out.pl") + "\n");
  const auto pl = readFile(folder.file("out.pl"));
  ASSERT_TRUE(pl);
  const auto lines = plLines(*pl);
  ASSERT_EQ(lines.size(), 7u);
  // Fixed nodes as the design wrote them, marked fixed.
  EXPECT_EQ(lines.at("pad").x, "1.50");
  EXPECT_EQ(lines.at("pad").y, "40");
  EXPECT_EQ(lines.at("pad").orientation, "FS");
  EXPECT_EQ(lines.at("pad").mark, "/FIXED");
  EXPECT_EQ(lines.at("f").x, "21");
  EXPECT_EQ(lines.at("f").mark, "/FIXED");
  // The lattice row holds 8 of the upper row's 10 sites: all four stay on
  // it, in the lattice's left-to-right order.
  const auto report = parseFinalReport(f.report);
  ASSERT_TRUE(report);
  ASSERT_EQ(report->rows.size(), 1u);
  const std::map<std::int32_t, std::string> nameOf = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}};
  double previous = -1;
  for (const std::int32_t cell : report->rows[0]) {
    const Line& line = lines.at(nameOf.at(cell));
    EXPECT_EQ(line.y, "30") << nameOf.at(cell);
    EXPECT_GT(std::stod(line.x), previous) << nameOf.at(cell);
    previous = std::stod(line.x);
  }
  const Result evaluated = kit({"evaluate", folder.file("d.aux"), folder.file("out.pl")});
  EXPECT_EQ(evaluated.status, 0) << evaluated.err;
  EXPECT_NE(evaluated.out.find("legal: yes\n"), std::string::npos) << evaluated.out;
  // Without -o the .pl goes to standard output, the summary to standard error.
  const Result plain = kit(
      {"export-pl", folder.file("d.net"), folder.file("d.report"), "--map", folder.file("d.map")});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, *pl);
  EXPECT_EQ(plain.err + "wrote " + folder.file("out.pl") + "\n", f.exported.out);
}

// Many seeds put the cells in many orders; a narrow lattice stacks four
// lattice rows on the two rows of the design. Every result is legal, also
// with a pad the design gives no position (written at 0 0, inside the core
// of rows from x = 0) and with cells taller than the rows, which reach the
// fixed node above the lower row.
TEST(KitExport, EveryOrderAndShapeComesOutLegal) {
  RowDesign unplacedPad;
  unplacedPad.nodes.replace(unplacedPad.nodes.find(" pad 2 2"), 8, " pad 8 8");
  unplacedPad.pl = "UCLA pl 1.0\n f 21 10 : N /FIXED\n";
  for (std::string* scl : {&unplacedPad.scl}) {
    for (std::size_t at = scl->find("SubrowOrigin : 5"); at != std::string::npos;
         at = scl->find("SubrowOrigin : 5", at)) {
      scl->replace(at, 16, "SubrowOrigin : 0");
    }
    scl->replace(scl->find("SubrowOrigin:5"), 14, "SubrowOrigin:0");
  }
  RowDesign tall;
  tall.nodes =
      "UCLA nodes 1.0\n a 4 30\n b 6 30\n pad 2 2 terminal\n c 4 30\n lonely 4 30\n"
      " d 2 30\n f 2 20\n";
  tall.pl = "UCLA pl 1.0\n pad 1.50 40 : FS /FIXED\n f 9 30 : N /FIXED\n";
  const RowDesign plain;
  for (const RowDesign& design : {std::cref(plain), std::cref(unplacedPad), std::cref(tall)})
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--width", "4"}}) {
      for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        Folder folder;
        design.write(folder);
        const Flow f = flow(folder, options, seed);
        ASSERT_EQ(f.exported.status, 0) << f.exported.err;
        const Result evaluated =
            kit({"evaluate", folder.file("d.aux"), folder.file("out.pl"), "--require-legal"});
        EXPECT_EQ(evaluated.status, 0) << seed << "\n" << evaluated.out << evaluated.err;
        // Tall cells are told of; the others are not.
        EXPECT_EQ(f.exported.out.find("movable nodes taller than the lowest row, which may reach "
                                      "into the row above (only their own row is kept free for "
                                      "them): 5\n") != std::string::npos,
                  &design == &tall)
            << f.exported.out;
      }
    }
}

TEST(KitExport, WithoutRowsTheLatticeAndASayingThatItIsNotLegal) {
  Folder folder;
  RowDesign design;
  design.withRows = false;
  design.write(folder);
  const Flow f = flow(folder);
  ASSERT_EQ(f.exported.status, 0) << f.exported.err;
  EXPECT_NE(f.exported.out.find("the design has no rows: cells stand at lattice coordinates (x = "
                                "4 column, y = 4 row), and the placement is not legal\n"),
            std::string::npos)
      << f.exported.out;
  const auto lines = plLines(*readFile(folder.file("out.pl")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines.at("pad").x, "1.50");
  // Two columns (the lattice is about square): lonely, on no net, takes the
  // first slot of the row below the lattice's two.
  EXPECT_EQ(lines.at("lonely").x, "0");
  EXPECT_EQ(lines.at("lonely").y, "8");
}

TEST(KitExport, RowsWithoutRoomAreAFailureThatWritesNothing) {
  Folder folder;
  RowDesign design;
  // One row of 8 sites for 8 sites of cells and lonely's 2.
  design.scl =
      "UCLA scl 1.0\nCoreRow Horizontal\n Coordinate : 10\n Height : 20\n Sitewidth : 2\n"
      " Sitespacing : 2\n SubrowOrigin : 5 NumSites : 8\nEnd\n";
  design.pl = "UCLA pl 1.0\n pad 1.50 40 : FS /FIXED\n f 100 100 : N /FIXED\n";
  design.write(folder);
  folder.write("out.pl", "old\n");
  const Flow f = flow(folder);
  EXPECT_EQ(f.exported.status, 1);
  EXPECT_EQ(f.exported.out, "");
  EXPECT_EQ(f.exported.err,
            "orvalen-kit export-pl: the rows of the design have no room left for node lonely (4 "
            "wide)\n");
  EXPECT_EQ(readFile(folder.file("out.pl")), "old\n");

  // A cell wider than any row could never fit, which the message tells.
  Folder wide;
  design.nodes.replace(design.nodes.find(" b 6 20"), 7, " b 18 20");
  design.write(wide);
  const Flow w = flow(wide);
  EXPECT_EQ(w.exported.status, 1);
  EXPECT_EQ(w.exported.err,
            "orvalen-kit export-pl: node b (18 wide) is wider than every row of the design (the "
            "longest spans 16)\n");
}

// A design whose nets all weigh 0, so that a placement laid out by hand costs
// 0 and export-pl takes it: nodes c1, c2 ... of the widths given, 10 high, a
// chain of nets, and the rows given.
struct WeightlessDesign {
  std::vector<std::string> widths;
  std::string rows;  // the CoreRow blocks of the .scl

  void write(const Folder& folder) const {
    std::string nodes = "UCLA nodes 1.0\n", nets = "UCLA nets 1.0\n", wts = "UCLA wts 1.0\n";
    for (std::size_t k = 1; k <= widths.size(); ++k) {
      nodes += " c" + std::to_string(k) + " " + widths[k - 1] + " 1.71\n";
      if (k > 1) {
        nets += "NetDegree : 2 n" + std::to_string(k) + "\n c" + std::to_string(k - 1) + " O\n c" +
                std::to_string(k) + " I\n";
        wts += "n" + std::to_string(k) + " 0\n";
      }
    }
    folder.write("d.nodes", nodes);
    folder.write("d.nets", nets);
    folder.write("d.wts", wts);
    folder.write("d.scl", "UCLA scl 1.0\n" + rows);
    folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.wts d.scl\n");
  }
};

std::string coreRow(const std::string& y, const std::string& height, const std::string& spacing,
                    int sites) {
  return "CoreRow Horizontal\n Coordinate : " + y + "\n Height : " + height +
         "\n Sitewidth : " + spacing + "\n Sitespacing : " + spacing +
         "\n SubrowOrigin : 0 NumSites : " + std::to_string(sites) + "\nEnd\n";
}

// Imports the design with `options`, exports the lattice report `rows` (a
// "Row k:" line each, cost 0) and evaluates the result.
struct HandExport {
  Result imported, exported, evaluated;
  std::string pl;
};
HandExport exportByHand(const Folder& folder, const WeightlessDesign& design,
                        const std::vector<std::string>& rows,
                        const std::vector<std::string>& options = {}) {
  design.write(folder);
  HandExport h;
  std::vector<std::string> import = {
      "import-bookshelf",  folder.file("d.aux"), "-o", folder.file("d.net"), "--map",
      folder.file("d.map")};
  import.insert(import.end(), options.begin(), options.end());
  h.imported = kit(import);
  std::string report = "\n\n\nFinal Solution:\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    report += "Row " + std::to_string(r + 1) + ":" + rows[r] + "\n";
  }
  report += "\nCost of Final Solution: 0\n\nRunning time of Orvalen: 0 seconds\t1 milliseconds.\n";
  folder.write("d.report", report);
  h.exported = kit({"export-pl", folder.file("d.net"), folder.file("d.report"), "--map",
                    folder.file("d.map"), "-o", folder.file("out.pl")});
  h.evaluated = kit({"evaluate", folder.file("d.aux"), folder.file("out.pl"), "--require-legal"});
  h.pl = readFile(folder.file("out.pl")).value_or("");
  return h;
}

// Rows 1.71 high at 0, 1.71, ..., 18.81 abut, though in doubles 17.1 + 1.71
// lies above 18.81: the 60 cells of one site fill the 12 rows of 5 sites,
// each row holding 5.
TEST(KitExport, RowsThatAbutInDecimalUnitsAreFilledToTheLastSite) {
  WeightlessDesign design;
  const char* ys[] = {"0",     "1.71",  "3.42",  "5.13",  "6.84", "8.55",
                      "10.26", "11.97", "13.68", "15.39", "17.1", "18.81"};
  for (const char* y : ys) {
    design.rows += coreRow(y, "1.71", "0.19", 5);
  }
  design.widths.assign(60, "0.19");
  // The width from the rows: 5 sites a row over cells of one site, 5 columns.
  std::vector<std::string> rows(12);
  for (int k = 0; k < 60; ++k) {
    rows[static_cast<std::size_t>(k / 5)] += " C" + std::to_string(k + 1);
  }
  Folder folder;
  const HandExport h = exportByHand(folder, design, rows);
  ASSERT_EQ(h.imported.status, 0) << h.imported.err;
  ASSERT_EQ(h.exported.status, 0) << h.exported.err;
  EXPECT_EQ(h.evaluated.status, 0) << h.evaluated.out << h.evaluated.err;
  std::map<std::string, int> perRow;
  for (const auto& [name, line] : plLines(h.pl)) {
    ++perRow[line.y];
  }
  std::map<std::string, int> expected;
  for (const char* y : ys) {
    expected[y] = 5;
  }
  EXPECT_EQ(perRow, expected);
  // Every cell stands on the row of its own lattice row.
  EXPECT_NE(h.exported.out.find("cells moved off their lattice row's row of the design for want "
                                "of room: 0 (0.0 %)\n"),
            std::string::npos)
      << h.exported.out;
}

// Two rows of 10 sites; cells 5 5 4 3 3 (20 sites). Laid out as
//   row 0: c1 (5) c3 (4) c4 (3)    row 1: c2 (5) c5 (3)
// the nearest free sites take c1 and c3 on the lower row, c2 and c4 on the
// upper, and leave c5 none (1 and 2 sites left). The search packs 5 + 5 on
// the lower row and 4 + 3 + 3 on the upper, and the summary says so: c2, c3
// and c4 moved off their lattice row's row, 3 of 5.
TEST(KitExport, ACoreThatPacksIsPackedWhenTheNearestSitesLeaveNoRoom) {
  WeightlessDesign design;
  design.rows = coreRow("0", "10", "1", 10) + coreRow("10", "10", "1", 10);
  design.widths = {"5", "5", "4", "3", "3"};
  Folder folder;
  const HandExport h = exportByHand(folder, design, {" C1 C3 C4", " C2 C5"}, {"--width", "12"});
  ASSERT_EQ(h.imported.status, 0) << h.imported.err;
  ASSERT_EQ(h.exported.status, 0) << h.exported.err;
  EXPECT_EQ(h.evaluated.status, 0) << h.evaluated.out << h.evaluated.err;
  EXPECT_NE(h.exported.out.find("the nearest free sites left no room for every cell, so the cells "
                                "were packed into the rows' free stretches by width"),
            std::string::npos)
      << h.exported.out;
  EXPECT_NE(h.exported.out.find("cells moved off their lattice row's row of the design for want "
                                "of room: 3 (60.0 %)\n"),
            std::string::npos)
      << h.exported.out;
  const auto lines = plLines(h.pl);
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& [name, y] : std::map<std::string, std::string>{
           {"c1", "0"}, {"c2", "0"}, {"c3", "10"}, {"c4", "10"}, {"c5", "10"}}) {
    EXPECT_EQ(lines.at(name).y, y) << name;
  }
  // Where the nearest sites had room, nothing is said of a search.
  Folder roomy;
  WeightlessDesign wider = design;
  wider.rows = coreRow("0", "10", "1", 11) + coreRow("10", "10", "1", 11);
  const HandExport r = exportByHand(roomy, wider, {" C1 C3 C4", " C2 C5"}, {"--width", "12"});
  ASSERT_EQ(r.exported.status, 0) << r.exported.err;
  EXPECT_EQ(r.exported.out.find("packed"), std::string::npos) << r.exported.out;
}

// The shipped design with rows and pads, through the whole kit.
TEST(KitExport, TheExampleDesignWithRowsRoundTrips) {
  Folder folder;
  const std::string aux = std::string(ORVALEN_EXAMPLES_DIR) + "/rows240/rows240.aux";
  ASSERT_EQ(
      kit({"import-bookshelf", aux, "-o", folder.file("d.net"), "--map", folder.file("d.map")})
          .status,
      0);
  const Result run = kit({"run", "--seed", "11", "--moves-per-cell", "20", folder.file("d.net")});
  ASSERT_EQ(run.status, 0) << run.err;
  folder.write("d.report", run.out);
  const Result pl = kit({"export-pl", folder.file("d.net"), folder.file("d.report"), "--map",
                         folder.file("d.map"), "-o", folder.file("d.pl")});
  ASSERT_EQ(pl.status, 0) << pl.err;
  const auto lines = plLines(*readFile(folder.file("d.pl")));
  EXPECT_EQ(lines.size(), 260u);
  const Result evaluated = kit({"evaluate", aux, folder.file("d.pl"), "--require-legal", "--json"});
  EXPECT_EQ(evaluated.status, 0) << evaluated.out << evaluated.err;
  EXPECT_NE(evaluated.out.find("\"legal\":true"), std::string::npos) << evaluated.out;
  EXPECT_NE(evaluated.out.find("\"problems\":{}"), std::string::npos) << evaluated.out;
}

TEST(KitRoundTrip, ImportRunExportKeepsTheNames) {
  Folder folder;
  const std::string aux = std::string(ORVALEN_EXAMPLES_DIR) + "/bbb/bbb.aux";
  ASSERT_EQ(
      kit({"import-bookshelf", aux, "-o", folder.file("d.net"), "--map", folder.file("d.map")})
          .status,
      0);
  const Result run = kit({"run", "--seed", "99", folder.file("d.net"), "100", "5"});
  ASSERT_EQ(run.status, 0) << run.err;
  folder.write("d.report", run.out);
  const Result pl = kit(
      {"export-pl", folder.file("d.net"), folder.file("d.report"), "--map", folder.file("d.map")});
  ASSERT_EQ(pl.status, 0) << pl.err;
  // Every node of the design, also the six on no net: "NAME WIDTH HEIGHT"
  // lines after the header counts.
  std::set<std::string> mapped, placed;
  std::istringstream nodes(*readFile(std::string(ORVALEN_EXAMPLES_DIR) + "/bbb/bbb.nodes"));
  for (std::string node; std::getline(nodes, node);) {
    std::istringstream words(node);
    std::string name, width, height;
    if (words >> name >> width >> height && name != "UCLA" && name[0] != '#' &&
        !name.starts_with("Num")) {
      mapped.insert(name);
    }
  }
  EXPECT_EQ(mapped.size(), 275u);
  std::istringstream lines(pl.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "UCLA pl 1.0");
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, x, y, colon, orientation;
    if (line.empty() || line[0] == '#')
      continue;
    ASSERT_TRUE(words >> name >> x >> y >> colon >> orientation) << line;
    EXPECT_EQ(std::stoi(x) % 4, 0);
    EXPECT_EQ(std::stoi(y) % 4, 0);
    EXPECT_TRUE(placed.insert(name).second) << name << " placed twice";
  }
  EXPECT_EQ(placed, mapped);
}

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
      {"0 nought\n" + std::string(kHandMap), "line 1 is not 'number name'"},
      {std::string(kHandMap) + "0 nought\n", "line 7 is not 'number name'"},
      {"-2 minus\n" + std::string(kHandMap), "line 1 is not 'number name'"},
      {"2147483648 beyond\n" + std::string(kHandMap), "line 1 is not 'number name'"},
      {"x alpha\n" + std::string(kHandMap), "line 1 is not 'number name'"},
      {std::string(kHandMap) + "\n7\n", "line 8 is not 'number name'"},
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

}  // namespace
}  // namespace orvalen::kit
