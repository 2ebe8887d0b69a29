// orvalen-kit import-bookshelf: the design converted and what changed said,
// the cell lines of an import.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "design/report.h"
#include "hand_placement.h"
#include "kit_support.h"
#include "move_budget_fixtures.h"
#include "tiny_bookshelf.h"

namespace orvalen::kit {
namespace {

// A small design: a terminal, a node on no net, a node on six nets, a net
// with only the terminal, header counts that do not hold, named nets and a
// weight that is not whole.
void writeDesign(const Folder& folder) {
  folder.write("tiny.aux", "RowBasedPlacement : tiny.nodes tiny.nets tiny.wts tiny.pl\n");
  folder.write("tiny.nodes",
               "UCLA nodes 1.0\n# a comment\n\nNumNodes : 6\nNumTerminals : 1\n"
               "  a 1 1\n  b 1 1\n  pad 2 2 terminal\n  lonely 1 1\n  hub 4 4\n  c 1 1\n");
  folder.write("tiny.nets",
               "UCLA nets 1.0\nNumNets : 8\nNumPins : 15\n"
               "NetDegree : 2 n1\n a B\n hub B : 0.5 0.5\n"
               "NetDegree : 2 n2\n hub B\n b B\n"
               "NetDegree : 2 n3\n hub B\n pad B\n"
               "NetDegree : 2 n4\n hub B\n c B\n"
               "NetDegree : 3 n5\n hub B\n hub B\n b O\n"
               "NetDegree : 1 padonly\n pad B\n"
               "NetDegree : 2 n6\n hub I\n a I\n"
               "NetDegree : 2 n7\n hub I\n c I\n");
  folder.write("tiny.wts", "UCLA wts 1.0\nn1 3\nn2 2.6\nn6 5\n");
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

TEST(KitImport, ConvertsTheDesignAndSaysWhatChanged) {
  Folder folder;
  writeDesign(folder);
  const Result r = kit({"import-bookshelf", folder.file("tiny.aux"), "-o", folder.file("t.net"),
                        "--map", folder.file("t.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // Cells a, b, hub, c; hub keeps its first five nets (n1 to n5), so n6 and
  // n7 lose it: n6 keeps a alone, n7 keeps c alone; padonly reaches no cell.
  EXPECT_EQ(*readFile(folder.file("t.net")),
            "8\nN1 3\nN2 3\nN3 1\nN4 1\nN5 1\nN6 5\nN7 1\n"
            "C1 N1 N6\nC2 N2 N5\nC3 N1 N2 N3 N4 N5\nC4 N4 N7\n");
  // Every node in file order, with what an export needs of it.
  EXPECT_EQ(*readFile(folder.file("t.map")),
            "orvalen-kit map 2\ncell 1 a 1 1\ncell 2 b 1 1\nfixed pad 2 2 terminal - - - -\n"
            "free lonely 1 1\ncell 3 hub 4 4\ncell 4 c 1 1\n");
  // 16 pins: the pad's 2 are left out; hub loses n6 and n7, a pin each; n3
  // keeps hub alone, n6 a, n7 c.
  for (const char* line :
       {"cells: 4, numbered 1 to 4",
        "fixed nodes left out with their pins: 1 (2 pins, 12.5 % of all pins)",
        "nodes on no net left out: 1 (16.7 % of the nodes)",
        "cut to their first five: 1; pins cut: 2 (12.5 % of all pins)",
        "nets: 7 of 8 kept; 1 reached no cell (12.5 %); 3 reach a single cell and add nothing to "
        "the cost (37.5 %)",
        "weights rounded to whole numbers: 1", "note: NumNets says 8, the file has 8",
        "note: NumPins says 15, the file has 16", "width: 8 (2 columns)"}) {
    if (std::string(line).starts_with("note: NumNets")) {
      EXPECT_EQ(r.out.find(line), std::string::npos);  // that count holds
      continue;
    }
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// A design whose .aux names its rows' .scl is placed on those rows: without
// the file the import fails, unless rows are left out on purpose, and then
// the export stands the cells on the lattice.
TEST(KitImport, AnSclTheAuxNamesMustBeThereUnlessRowsAreLeftOut) {
  Folder folder;
  writeTinyBookshelf(folder);
  const std::string aux = folder.file("d.aux"), net = folder.file("d.net"),
                    map = folder.file("d.map"), scl = folder.file("d.scl");
  const std::vector<std::string> import = {"import-bookshelf", aux, "-o", net, "--map", map};
  const std::string leftOut =
      "rows: none, as --without-rows asks; export-pl writes lattice coordinates\n";

  const Result onRows = kit(import);
  ASSERT_EQ(onRows.status, 0) << onRows.err;
  EXPECT_NE(readFile(map)->find("\nrow 0 4 1 1 0 12\n"), std::string::npos) << *readFile(map);
  EXPECT_EQ(onRows.out.find("rows: none"), std::string::npos);

  const Result withoutRows = kit(joined(import, {"--without-rows"}));
  ASSERT_EQ(withoutRows.status, 0) << withoutRows.err;
  EXPECT_EQ(readFile(map)->find("\nrow "), std::string::npos) << *readFile(map);
  EXPECT_NE(withoutRows.out.find(leftOut), std::string::npos) << withoutRows.out;
  EXPECT_EQ(kit(joined(import, {"--without-rows", "--scl", scl})).status, 2);

  std::filesystem::remove(scl);
  folder.write("d.net", "old netlist\n");
  folder.write("d.map", "old map\n");
  const Result missing = kit(import);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "orvalen-kit import-bookshelf: the .aux file " + aux + " names " + scl +
                             ", which is not there: the design's rows are in it (--without-rows "
                             "imports the design without rows)\n");
  EXPECT_EQ(readFile(net), "old netlist\n");
  EXPECT_EQ(readFile(map), "old map\n");
  // Given beside the .aux, the .scl must be there whatever the .aux says.
  EXPECT_EQ(kit(joined(import, {"--scl", scl})).status, 1);

  const Result asked = kit(joined(import, {"--without-rows"}));
  ASSERT_EQ(asked.status, 0) << asked.err;
  EXPECT_NE(asked.out.find(leftOut), std::string::npos) << asked.out;
  EXPECT_EQ(asked.out.find("note: "), std::string::npos) << asked.out;
  const Result ran = kit({"run", "--seed", "2", net, "10", "2"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  folder.write("d.report", ran.out);
  const auto report = parseFinalReport(ran.out);
  ASSERT_TRUE(report);
  const Result exported = kit({"export-pl", net, folder.file("d.report"), "--map", map});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Cells 1, 2, 3 are a, b, c in the order of the .nodes file; a cell in
  // lattice row r and column c (from 0) stands at 4 c, 4 r.
  const char* names[] = {"", "a", "b", "c"};
  for (std::size_t r = 0; r < report->rows.size(); ++r) {
    for (std::size_t c = 0; c < report->rows[r].size(); ++c) {
      const std::string line = std::string("\n") + names[report->rows[r][c]] + " " +
                               std::to_string(4 * c) + " " + std::to_string(4 * r) + " : N\n";
      EXPECT_NE(exported.out.find(line), std::string::npos) << line << exported.out;
    }
  }
}

// orvalen's moves reach at most 32767 lattice columns: a displacement draws
// its row offset from -columns to +columns in one draw of 32768 values, so
// on a wider lattice a cell of the first row lands nowhere and the run ends
// with status 255. A sparse core, 10 rows of 100,000 sites and 2,000 cells
// 1 and 3 sites wide (2 on average, so the shape of the rows is 50,000
// columns), gets the widest lattice a run can go through; a wider --width
// is refused.
TEST(KitImport, TheWidthIsOneThePlacerCanRun) {
  Folder folder;
  std::string nodes = "UCLA nodes 1.0\n", nets = "UCLA nets 1.0\n",
              scl = "UCLA scl 1.0\nNumRows : 10\n";
  for (int k = 1; k <= 2000; ++k) {
    std::string name = "c";
    name += std::to_string(k);
    nodes.append(name).append(k % 2 == 0 ? " 3 1\n" : " 1 1\n");
    if (k > 1) {
      nets.append("NetDegree : 2\n c").append(std::to_string(k - 1)).append(" B\n ");
      nets.append(name).append(" B\n");
    }
  }
  for (int r = 0; r < 10; ++r) {
    scl.append("CoreRow Horizontal\n Coordinate : ").append(std::to_string(r));
    scl.append("\n Height : 1\n Sitewidth : 1\n SubrowOrigin : 0 NumSites : 100000\nEnd\n");
  }
  folder.write("s.nodes", nodes);
  folder.write("s.nets", nets);
  folder.write("s.scl", scl);
  folder.write("s.aux", "RowBasedPlacement : s.nodes s.nets s.scl\n");
  const auto import = [&](const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {
        "import-bookshelf",  folder.file("s.aux"), "-o", folder.file("s.net"), "--map",
        folder.file("s.map")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return kit(arguments);
  };
  const Result sparse = import({});
  ASSERT_EQ(sparse.status, 0) << sparse.err;
  EXPECT_NE(sparse.out.find("width: 131068 (32767 columns, the most orvalen's moves reach; the "
                            "rows would give 50000: 100000 sites a row over cells 2.0 sites wide "
                            "on average)\n"),
            std::string::npos)
      << sparse.out;
  EXPECT_EQ(readFile(folder.file("s.net")).value_or("").substr(0, 7), "131068\n");
  const Result run = kit({"run", "--seed", "1", folder.file("s.net"), "10", "1"});
  EXPECT_EQ(run.status, 0) << run.err;

  struct Case {
    std::string width;
    std::string line;  // of the netlist, or the message
  };
  const Case cases[] = {
      {"131071", "131071\n"},
      {"131068", "131068\n"},
      {"131072",
       "orvalen-kit import-bookshelf: a width of 131072 gives 32768 lattice columns, and orvalen's "
       "moves reach at most 32767 (a width of at most 131071)\n"},
      {"2147483647",
       "orvalen-kit import-bookshelf: a width of 2147483647 gives 536870911 lattice columns, and "
       "orvalen's moves reach at most 32767 (a width of at most 131071)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::filesystem::remove(folder.file("s.net"));
    const Result r = import({"--width", c.width});
    if (c.line.starts_with("orvalen-kit")) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.line);
      EXPECT_FALSE(readFile(folder.file("s.net")));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readFile(folder.file("s.net")).value_or("").substr(0, c.line.size()), c.line);
    }
  }
}

TEST(KitImport, RealDesignWithBrokenHeaderCounts) {
  Folder folder;
  const Result r =
      kit({"import-bookshelf", std::string(ORVALEN_EXAMPLES_DIR) + "/bbb/bbb.aux", "-o",
           folder.file("bbb.net"), "--map", folder.file("bbb.map"), "--width", "80"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("note: NumNets says 273, the file has 272"), std::string::npos) << r.out;
  std::ostringstream err;
  const Netlist netlist = loadNetlist(folder.file("bbb.net"), err);
  ASSERT_TRUE(netlist.isUsable());
  EXPECT_EQ(netlist.columnCount(), 20);
  EXPECT_EQ(static_cast<std::int32_t>(netlist.cells().size()), netlist.cellCount());
  EXPECT_EQ(err.str(), "");  // nets in order, every cell placed
}

}  // namespace
}  // namespace orvalen::kit
