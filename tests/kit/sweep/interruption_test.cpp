// Ctrl-C during a sweep reaches it through its handler, which is put back.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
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

}  // namespace
}  // namespace orvalen::kit
