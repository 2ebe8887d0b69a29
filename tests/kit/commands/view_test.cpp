// orvalen-kit view: inputs that do not fit one another are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement_cost.h"
#include "design/report.h"
#include "kit/formats/frames.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/view_page.h"
#include "kit_support.h"
#include "test_support.h"
#include "tiny_bookshelf.h"
#include "watched_run.h"

namespace orvalen::kit {
namespace {

// Each case changes one thing in a call to view and expects a status, a piece of the error text
// and no page. Status 2 goes with arguments that are incomplete, status 1 with files that are
// refused once named.
TEST(KitWatch, ViewRefusesInputsThatDoNotFit) {
  Watched w;
  const std::string report = w.folder.file("report.txt");
  // The report comes from a real run on the same netlist, so a refusal below is down to the input
  // the case varies and not to the report.
  w.folder.write("report.txt", kit({"run", "--seed", "2", w.net, "100"}).out);
  w.folder.write("bad.csv", "stage,cost\n1,5\n");
  w.folder.write("short.csv",
                 "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,"
                 "row_window,column_window4\n1,100,10,10,5,0.5,7\n");
  w.folder.write("big.map", "1 a\n9 i\n");
  const std::string page = w.folder.file("page.html");
  // The arguments are those after "view", and message is a fragment looked for anywhere in the
  // error output, so the wording around it may change freely.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{w.net, report}, 2, "give NETLIST, REPORT and -o FILE"},
      {{w.net, "-o", page}, 2, "give NETLIST, REPORT and -o FILE"},
      {{w.net, report, "-o", report}, 1, "are the same file"},
      {{w.net, report, "--trace", w.folder.file("bad.csv"), "-o", page},
       1,
       "the header of a trace"},
      {{w.net, report, "--trace", w.folder.file("short.csv"), "-o", page}, 1, "line 2"},
      {{w.net, report, "--frames", w.frames, "-o", page}, 1, "no frames index"},
      {{w.net, report, "--map", w.folder.file("big.map"), "-o", page}, 1, "big.map"},
      {{w.net, w.net, "-o", page}, 1, "design.net"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"view"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result result = kit(arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // All cases share one page path and nothing removes it between them, so a page written by one
    // case would also fail the ones after it.
    EXPECT_FALSE(std::filesystem::exists(page)) << c.message;
  }
}

// ---- a Bookshelf design and a placement of it ----------------------------

// The data the page holds, between its script tags.
std::string pageData(const std::string& page) {
  const std::string open = "<script id=\"data\" type=\"application/json\">";
  const std::size_t from = page.find(open);
  // The search starts at the opening tag, so script elements earlier in the page do not matter. If
  // that tag is missing, from is npos and this search gives npos too. The data ends at the first
  // closing tag after it.
  const std::size_t to = page.find("</script>", from);
  // An empty string stands for a page without the data element, so the callers' checks on the text
  // fail instead of substr throwing.
  return from == std::string::npos || to == std::string::npos
             ? ""
             : page.substr(from + open.size(), to - from - open.size());
}

// A placement with faults is still drawn: the run succeeds, and the faults are listed in the
// page's data. Faults and nets refer to nodes by their index in the nodes list, here a 0, b 1, c 2
// and p 3, so a change in node order changes all these expectations.
TEST(KitViewDesign, ThePageHoldsTheNodesWhereTheyStandAndTheFaultsNodes) {
  Folder folder;
  writeTinyBookshelf(folder);
  // b overlaps a, c is off the row, and p is left out (the design still has it).
  folder.write("bad.pl", "UCLA pl 1.0\n a 0 0\n b 1 0\n c 8 1\n");
  const std::string page = folder.file("page.html");
  const Result r = kit({"view", folder.file("d.aux"), folder.file("bad.pl"), "-o", page});
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing is printed on either stream, even though the placement is not legal.
  EXPECT_EQ(r.out + r.err, "");
  const std::string data = pageData(contentOf(page));
  // The title is built from the bare file names, placement first, without the folder.
  EXPECT_TRUE(data.starts_with("{\"title\":\"bad.pl of d.aux\"")) << data.substr(0, 80);
  // Pins at the centres: a (1,2), b (2.5,2), c (9,3), p (12.5,2.5). The wire
  // length leaves out p, which the placement does not place: n1 a b 1.5, n2 b
  // c 6.5 + 1 = 7.5, 9 in all. The shares take p where the design puts it:
  // n1 11.5 + 0.5 = 12 split between a and b, n2 7.5 between b and c.
  EXPECT_NE(data.find("\"wireLength\":9,\"legal\":false,\"rows\":[[0,0,12,4]]"), std::string::npos)
      << data.substr(0, 120);
  // A node is its name, width, height, x, y, a number that is 1 for the fixed p, and its share of
  // wire length. Half of n1 gives a 12 / 2 = 6, b adds half of n2 for 6 + 3.75 = 9.75, and c has
  // 3.75. The fixed p gets 0 although it stretches n1.
  EXPECT_NE(data.find("\"nodes\":[[\"a\",2,4,0,0,0,6],[\"b\",3,4,1,0,0,9.75],"
                      "[\"c\",2,4,8,1,0,3.75],[\"p\",1,1,12,2,1,0]]"),
            std::string::npos)
      << data;
  // After the name, a net lists three numbers for each pin: the node's index and two offsets,
  // which are zero here because the pins sit at the centres. So n1 joins nodes 0, 1 and 3.
  EXPECT_NE(data.find("\"nets\":[[\"n1\",0,0,0,1,0,0,3,0,0],[\"n2\",1,0,0,2,0,0]]"),
            std::string::npos);
  EXPECT_NE(data.find("{\"kind\":\"off every row\",\"count\":1,\"nodes\":[2]}"), std::string::npos);
  // The count is of pairs, not nodes: a covers x 0 to 2 and b 1 to 4, which makes one pair with
  // two nodes listed.
  EXPECT_NE(data.find("{\"kind\":\"overlapping pairs\",\"count\":1,\"nodes\":[0,1]}"),
            std::string::npos);
  EXPECT_NE(data.find("{\"kind\":\"not placed\",\"count\":1,\"nodes\":[3]}"), std::string::npos);
}

TEST(KitViewDesign, AnAuxFileEndingInCapitalsIsTheDesignToo) {
  Folder folder;
  writeTinyBookshelf(folder);
  // The copy stays in the same folder, so the file names listed inside it still lead to the other
  // design files.
  folder.write("D.AUX", contentOf(folder.file("d.aux")));
  const std::string page = folder.file("page.html");
  const Result r = kit({"view", folder.file("D.AUX"), folder.file("legal.pl"), "-o", page});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(pageData(contentOf(page)).starts_with("{\"title\":\"legal.pl of D.AUX\""));
}

TEST(KitViewDesign, TheOptionsOfARunAreRefusedAndNoPageWritten) {
  Folder folder;
  writeTinyBookshelf(folder);
  const std::string page = folder.file("page.html");
  const std::string aux = folder.file("d.aux"), pl = folder.file("legal.pl");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The file given to --map and --trace exists, so those refusals are about the option itself and
  // not about a file that cannot be read.
  const Case cases[] = {
      {{aux, pl}, 2, "give DESIGN.aux, PLACEMENT.pl and -o FILE"},
      {{aux, pl, "--map", pl, "-o", page}, 2, "--map, --trace and --frames"},
      {{aux, pl, "--trace", pl, "-o", page}, 2, "--map, --trace and --frames"},
      {{aux, folder.file("none.pl"), "-o", page}, 1, "none.pl"},
      {{aux, pl, "-o", pl}, 1, "are the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"view"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(page)) << c.message;
  }
}

// ---- a DEF design with its LEF library -----------------------------------

TEST(KitViewDesign, ADefDesignIsShownInDatabaseUnits) {
  const std::string examples = std::string(ORVALEN_EXAMPLES_DIR) + "/def/";
  const std::string def = examples + "small.def", lef = examples + "cells.lef";
  Folder folder;
  std::string placed = contentOf(def);
  // The cells are set side by side so that the result is legal. In the lower row i1 takes x 0 to
  // 1600, n1 1600 to 4000 and i2 4000 to 5600. In the upper row n2 takes 0 to 2400 and i3 4000 to
  // 5600, clear of the fixed f1 at 8000.
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"- i1 INV + UNPLACED ;", "- i1 INV + PLACED ( 0 0 ) N ;"},
      {"- i2 INV + UNPLACED ;", "- i2 INV + PLACED ( 4000 0 ) N ;"},
      {"- n1 NAND + UNPLACED ;", "- n1 NAND + PLACED ( 1600 0 ) N ;"},
      {"- n2 NAND + UNPLACED ;", "- n2 NAND + PLACED ( 0 10000 ) FS ;"},
      {"- i3 INV + UNPLACED ;", "- i3 INV + PLACED ( 4000 10000 ) FS ;"},
  };
  for (const auto& [from, to] : moves) {
    // Without this check, a changed example file would make replace throw on npos. The test stops
    // here instead and names the text it could not find.
    ASSERT_NE(placed.find(from), std::string::npos) << from;
    placed.replace(placed.find(from), from.size(), to);
  }
  folder.write("placed.def", placed);
  const std::string page = folder.file("page.html");
  const Result r = kit({"view", def, folder.file("placed.def"), "--lef", lef, "-o", page});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string data = pageData(contentOf(page));
  EXPECT_TRUE(data.starts_with("{\"title\":\"placed.def of small.def\"")) << data.substr(0, 80);
  // The wire length worked out pin by pin in the DEF's own tests; the rows
  // two of 16,000 by 10,000; i1 (INV, 1,600 wide) at its corner, f1 fixed
  // where the design puts it.
  EXPECT_NE(data.find("\"wireLength\":64000,\"legal\":true,"
                      "\"rows\":[[0,0,16000,10000],[0,10000,16000,10000]]"),
            std::string::npos)
      << data.substr(0, 160);
  // These fragments stop before the share of wire length, so only size, position and the fixed
  // mark are checked: 0 for i1 and n2, 1 for f1.
  EXPECT_NE(data.find("[\"i1\",1600,10000,0,0,0,"), std::string::npos) << data;
  EXPECT_NE(data.find("[\"n2\",2400,10000,0,10000,0,"), std::string::npos) << data;
  EXPECT_NE(data.find("[\"f1\",1600,10000,8000,10000,1,"), std::string::npos) << data;

  // Alone, the design is placed as its own components are: five unplaced.
  const Result alone = kit({"view", def, "--lef", lef, "-o", page});
  ASSERT_EQ(alone.status, 0) << alone.err;
  const std::string own = pageData(contentOf(page));
  EXPECT_TRUE(own.starts_with("{\"title\":\"small.def of small.def\"")) << own.substr(0, 80);
  // The five are the components that moves places above. The fixed f1 has its position in the
  // design and is not counted.
  EXPECT_NE(own.find("{\"kind\":\"not placed\",\"count\":5,"), std::string::npos) << own;

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The page already exists from the runs above, so the check that nothing was written needs a
  // path not used before.
  const std::string fresh = folder.file("fresh.html");
  const Case cases[] = {
      {{def, "-o", fresh}, 2, "give the cell library of the DEF design with --lef"},
      {{def, "--lef", lef}, 2, "give DESIGN.def, --lef CELLS.lef and -o FILE"},
      {{def, "--lef", lef, "--trace", def, "-o", fresh}, 2, "--map, --trace and --frames"},
      {{def, "--lef", folder.file("none.lef"), "-o", fresh}, 1, "none.lef"},
      {{def, folder.file("placed.def"), "--lef", lef, "-o", folder.file("placed.def")},
       1,
       "are the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"view"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result refused = kit(arguments);
    EXPECT_EQ(refused.status, c.status) << c.message << "\n" << refused.err;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.message;
  }
  // The last case names the placement as its own output, which the check on the fresh path cannot
  // cover. Comparing with the text kept in memory shows that the refusal came before the file was
  // touched.
  EXPECT_EQ(contentOf(folder.file("placed.def")), placed);
}

}  // namespace
}  // namespace orvalen::kit
