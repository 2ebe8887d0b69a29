// orvalen's final report read back, and the netlists export-pl and draw
// refuse: every report that does not fit its netlist is refused with the
// exact message, every form the core writes is read.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/final_report.h"
#include "app/command_line.h"
#include "design/bookshelf.h"
#include "design/report.h"
#include "hand_placement.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// Joins the given number of copies of the text; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// The hand placement's report (hand_placement.h) in its parts.
const std::string kStart = "\n\n\nFinal Solution:\n";  // lines 1 to 4
const std::string kRows = "Row 1:    C2   C1   C3   \nRow 2:    C5   C4   \nRow 3:    C6   \n";
const std::string kTime = "\nRunning time of Orvalen: 0 seconds\t2 milliseconds.\n";
const std::string kPlacedReport = kStart + kRows + "\nCost of Final Solution: 108\n" + kTime;

// Each report is written over the hand placement's own and given to both commands, which must give
// the same reason. Faults seen while reading name a line; those that show only once the whole
// report is read, such as a missing cell or a wrong cost, name the report and the netlist instead.
TEST(KitInputs, ReportsThatDoNotFitTheNetlist) {
  struct Case {
    const char* what;
    std::string report;
    std::string err;  // "{r}" and "{n}" stand for the report's and the netlist's paths
  };
  const std::string cost = "\nCost of Final Solution: 108\n";
  const Case cases[] = {
      {"a cell listed three times",
       kStart + "Row 1: C2 C1 C3\nRow 2: C5 C4 C1\nRow 3: C6 C1\n" + cost,
       "{r} line 6: the report places cell 1 twice (also on line 5)"},
      {"a cell missing", kStart + "Row 1: C2 C1 C3\nRow 2: C5 C4\n" + cost,
       "{r} does not fit the netlist {n}: the report does not place cell 6"},
      {"a row wider than the lattice", kStart + "Row 1: C2 C1 C3 C5 C4\nRow 2: C6\n" + cost,
       "{r} line 5: row 1 of the report holds more cells than the lattice's 4 columns"},
      {"a cell beyond the netlist's", kStart + kRows + "Row 4: C7\n" + cost,
       "{r} line 8: the report places cell 7, and the netlist has cells 1 to 6"},
      {"the cost of another placement", kStart + kRows + "\nCost of Final Solution: 120\n",
       "{r} does not fit the netlist {n}: the report's cost 120 is not the cost of its placement, "
       "108"},
      {"the report of another design",
       kStart + "Row 1:    C1   C2   \nRow 2:    C3   \n\nCost of Final Solution: 8\n",
       "{r} does not fit the netlist {n}: the report does not place cell 4"},
      {"bare row lines", kStart + repeated("Row 1:\n", 1000) + cost,
       "{r} line 5: row 1 holds no cell, and a report lists only the rows that do"},
      {"rows out of order", kStart + "Row 2: C2 C1 C3\n" + cost,
       "{r} line 5: expected 'Row 1:' or 'Cost of Final Solution:', not 'Row 2: C2 C1 C3'"},
      {"an entry that is no cell", kStart + "Row 1: C2 C1x C3\n" + cost,
       "{r} line 5: expected a cell such as 'C1', not 'C1x'"},
      {"cell 0", kStart + "Row 1: C0\n" + cost,
       "{r} line 5: expected a cell such as 'C1', not 'C0'"},
      {"a cost that is no number", kStart + kRows + "\nCost of Final Solution: 108x\n",
       "{r} line 9: expected a whole number after 'Cost of Final Solution:', not '108x'"},
      {"two reports one after the other", kPlacedReport + kPlacedReport,
       "{r} line 15: nothing but the running time follows the cost, not 'Final Solution:'"},
      {"no cost line", kStart + kRows, "{r} holds no line 'Cost of Final Solution:'"},
      {"no rows", kStart + cost, "{r} line 6: the report places no cell"},
      {"no report at all", "orvalen was never run\n",
       "{r} holds no final report: no line 'Final Solution:'"},
      {"a NUL byte", kStart + std::string("Row 1: C2\0", 10) + "\n" + cost,
       "{r} line 5 holds a NUL byte: it is no text file"},
  };
  // A new placement for each case, so that no report or drawing of one case is left for the next.
  for (const Case& c : cases) {
    HandPlacement placed;
    placed.write("p.report", c.report);
    std::string err = c.err;
    // The paths are known only once the placement exists, so they are filled in here. One
    // replacement for each key is enough, as no message holds the same key twice; a key that is
    // absent is skipped.
    for (const auto& [key, path] : {std::pair{std::string("{r}"), placed.file("p.report")},
                                    std::pair{std::string("{n}"), placed.file("p.net")}}) {
      if (const std::size_t at = err.find(key); at != std::string::npos) {
        err.replace(at, key.size(), path);
      }
    }
    const Result exported = placed.exportPl();
    EXPECT_EQ(exported.status, 1) << c.what;
    // A refused report must leave the standard output empty, not a placement begun and broken off.
    EXPECT_EQ(exported.out, "") << c.what;
    EXPECT_EQ(exported.err, "orvalen-kit export-pl: " + err + "\n") << c.what;
    const Result drawn = placed.draw();
    EXPECT_EQ(drawn.status, 1) << c.what;
    EXPECT_EQ(drawn.err, "orvalen-kit draw: " + err + "\n") << c.what;
    // The drawing must not exist after a refusal, not even as an empty file.
    EXPECT_FALSE(std::filesystem::exists(placed.file("p.svg"))) << c.what;
  }
}

