// export-pl on netlists, reports and maps written by hand: the summary's
// figures, the fixed nodes' lines with their marks and orientations, and the
// cells where the rows force them, each worked out from the map's rows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit_support.h"

namespace orvalen::kit {
namespace {

// A report in the layout orvalen prints, of lattice rows of cell numbers.
std::string reportOf(const std::vector<std::vector<int>>& rows, long cost) {
  std::string text = "\n\n\nFinal Solution:\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    text.append("Row ").append(std::to_string(r + 1)).append(":    ");
    for (const int cell : rows[r]) {
      text.append("C").append(std::to_string(cell)).append("   ");
    }
    text.append("\n");
  }
  return text.append("\nCost of Final Solution: ")
      .append(std::to_string(cost))
      .append("\n\nRunning time of Orvalen: 0 seconds\t2 milliseconds.\n");
}

// A netlist of `cells` cells on one net of weight 1, `columns` columns wide.
std::string oneNet(int cells, int columns) {
  std::string text = std::to_string(4 * columns);
  text.append("\nN1 1\n");
  for (int c = 1; c <= cells; ++c) {
    text.append("C").append(std::to_string(c)).append(" N1 N1\n");
  }
  return text;
}

struct Exported {
  Result result;
  std::string pl;
  // The lines of the .pl after its header and comment, by node name.
  std::map<std::string, std::string> lines;
};

Exported exportOf(const std::string& netlist, const std::string& report, const std::string& map) {
  Folder folder;
  folder.write("d.net", netlist);
  folder.write("d.report", report);
  folder.write("d.map", map);
  Exported e{kit({"export-pl", folder.file("d.net"), folder.file("d.report"), "--map",
                  folder.file("d.map"), "-o", folder.file("out.pl")}),
             contentOf(folder.file("out.pl")),
             {}};
  const std::string wrote = "wrote " + folder.file("out.pl") + "\n";
  if (e.result.out.ends_with(wrote)) {
    e.result.out.resize(e.result.out.size() - wrote.size());
  }
  std::istringstream in(e.pl);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.starts_with("#") || line.starts_with("UCLA")) {
      continue;
    }
    const std::string name = line.substr(0, line.find(' '));
    EXPECT_TRUE(e.lines.emplace(name, line).second) << name << " twice";
  }
  return e;
}

const std::string kLegalised =
    "legalised on the 2 rows of the design: every movable node on a row and a site, inside the "
    "core, overlapping no other and no fixed node\n";

// Six cells of one site in one lattice row of six columns, which lands on the
// upper of two rows of four sites: two of them must go to the lower row. A
// node on no net takes a site that is left. Fixed nodes of every kind and
// mark, all outside the core; one the design gives no position is written
// at 0 0, a terminal_NI that blocks nothing there.
TEST(ExportSummary, FiguresAndFixedNodesOfADesignWithRows) {
  const std::string map =
      "orvalen-kit map 2\n"
      "cell 1 a 1 10\ncell 2 b 1 10\nfree lonely 1 10\ncell 3 c 1 10\n"
      "fixed pad 2 2 terminal 50 50 - -\n"
      "fixed pni 2 2 terminal_NI 60 60 FS -\n"
      "fixed m 1 10 node 70 0 E /FIXED\n"
      "fixed mni 1 10 node 80 0 - /FIXED_NI\n"
      "fixed tni 2 2 terminal 90.50 -3 W /FIXED_NI\n"
      "fixed gone 2 2 terminal_NI - - - -\n"
      "cell 4 d 1 10\ncell 5 e 1 10\ncell 6 f 1 10\n"
      "row 0 10 1 1 0 4\nrow 10 10 1 1 0 4\n";
  // One net over columns 0 to 5: cost 4 x 5.
  const Exported e = exportOf(oneNet(6, 6), reportOf({{1, 2, 3, 4, 5, 6}}, 20), map);
  ASSERT_EQ(e.result.status, 0) << e.result.err;
  EXPECT_EQ(e.result.err, "");
  EXPECT_EQ(e.result.out,
            "nodes: 13 (6 cells, 1 nodes on no net, 5 fixed where the design put them, 1 fixed "
            "the design gives no position)\n" +
                kLegalised +
                "cells moved off their lattice row's row of the design for want of room: 2 "
                "(33.3 %)\n"
                "fixed nodes the design gives no position, written at 0 0: 1\n");
  EXPECT_TRUE(e.pl.starts_with("UCLA pl 1.0\n# placed by orvalen, cost 20\n")) << e.pl;
  // Fixed nodes as the design wrote them; a mark where it gave none, by
  // whether cells may stand over them; N where it gave no orientation.
  EXPECT_EQ(e.lines.at("pad"), "pad 50 50 : N /FIXED");
  EXPECT_EQ(e.lines.at("pni"), "pni 60 60 : FS /FIXED_NI");
  EXPECT_EQ(e.lines.at("m"), "m 70 0 : E /FIXED");
  EXPECT_EQ(e.lines.at("mni"), "mni 80 0 : N /FIXED_NI");
  EXPECT_EQ(e.lines.at("tni"), "tni 90.50 -3 : W /FIXED_NI");
  EXPECT_EQ(e.lines.at("gone"), "gone 0 0 : N /FIXED_NI");
  // Seven movable nodes on the eight sites, each on its own, four above.
  std::set<std::pair<int, int>> taken;
  int upper = 0;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "lonely"}) {
    std::istringstream words(e.lines.at(name));
    std::string node, colon, orientation, more;
    int x = -1, y = -1;
    ASSERT_TRUE(words >> node >> x >> y >> colon >> orientation) << e.lines.at(name);
    EXPECT_FALSE(words >> more) << e.lines.at(name);
    EXPECT_EQ(orientation, "N") << name;
    EXPECT_TRUE(x >= 0 && x <= 3 && (y == 0 || y == 10)) << e.lines.at(name);
    EXPECT_TRUE(taken.insert({x, y}).second) << e.lines.at(name);
    upper += y == 10 ? 1 : 0;
  }
  EXPECT_EQ(upper, 4);
  EXPECT_EQ(e.lines.size(), 13u);
}

