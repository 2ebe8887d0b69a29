// The progress line: it fits the terminal, whose width comes from COLUMNS
// and then the terminal, and counts the whole schedule.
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

TEST(KitWatch, TheProgressLineFitsTheTerminal) {
  const ProgressReading reading{12, 50, 1234567, 9876543, 4457256, 1234.5, 65};
  struct Case {
    std::size_t width;
    std::string line;
  };
  const Case cases[] = {
      {120, "\rstage 12/50  moves 1234567/9876543 12%  best 4457256  left 1:05  T 1234.5\033[K"},
      {40, "\rstage 12/50  moves 1234567/9876543 12%\033[K"},
      {38, "\rstage 12/50\033[K"},  // the moves need 38 of 37 columns
      {10, "\rstage 12/\033[K"},
      {1, "\r\033[K"},
      {0, "\r\033[K"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressLine(reading, c.width), c.line) << "width " << c.width;
  }
  for (std::size_t width = 1; width < 130; ++width) {
    EXPECT_LE(progressLine(reading, width).size(), width - 1 + 4) << "width " << width;
  }
  // Hours, no total known yet and no time left yet.
  EXPECT_EQ(progressLine({3, 7, 100, 0, -42, 65536, 3725}, 80),
            "\rstage 3/7  moves 100  best -42  left 1:02:05  T 65536\033[K");
  EXPECT_EQ(progressLine({7, 7, 465, 465, 52, 1.1529215046068482, std::nullopt}, 80),
            "\rstage 7/7  moves 465/465 100%  best 52  T 1.15292\033[K");
}

TEST(KitWatch, TheTerminalWidthComesFromColumnsThenTheTerminal) {
  EXPECT_EQ(terminalWidth("100", 50), 100u);
  EXPECT_EQ(terminalWidth(nullptr, 50), 50u);
  EXPECT_EQ(terminalWidth("wide", 50), 50u);
  EXPECT_EQ(terminalWidth("0", std::nullopt), 80u);
  EXPECT_EQ(terminalWidth(nullptr, 0), 80u);
  EXPECT_EQ(terminalWidth(nullptr, std::nullopt), 80u);
}

// On a terminal the progress goes to standard error and is wiped at the end;
// the report is that of the same run without it.
TEST(KitWatch, ProgressCountsTheWholeSchedule) {
  Watched w;
  const std::vector<std::string> arguments{"run", "--seed", "5", "--progress", w.net, "100"};
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, fixedClocks(7), true};
  io.errColumns = 200;
  const int status = kitMain(views, io);
  ASSERT_EQ(status, 0) << err.str();
  const Result plain = kit({"run", "--seed", "5", w.net, "100"});
  const auto report = parseFinalReport(out.str());
  ASSERT_TRUE(report);
  const std::string text = out.str();
  EXPECT_EQ(text.substr(0, text.find("Running time")),
            plain.out.substr(0, plain.out.find("Running time")));
  const std::string shown = err.str();
  EXPECT_EQ(shown.rfind("\rstage 1/21  moves 10/465 2%  best ", 0), 0u) << shown;
  EXPECT_NE(
      shown.find("\rstage 21/21  moves 465/465 100%  best " + std::to_string(report->cost) + "  "),
      std::string::npos)
      << shown;
  EXPECT_TRUE(shown.ends_with("\033[K\r\033[K")) << shown;
  // Not a terminal: nothing shown.
  EXPECT_EQ(kit({"run", "--seed", "5", "--progress", w.net, "100"}).err, "");
}

}  // namespace
}  // namespace orvalen::kit