// The same checks on reports as they stand in memory, not bounded by a reader.
TEST(KitInputs, ReportMismatchOnItsOwn) {
  std::ostringstream warnings;
  const Netlist netlist = loadNetlistText(std::string(kHandNetlist), warnings);
  struct Case {
    FinalReport report;
    // None when the report fits the netlist.
    std::optional<std::string> mismatch;
  };
  // Cells 1 to 4 in row 1 and 5, 6 in row 2: N1 spans 3 columns (12), N2 1
  // (4 x 5), N3 1 column and 1 row (8 x 3), N4 2 columns and 1 row (12 x 2).
  const Case cases[] = {
      {{{{2, 1, 3}, {5, 4}, {6}}, 108}, std::nullopt},
      {{{{1, 2, 3, 4}, {5, 6}}, 80}, std::nullopt},
      {{{{1, 2, 3, 4}, {5, 6}}, 81}, "the report's cost 81 is not the cost of its placement, 80"},
      {{{{2, 1, 3}, {5, 4, 1}, {6}}, 108}, "the report places cell 1 twice"},
      {{{{2, 1, 3, 5, 4}, {6}}, 108},
       "row 1 of the report holds 5 cells, and the lattice has 4 columns"},
      {{{{2, 1, 3}, {5, 4}}, 108}, "the report does not place cell 6"},
      {{{{2, 1, 3}, {5, 4}, {6, 7}}, 108},
       "the report places cell 7, and the netlist has cells 1 to 6"},
      {{{{2, 1, 3}, {5, 4}, {6, 0}}, 108},
       "the report places cell 0, and the netlist has cells 1 to 6"},
      {{{{2, 1, 3}, {}, {5, 4}, {6}}, 108}, "row 2 of the report holds no cell"},
  };
  // Both sides are optionals, so a report that fits must give no message at all, and an empty
  // string would fail. The four nets of the second placement add up to 12 + 20 + 24 + 24 = 80, so
  // a cost of 81 is refused for being one off.
  for (const Case& c : cases) {
    EXPECT_EQ(reportMismatch(c.report, netlist), c.mismatch) << c.report.cost;
  }
  // Cells 1 and 3 without a 2. The report places just the two cells there are, yet the answer
  // blames the netlist, as no report could fit it.
  const Netlist gap = loadNetlistText("16\nN1 1\nC1 N1 N1\nC3 N1 N1\n", warnings);
  EXPECT_EQ(reportMismatch({{{1, 3}}, 8}, gap),
            "the netlist cannot be placed: it has no cell 2 that finds a slot");
}

// Line ends, tabs, spaces, blank lines, a warning ahead of the report and a missing running time
// must not change what is read: each form has to give the same placement, character for character.
TEST(KitInputs, ReportsThatFitInAnyOfTheirForms) {
  const std::string cost = "\nCost of Final Solution: 108\n";
  const std::string forms[] = {
      kPlacedReport,
      kStart + kRows + cost,  // no running time
      "Danger Pelmark! Nets not defined in order\n" + kPlacedReport,
      "\r\n\r\n\r\nFinal Solution:\r\nRow 1: C2 C1 C3\r\nRow 2: C5 C4\r\nRow 3: C6\r\n\r\n"
      "Cost of Final Solution: 108\r\n",
      kStart + "Row 1:\tC2 C1\tC3\nRow 2: C5 C4\nRow 3: C6\nCost of Final Solution:   108  \n\n",
  };
  for (const std::string& report : forms) {
    HandPlacement placed;
    placed.write("p.report", report);
    const Result exported = placed.exportPl();
    EXPECT_EQ(exported.status, 0) << report << exported.err;
    // Slots are 4 apart both ways and rows count upward from y 0. Row 1 is C2 C1 C3, so beta,
    // alpha and gamma stand at x 0, 4 and 8 with y 0; C6, alone in row 3, is zeta at 0 8.
    EXPECT_EQ(exported.out,
              "UCLA pl 1.0\n# placed by orvalen, cost 108\n\nbeta 0 0 : N\nalpha 4 0 : N\n"
              "gamma 8 0 : N\nepsilon 0 4 : N\ndelta 4 4 : N\nzeta 0 8 : N\n")
        << report;
    EXPECT_EQ(placed.draw().status, 0) << report;
  }
}