// The lowest row is 10 high: a node taller than that is counted, one as
// tall is not. Three cells fit the upper row of four sites: none moves.
TEST(ExportSummary, NodesTallerThanTheLowestRowAreCounted) {
  const std::string map =
      "orvalen-kit map 2\ncell 1 a 1 10\ncell 2 b 1 15\ncell 3 c 1 10\nfree lonely 1 10\n"
      "row 0 10 1 1 0 4\nrow 10 20 1 1 0 4\n";
  const Exported e = exportOf(oneNet(3, 3), reportOf({{2, 1, 3}}, 8), map);
  ASSERT_EQ(e.result.status, 0) << e.result.err;
  EXPECT_EQ(e.result.out,
            "nodes: 4 (3 cells, 1 nodes on no net, 0 fixed where the design put them)\n" +
                kLegalised +
                "cells moved off their lattice row's row of the design for want of room: 0 "
                "(0.0 %)\n"
                "movable nodes taller than the lowest row, which may reach into the row above "
                "(only their own row is kept free for them): 1\n");
  // In the lattice row's order on the upper row.
  EXPECT_EQ(e.lines.at("b").substr(0, 4), "b 0 ");
  std::vector<int> xs;
  for (const char* name : {"b", "a", "c"}) {
    std::istringstream words(e.lines.at(name));
    std::string node;
    int x = 0, y = 0;
    ASSERT_TRUE(words >> node >> x >> y);
    EXPECT_EQ(y, 10) << e.lines.at(name);
    xs.push_back(x);
  }
  EXPECT_LT(xs[0], xs[1]);
  EXPECT_LT(xs[1], xs[2]);
}

// Without rows every cell stands at 4 x its column and row, and the nodes
// on no net fill the lattice's columns in the rows below it.
TEST(ExportSummary, WithoutRowsTheLatticeAndTheNodesOnNoNetBelowIt) {
  const std::string map =
      "orvalen-kit map 2\ncell 1 a 1 1\nfree f1 1 1\ncell 2 b 1 1\nfree f2 1 1\n"
      "fixed pad 1 1 terminal 7 7.5 - -\nfree f3 1 1\ncell 3 c 1 1\n"
      "fixed lost 1 1 node - - - -\nfree f4 1 1\n";
  // C1 C2 over C3 in three columns: one column and one row of span, cost
  // 4 x 2.
  const Exported e = exportOf(oneNet(3, 3), reportOf({{1, 2}, {3}}, 8), map);
  ASSERT_EQ(e.result.status, 0) << e.result.err;
  EXPECT_EQ(e.result.out,
            "nodes: 9 (3 cells, 4 nodes on no net, 1 fixed where the design put them, 1 fixed "
            "the design gives no position)\n"
            "the design has no rows: cells stand at lattice coordinates (x = 4 column, y = 4 "
            "row), and the placement is not legal\n"
            "fixed nodes the design gives no position, written at 0 0: 1\n");
  EXPECT_EQ(e.pl,
            "UCLA pl 1.0\n# placed by orvalen, cost 8\n\n"
            "a 0 0 : N\nf1 0 8 : N\nb 4 0 : N\nf2 4 8 : N\npad 7 7.5 : N /FIXED\n"
            "f3 8 8 : N\nc 0 4 : N\nlost 0 0 : N /FIXED\nf4 0 12 : N\n");
}

// A map of the cell names alone: lattice coordinates, and no summary.
TEST(ExportSummary, AMapOfNamesGivesTheLatticeAlone) {
  const Exported e =
      exportOf(oneNet(3, 2), reportOf({{3, 1}, {2}}, 8), "1 alpha\n2 beta\n3 gamma\n");
  ASSERT_EQ(e.result.status, 0) << e.result.err;
  EXPECT_EQ(e.result.out, "");
  EXPECT_EQ(e.pl,
            "UCLA pl 1.0\n# placed by orvalen, cost 8\n\n"
            "gamma 0 0 : N\nalpha 4 0 : N\nbeta 0 4 : N\n");
}

}  // namespace
}  // namespace orvalen::kit
