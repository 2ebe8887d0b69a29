// The runner of a sweep on its own: the rows it keeps when it is stopped,
// against separate runs of the same seeds.
//
// The suites named KitSweepThreads run sweeps on several threads; CI runs
// them under ThreadSanitizer too.
#include "kit/sweep/runner.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "anneal/cooling_schedule.h"
#include "kit_support.h"
#include "kit_sweep_fixtures.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

TEST(KitSweepThreads, AStoppedSweepKeepsWholeRunsOnly) {
  const auto loaded = testing::loadText(variedNetlist());
  SweepJob job;
  job.netlist = &loaded.netlist;
  job.path = "n.net";
  job.parameters = ScheduleParameters{500.0, 10, 1.1};
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    job.seeds.push_back(seed);
  }
  job.jobs = 3;
  job.wallClock = fixedClocks(7).wallClock;
  SweepControl control;
  control.runFinished = [&](const SweepRow&) { control.interrupts.store(1); };
  const SweepResult result = runSweep(job, control);
  EXPECT_TRUE(result.interrupted);
  ASSERT_GE(result.rows.size(), 1u);
  EXPECT_LE(result.rows.size(), 6u);  // each thread ends the run it has, at most one more
  for (const SweepRow& row : result.rows) {
    const RunResult alone = runPlacement(loaded.netlist, job.parameters, row.seed);
    EXPECT_EQ(row.cost, alone.bestCost) << row.seed;
    EXPECT_EQ(row.moves, alone.moveCount) << row.seed;
  }
  // Stopped before it began: no run at all.
  SweepControl stopped;
  stopped.interrupts.store(1);
  const SweepResult none = runSweep(job, stopped);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_TRUE(none.interrupted);
  EXPECT_FALSE(none.best);
}

}  // namespace
}  // namespace orvalen::kit
