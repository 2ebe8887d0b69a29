// The values orvalen-kit writes, checked against a placement laid out by hand:
// where export-pl puts each node, how options carry their values, and the
// cell lines of an import.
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

namespace orvalen::kit {
namespace {

// Compares complete positions, not just their multiples. delta, second in the second row, has
// column 1 and row 1 and so stands at (4, 4). With x and y exchanged, gamma would land on (0, 8),
// where zeta belongs.
TEST(KitExportPl, NodesStandAtFourTimesTheirColumnAndRow) {
  const HandPlacement placed;
  // x = 4 column, y = 4 row, both from 0; rows of unequal length tell x from y.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"beta", {0, 0}},    {"alpha", {4, 0}}, {"gamma", {8, 0}},
      {"epsilon", {0, 4}}, {"delta", {4, 4}}, {"zeta", {0, 8}}};
  // The option is given once with its value as a separate argument and once joined by '='. Both
  // must lead to the same placement.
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
      // emplace leaves an existing entry alone and returns false, so a node written twice is
      // caught here instead of hiding behind its first position.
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
    // Nothing may reach standard output on a refusal, so a caller that redirects it does not end
    // up with half a placement.
    EXPECT_EQ(r.out, "") << c.map;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << c.map << "\n" << r.err;
  }
}

TEST(KitRun, InlineOptionValuesMeanWhatSeparateOnesDo) {
  Folder folder;
  folder.write("p.net", std::string(kHandNetlist));
  const std::string trace = folder.file("t.csv");
  std::ostringstream out, err;
  // The path needs a named string because the vector below holds only a view of it. A view of the
  // temporary returned by file() would dangle.
  const std::string netlistFile = folder.file("p.net");
  const std::vector<std::string_view> netlist = {netlistFile};
  // The reference output: the same netlist run directly, with seed 5 coming from the clock and no
  // options involved.
  const int status = runCommandLine(netlist, fixedClocks(5), out, err);
  const std::vector<std::vector<std::string>> forms = {{"--seed", "5", "--trace", trace},
                                                       {"--seed=5", "--trace=" + trace}};
  for (const auto& form : forms) {
    // Both forms write the same trace file. Removing it first means that its presence afterwards
    // proves the current form passed on the path.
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
  // The note is expected once, as each case that uses it repeats a single name.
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
  // A fresh folder for each case keeps a netlist or map of an earlier case from being read in
  // place of one that was not written.
  for (const Case& c : cases) {
    Folder folder;
    folder.write("d.nodes", "UCLA nodes 1.0\n" + c.nodes);
    folder.write("d.nets", "UCLA nets 1.0\n" + c.nets);
    // The files are named one by one here, without an .aux file, which lets the weights be left
    // out.
    const Result r =
        kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
             "-o", folder.file("d.net"), "--map", folder.file("d.map")});
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
    // In the first case a is on n1 alone and gets "C1 N1 N1", while b is on both nets and gets "C2
    // N1 N2". In the last case the net lists b before a, yet a stays cell 1, since numbers follow
    // the first lines of the .nodes file.
    EXPECT_EQ(readFile(folder.file("d.net")), c.netlist) << c.what;
    EXPECT_EQ(mappedCells(folder.file("d.map")), c.map) << c.what;
    std::vector<std::string> notes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("note: "))
        notes.push_back(line);
    }
    // The whole list is compared, so an unexpected note fails too. These inputs carry no NumNodes,
    // NumNets or NumPins line, and an absent count must not be reported as wrong.
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

}  // namespace
}  // namespace orvalen::kit
