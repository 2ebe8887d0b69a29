/*
 * Runs the orvalen-kit commands through kit() and checks the exit status, both output streams and
 * the files left behind. Tests that need input write it into a Folder first, and later commands
 * read what earlier ones wrote: the round trip hands the netlist of import-bookshelf to run, then
 * the report of run and the map of the import to export-pl. Some results are held against a second
 * source, such as the .nodes file of the design or runCommandLine called directly. Where later
 * steps rest on a command having succeeded, its status is asserted, so the test stops there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
#include "design/report.h"
#include "kit/commands.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"
#include "svg_reader.h"
#include "test_support.h"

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
  // The nets hold 2 + 2 + 2 + 2 + 3 + 1 + 2 + 2 = 16 pins where the header says 15, while NumNets
  // 8 is right: one count must be noted and the other not. hub is on seven nets, n1 to n7, though
  // a cell line carries at most five, and it is listed twice on n5, which still counts as one net.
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
  // The nets without a line here weigh 1. 2.6 becomes 3, the one weight that rounding changes.
  folder.write("tiny.wts", "UCLA wts 1.0\nn1 3\nn2 2.6\nn6 5\n");
}

TEST(KitImport, ConvertsTheDesignAndSaysWhatChanged) {
  Folder folder;
  writeDesign(folder);
  const Result r = kit({"import-bookshelf", folder.file("tiny.aux"), "-o", folder.file("t.net"),
                        "--map", folder.file("t.map")});
  // The checks below dereference the files the import writes, so a failed import has to end the
  // test here.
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
    // This entry is listed to prove that it is absent: a header count that matches the file earns
    // no note. The other entries must be found, so it is picked out by its prefix.
    if (std::string(line).starts_with("note: NumNets")) {
      EXPECT_EQ(r.out.find(line), std::string::npos);  // that count holds
      continue;
    }
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(KitImport, RealDesignWithBrokenHeaderCounts) {
  Folder folder;
  const Result r =
      kit({"import-bookshelf", std::string(ORVALEN_EXAMPLES_DIR) + "/bbb/bbb.aux", "-o",
           folder.file("bbb.net"), "--map", folder.file("bbb.map"), "--width", "80"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The design's own header is one net too high. The import has to report the difference and still
  // succeed.
  EXPECT_NE(r.out.find("note: NumNets says 273, the file has 272"), std::string::npos) << r.out;
  std::ostringstream err;
  const Netlist netlist = loadNetlist(folder.file("bbb.net"), err);
  ASSERT_TRUE(netlist.isUsable());
  // A column is four units wide, so --width 80 gives 80 / 4 = 20 columns.
  EXPECT_EQ(netlist.columnCount(), 20);
  EXPECT_EQ(static_cast<std::int32_t>(netlist.cells().size()), netlist.cellCount());
  EXPECT_EQ(err.str(), "");  // nets in order, every cell placed
}

TEST(KitRoundTrip, ImportRunExportKeepsTheNames) {
  Folder folder;
  const std::string aux = std::string(ORVALEN_EXAMPLES_DIR) + "/bbb/bbb.aux";
  ASSERT_EQ(
      kit({"import-bookshelf", aux, "-o", folder.file("d.net"), "--map", folder.file("d.map")})
          .status,
      0);
  // A first temperature of 100 cools through 21 stages where the default takes 50, which keeps the
  // run short.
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
    // The lines "UCLA nodes 1.0" and "NumNodes : N" also split into three words, so they are told
    // apart by their first word. A terminal's fourth word is simply not read. name[0] is reached
    // only after the reads succeed, when name cannot be empty.
    if (words >> name >> width >> height && name != "UCLA" && name[0] != '#' &&
        !name.starts_with("Num")) {
      mapped.insert(name);
    }
  }
  // Pins the size of the reference set, so that the comparison at the end cannot pass with both
  // sets empty or cut short.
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
    // export-pl places a node at four times its column and row, so neither coordinate leaves a
    // remainder.
    EXPECT_EQ(std::stoi(x) % 4, 0);
    EXPECT_EQ(std::stoi(y) % 4, 0);
    EXPECT_TRUE(placed.insert(name).second) << name << " placed twice";
  }
  // Equality works both ways: no node of the design may be missing from the placement, and no name
  // may appear that the design lacks.
  EXPECT_EQ(placed, mapped);
}

TEST(KitRun, SameOutputAsOrvalenUnderTheSameSeed) {
  Folder folder;
  folder.write("x.net", "20\nN1 3\nN2 1\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\n");
  folder.write("gap.net", "8\nN1 1\nC1 N1 N1\nC3 N1 N1\n");
  const std::vector<std::vector<std::string>> cases = {
      {folder.file("x.net")},
      {folder.file("x.net"), "300", "7", "1.2"},
      {folder.file("gap.net")},
      {folder.file("missing.net")},
      {},
      {folder.file("x.net"), "1e999"},
  };
  // The failing inputs matter as much as the good ones: a missing file, no arguments and a number
  // too large for a double must give the same status and messages through the kit as without it.
  for (const auto& positional : cases) {
    for (std::uint32_t seed : {0u, 1u, 1735689600u}) {
      std::vector<std::string> arguments = {"run", "--seed", std::to_string(seed), "--trace",
                                            folder.file("t.csv")};
      arguments.insert(arguments.end(), positional.begin(), positional.end());
      // The clock would give seed 12345, while the direct call gets the tested seed from its
      // clock. The outputs can agree only if --seed overrides the kit's clock and --trace adds
      // nothing to either stream.
      const Result viaKit = kit(arguments, 12345);
      // The views point into the strings of cases, which outlive the call.
      std::vector<std::string_view> views(positional.begin(), positional.end());
      std::ostringstream out, err;
      const int status = runCommandLine(views, fixedClocks(seed), out, err);
      EXPECT_EQ(viaKit.status, status);
      EXPECT_EQ(viaKit.out, out.str());
      EXPECT_EQ(viaKit.err, err.str());
    }
  }
}

TEST(KitRun, TraceMovesAddUpToTheRun) {
  Folder folder;
  folder.write("x.net", "20\nN1 3\nN2 1\nC1 N1 N2\nC2 N2 N1\nC3 N1 N1\nC4 N2 N2\n");
  const Result r = kit({"run", "--seed", "3", "--trace", folder.file("t.csv"), "--curve",
                        folder.file("c.svg"), folder.file("x.net")});
  ASSERT_EQ(r.status, 0);
  std::istringstream csv(*readFile(folder.file("t.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,row_window,"
            "column_window4");
  long long moves = 0;
  int stages = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    std::string field;
    while (std::getline(row, field, ','))
      fields.push_back(field);
    // The fields are read by index below, so a short row must stop the test first.
    ASSERT_EQ(fields.size(), 10u) << line;
    // Counting up before the comparison makes the stage numbers start at 1 and run on without a
    // gap.
    EXPECT_EQ(std::stoi(fields[0]), ++stages);
    moves += std::stoll(fields[3]);
    EXPECT_LE(std::stoll(fields[4]), std::stoll(fields[3]));
  }
  // The default first temperature 65536 times 0.8^49 is about 1.17, still above 1.0, and one more
  // step gives about 0.94, so stage 50 is the last.
  EXPECT_EQ(stages, 50);
  EXPECT_EQ(moves, 3375);  // the default efforts, 10 to 191
  const auto report = parseFinalReport(r.out);
  ASSERT_TRUE(report);
  std::string why;
  EXPECT_TRUE(parseSvg(*readFile(folder.file("c.svg")), why)) << why;
}

TEST(KitCommandLine, HelpVersionAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* outHas;
    const char* errHas;
  };
  // Status 2 stands for a command line that cannot be understood, status 1 for files that cannot
  // be used. 4294967296 is 2^32, one more than a 32-bit seed can hold, and -4 is taken as the
  // value of --seed and refused as such, not as an unknown option.
  const Case cases[] = {
      {{"--version"}, 0, "orvalen-kit 1.0.0", ""},
      {{"--help"}, 0, "import-bookshelf", ""},
      {{}, 2, "", "usage: orvalen-kit"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"import-bookshelf", "--help"}, 0, "usage: orvalen-kit import-bookshelf", ""},
      {{"export-pl", "--help"}, 0, "usage: orvalen-kit export-pl", ""},
      {{"draw", "--help"}, 0, "usage: orvalen-kit draw", ""},
      {{"run", "--help"}, 0, "usage: orvalen-kit run", ""},
      {{"draw", "a", "b"}, 2, "", "give NETLIST, REPORT and -o FILE"},
      {{"run", "--seed", "-4", "x"}, 2, "", "--seed takes a whole number"},
      {{"run", "--seed", "4294967296", "x"}, 2, "", "--seed takes a whole number"},
      {{"run", "--bogus", "x"}, 2, "", "unknown option '--bogus'"},
      {{"import-bookshelf", "/nonexistent/d.aux"}, 1, "", "cannot read /nonexistent/d.aux"},
      {{"export-pl", "/nonexistent/n", "/nonexistent/r", "--map", "/nonexistent/m"},
       1,
       "",
       "cannot use the netlist"},
  };
  for (const Case& c : cases) {
    const Result r = kit(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
}

TEST(KitRun, WithoutASeedTheClockSeedIsWritten) {
  Folder folder;
  folder.write("x.net", "8\nN1 1\nC1 N1 N1\nC2 N1 N1\n");
  // The clock gives 4242 and no --seed is passed, so the chosen seed has to be reported or the run
  // could not be repeated. A first temperature of 1 keeps it to a single stage.
  const Result r = kit({"run", folder.file("x.net"), "1"}, 4242);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "orvalen-kit run: seed 4242\n");
}

}  // namespace
}  // namespace orvalen::kit
