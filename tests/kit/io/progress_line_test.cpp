// The progress line: it fits the terminal, whose width comes from COLUMNS
// and then the terminal, and counts the whole schedule.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// A resized terminal is measured again at the next redraw, and only then;
// the handler that stood before comes back after.
TEST(KitWatch, TheWidthFollowsTheTerminalAsItIsResized) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGWINCH, nullptr, &before), 0);
  std::vector<bool> measured;  // told resized or not, at each measurement
  std::size_t columns = 120;
  {
    FollowedWidth width([&](bool resized) {
      measured.push_back(resized);
      return columns;
    });
    EXPECT_EQ(measured, std::vector<bool>{});  // nothing measured before it is asked
    EXPECT_EQ(width.width(), 120u);
    columns = 40;
    EXPECT_EQ(width.width(), 120u);  // no resize: the width that was
    ASSERT_EQ(::raise(SIGWINCH), 0);
    EXPECT_EQ(width.width(), 40u);
    EXPECT_EQ(width.width(), 40u);
    columns = 60;
    ASSERT_EQ(::raise(SIGWINCH), 0);
    ASSERT_EQ(::raise(SIGWINCH), 0);  // two before a redraw: one measurement
    EXPECT_EQ(width.width(), 60u);
    EXPECT_EQ(measured, (std::vector<bool>{false, true, true}));
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGWINCH, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);

  // COLUMNS tells the width the command started with, not the one after a
  // resize.
  if (::isatty(STDERR_FILENO) == 0) {
    const char* columnsBefore = std::getenv("COLUMNS");
    const std::string kept = columnsBefore != nullptr ? columnsBefore : "";
    ASSERT_EQ(::setenv("COLUMNS", "33", 1), 0);
    EXPECT_EQ(standardErrorWidth(false), 33u);
    EXPECT_EQ(standardErrorWidth(true), 80u);
    EXPECT_EQ(progressWidthMeasure(0, {})(false), 33u);
    EXPECT_EQ(progressWidthMeasure(0, {})(true), 80u);
    EXPECT_EQ(progressWidthMeasure(50, {})(true), 50u);
    if (columnsBefore != nullptr) {
      ::setenv("COLUMNS", kept.c_str(), 1);
    } else {
      ::unsetenv("COLUMNS");
    }
  }
}

// The pieces "\r...\033[K" a progress display drew, by their visible length.
std::vector<std::size_t> drawnLengths(const std::string& shown) {
  std::vector<std::size_t> lengths;
  for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
    const std::size_t end = shown.find("\033[K", at);
    EXPECT_NE(end, std::string::npos) << shown;
    if (end != std::string::npos) {
      lengths.push_back(end - at - 1);
    }
  }
  return lengths;
}

// The terminal narrows while the run goes on: the lines drawn after it fit
// the new width, or each redraw would leave a line behind.
TEST(KitWatch, ProgressFollowsATerminalThatNarrows) {
  Watched w;
  const std::vector<std::string> arguments{"run", "--seed", "5", "--progress", w.net, "100"};
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  const Clocks clocks = fixedClocks(7);
  int readings = 0;
  // The clock is read as each stage ends: the terminal narrows at the tenth.
  const Clocks resizing{[&] {
                          if (++readings == 10) {
                            ::raise(SIGWINCH);
                          }
                          return clocks.wallClock();
                        },
                        clocks.calendarSeconds};
  KitIo io{out, err, resizing, true};
  io.measureErrColumns = [&](bool resized) -> std::size_t {
    err << (resized ? "|resized|" : "|measured|");
    return resized ? 12 : 200;
  };
  ASSERT_EQ(kitMain(views, io), 0) << err.str();
  const std::string shown = err.str();
  ASSERT_TRUE(shown.starts_with("|measured|")) << shown;
  const std::size_t resized = shown.find("|resized|");
  ASSERT_NE(resized, std::string::npos) << shown;
  EXPECT_EQ(testing::countOf(shown, "|resized|"), 1);
  const std::vector<std::size_t> wide = drawnLengths(shown.substr(0, resized));
  const std::vector<std::size_t> narrow = drawnLengths(shown.substr(resized));
  ASSERT_FALSE(wide.empty());
  EXPECT_GT(*std::max_element(wide.begin(), wide.end()), 11u);
  ASSERT_GE(narrow.size(), 2u);  // a line or more, then the wipe
  for (const std::size_t length : narrow) {
    EXPECT_LE(length, 11u) << shown.substr(resized);
  }
  EXPECT_NE(shown.find("\rstage 21/21\033[K"), std::string::npos) << shown;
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
