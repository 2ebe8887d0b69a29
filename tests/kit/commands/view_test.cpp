// orvalen-kit view: inputs that do not fit one another are refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement_cost.h"
#include "design/report.h"
#include "kit/formats/frames.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/view_page.h"
#include "kit_support.h"
#include "test_support.h"
#include "watched_run.h"

namespace orvalen::kit {
namespace {

TEST(KitWatch, ViewRefusesInputsThatDoNotFit) {
  Watched w;
  const std::string report = w.folder.file("report.txt");
  w.folder.write("report.txt", kit({"run", "--seed", "2", w.net, "100"}).out);
  w.folder.write("bad.csv", "stage,cost\n1,5\n");
  w.folder.write("short.csv",
                 "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,"
                 "row_window,column_window4\n1,100,10,10,5,0.5,7\n");
  w.folder.write("big.map", "1 a\n9 i\n");
  const std::string page = w.folder.file("page.html");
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
    EXPECT_FALSE(std::filesystem::exists(page)) << c.message;
  }
}

}  // namespace
}  // namespace orvalen::kit
