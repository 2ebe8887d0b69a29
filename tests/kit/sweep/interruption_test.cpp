// Ctrl-C during a sweep reaches it through its handler, which is put back.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
#include "child_process.h"
#include "design/report.h"
#include "kit/commands.h"
#include "kit/commands/sweep.h"
#include "kit/formats/sweep_table.h"
#include "kit/sweep/seed_list.h"
#include "kit_support.h"
#include "kit_sweep_fixtures.h"
#include "netlist/netlist_reader.h"
#include "sweep_runs.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// ---- Stopping ----

TEST(KitSweepSignal, CtrlCReachesTheSweepThroughItsHandler) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
  {
    // One Ctrl-C as the first run ends: that run is kept, no other starts.
    SweepControl control;
    control.runFinished = [](const SweepRow&) { raise(SIGINT); };
    const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4",
                                         "--jobs", "1", "--table", folder.file("a.csv")});
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(linesOf(read(folder.file("a.csv"))).size(), 2u);
  }
  {
    // Two within the first run: it is abandoned.
    SweepControl control;
    control.stageEnded = [](std::uint32_t, const StageRecord& stage) {
      if (stage.stage <= 2) {
        raise(SIGINT);
      }
    };
    const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4",
                                         "--jobs", "1", "--table", folder.file("b.csv")});
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(read(folder.file("b.csv")), std::string(kTableHeader) + "\n");
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // put back
}

// SIGTERM (kill, timeout, a cluster's time limit) and SIGHUP (a session
// that drops) stop a sweep as a second Ctrl-C does: the table and traces of
// the runs that finished are written; and a standard output whose reader is
// gone (tee ended by the same Ctrl-C) is a failure told, with the table kept.
TEST(KitSweepSignal, EverySignalAndAClosedOutputKeepTheFinishedRuns) {
  const auto kit = builtKit();
  if (!kit) {
    GTEST_SKIP() << "no orvalen-kit executable beside the test executable's folder";
  }
  struct Case {
    int signal;  // 0: none, the sweep runs to its end
    bool closedOutput;
    const char* seeds;
    int status;
    std::string message;  // what standard error ends with, the counts left out
  };
  const Case cases[] = {
      {SIGTERM, false, "1-100000", 143, "stopped by SIGTERM: "},
      {SIGHUP, false, "1-100000", 129, "stopped by SIGHUP: "},
      {SIGINT, false, "1-100000", 130, "interrupted: "},
      {SIGINT, true, "1-100000", 1, "interrupted: "},
      {0, true, "1-3", 1, "cannot write standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    const std::string what = c.signal != 0 ? strsignal(c.signal) : "no signal";
    Folder folder;
    folder.write("n.net", variedNetlist());
    const std::string traces = folder.file("tr");
    std::filesystem::create_directory(traces);
    Child child = startKit(*kit,
                           {"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", c.seeds,
                            "--jobs", "2", "--table", folder.file("t.csv"), "--trace-dir", traces},
                           folder.file("err"), c.closedOutput);
    ASSERT_GT(child.pid, 0);
    if (c.signal != 0) {
      // The first finished run's trace, still a temporary file.
      EXPECT_TRUE(waitUntil([&] { return !hiddenFiles(traces).empty(); })) << what;
      ::kill(child.pid, c.signal);
    }
    EXPECT_EQ(waitForKit(child), c.status) << what;
    const std::string err = read(folder.file("err"));
    EXPECT_NE(err.find("orvalen-kit sweep: " + c.message), std::string::npos) << what << err;
    if (c.closedOutput) {
      EXPECT_NE(err.find("orvalen-kit sweep: cannot write standard output: Broken pipe\n"),
                std::string::npos)
          << what << err;
    }
    // Every row a run that finished, and its trace beside it; nothing else.
    const std::vector<std::string> lines = linesOf(read(folder.file("t.csv")));
    ASSERT_GE(lines.size(), 2u) << what;
    EXPECT_EQ(lines.front(), kTableHeader);
    std::set<std::string> expected;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string seed = lines[i].substr(0, lines[i].find(','));
      EXPECT_EQ(lines[i].substr(seed.size(), 3), ",0,") << lines[i];
      expected.insert("seed-" + seed + ".csv");
    }
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(traces)) {
      found.insert(entry.path().filename().string());
    }
    EXPECT_EQ(found, expected) << what;
    EXPECT_EQ(hiddenFiles(std::filesystem::path(folder.file("n.net")).parent_path().string()),
              std::vector<std::string>{})
        << what;
  }
}

}  // namespace
}  // namespace orvalen::kit