// What the core writes, the reader reads back as the rows and cost it was
// given: entries of every width, labels that outgrow their column, the cost at
// both ends of its range, the running time after it.
TEST(KitInputs, ReportsTheCoreWritesReadBack) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int32_t>> rows;
    std::int64_t cost;
    // The first number is at least the highest cell in the rows and the second at least the length
    // of the longest row: 55555 and 3 for the first case. None where the case is read without
    // bounds only.
    std::optional<ReportBounds> bounds;  // of a netlist the report fits
  };
  // Row r + 1 holds the single cell r + 1, so the labels grow to 'Row 10000:'.
  std::vector<std::vector<std::int32_t>> tall(10000);
  for (std::size_t r = 0; r < tall.size(); ++r) {
    tall[r] = {static_cast<std::int32_t>(r) + 1};
  }
  const Case cases[] = {
      {"entries of one to five digits", {{4444, 1}, {22, 55555, 333}}, 52, {{55555, 3}}},
      {"the largest cell number", {{2147483647, 7}}, 0, std::nullopt},
      {"ten thousand rows", tall, -142, {{10000, 1}}},
      {"the lowest cost", {{1}}, INT64_MIN, {{1, 4}}},
      {"the highest cost", {{2, 1}}, INT64_MAX, {{2, 2}}},
  };
  for (const Case& c : cases) {
    std::ostringstream written;
    writeFinalReport(written, c.rows, c.cost);
    written << runningTimeLine({100, 900}, {102, 100});
    const std::string text = written.str();
    // Each report is read without bounds, and once more with them when the case has some; both
    // readings must agree with what was written.
    std::vector<std::optional<ReportBounds>> readings = {std::nullopt};
    if (c.bounds) {
      readings.push_back(c.bounds);
    }
    for (const auto& bounds : readings) {
      // A new input for each reading, as the one before has been read through to its end.
      TextInput input("r.report", text);
      std::string error;
      const auto report = readFinalReport(input, bounds, error);
      // Fatal, because the lines below dereference the report.
      ASSERT_TRUE(report) << c.what << ": " << error;
      EXPECT_EQ(report->rows, c.rows) << c.what;
      EXPECT_EQ(report->cost, c.cost) << c.what;
    }
  }
}

// Both commands check the netlist on their own account and must refuse it with the same reason,
// whatever the report beside it holds.
TEST(KitInputs, NetlistsThatExportAndDrawRefuse) {
  struct Case {
    const char* what;
    std::optional<std::string> netlist;  // none: `path` instead
    std::string path;
    std::string reason;
  };
  const std::string cells = "C1 N1 N1\nC2 N1 N1\nC3 N1 N1\nC4 N1 N1\nC5 N1 N1\nC6 N1 N1\n";
  // The NUL case gives its length, 9, so that the string keeps the NUL and the line end after it.
  // The last three cases have no text: their path leads to something that is no readable file.
  const Case cases[] = {
      {"a gap in the cell numbers", "16\nN1 1\nC1 N1 N1\nC3 N1 N1\n", "",
       "it has no cell 2 that finds a slot"},
      {"a cell numbered twice", "16\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n", "",
       "it has two cells numbered 1"},
      {"a cell that finds no slot", "4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n", "",
       "it has two cells numbered 1"},
      {"no cell line", "16\nN1 1\n", "", "it has no cell line"},
      {"no net line", "16\n" + cells, "", "it has no net line"},
      {"a width below 4", "3\nN1 1\n" + cells, "", "its first line gives no width of at least 4"},
      {"a NUL byte", std::string("16\nN1 1\0\n", 9) + cells, "",
       "line 2 holds a NUL byte: it is no text file"},
      // Three nets no cell carries, each spanning more than 2^31 columns.
      {"weights beyond the 64-bit cost",
       "2147483647\nN1 2147483647\nN2 2147483647\nN3 2147483647\nN4 1\nC1 N4 N4\n", "",
       "its net weights make its cost exceed the 64-bit range"},
      {"a directory", std::nullopt, std::filesystem::temp_directory_path().string(),
       "it is a directory"},
      {"a device", std::nullopt, "/dev/zero", "it is a device, not a file"},
      {"no file", std::nullopt, "/nonexistent/p.net", "No such file or directory"},
  };
  for (const Case& c : cases) {
    HandPlacement placed;
    std::string path = c.path;
    // A case with text replaces the placement's netlist; one without is run on its own path, and
    // nothing is written there.
    if (c.netlist) {
      placed.write("p.net", *c.netlist);
      path = placed.file("p.net");
    }
    // The two commands differ only in the prefix put before this text.
    const std::string err = "cannot use the netlist " + path + ": " + c.reason + "\n";
    const Result exported =
        kit({"export-pl", path, placed.file("p.report"), "--map", placed.file("p.map")});
    EXPECT_EQ(exported.status, 1) << c.what;
    EXPECT_EQ(exported.err, "orvalen-kit export-pl: " + err) << c.what;
    const Result drawn = kit({"draw", path, placed.file("p.report"), "-o", placed.file("p.svg")});
    EXPECT_EQ(drawn.status, 1) << c.what;
    EXPECT_EQ(drawn.err, "orvalen-kit draw: " + err) << c.what;
  }
}

}  // namespace
}  // namespace orvalen::kit
