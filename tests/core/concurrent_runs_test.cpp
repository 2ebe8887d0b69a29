// Runs of one loaded netlist on several threads at once: each shares the
// netlist read-only and owns its placement and random source, so each must
// give exactly what the same seed gives alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "test_support.h"

namespace orvalen {
namespace {

// 60 cells on 5 columns, each on two or three of 25 nets.
std::string sharedNetlist() {
  std::string text = "20\n";
  const auto token = [&](char lead, int number) {
    text += lead;
    text += std::to_string(number);
  };
  for (int n = 1; n <= 25; ++n) {
    token('N', n);
    token(' ', 1 + n % 4);
    text += '\n';
  }
  for (int c = 1; c <= 60; ++c) {
    token('C', c);
    text += ' ';
    token('N', 1 + c % 25);
    text += ' ';
    token('N', 1 + (c * 7) % 25);
    if (c % 3 == 0) {
      text += ' ';
      token('N', 1 + (c * 11) % 25);
    }
    text += '\n';
  }
  return text;
}

// A long stage tells of its course every 16,384 moves, and being told
// changes no draw: two stages of 40,000 and 44,000 moves tick twice each, in
// order, with the best cost so far, and the run is the run untold.
TEST(RunTicks, LongStagesTellOfTheirCourseAndChangeNothing) {
  const auto loaded = testing::loadText(sharedNetlist());
  ASSERT_TRUE(loaded.netlist.isUsable());
  const ScheduleParameters parameters{1.3, 40000, 1.1};
  const RunResult untold = runPlacement(loaded.netlist, parameters, 7u);
  std::vector<StageProgress> ticks;
  std::vector<std::int64_t> stageBest;
  RunOptions options;
  options.tick = [&](const StageProgress& p) { ticks.push_back(p); };
  options.observer = [&](const StageRecord& s) { stageBest.push_back(s.bestCost); };
  const RunResult told = runPlacement(loaded.netlist, parameters, 7u, options);
  EXPECT_EQ(told.bestRows, untold.bestRows);
  EXPECT_EQ(told.bestCost, untold.bestCost);
  EXPECT_EQ(told.moveCount, untold.moveCount);
  ASSERT_EQ(stageBest.size(), 2u);
  ASSERT_EQ(ticks.size(), 4u);
  const std::int64_t moves[] = {16384, 32768, 16384, 32768};
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_EQ(ticks[i].stage, i < 2 ? 1 : 2) << i;
    EXPECT_EQ(ticks[i].effort, i < 2 ? 40000 : 44000) << i;
    EXPECT_DOUBLE_EQ(ticks[i].temperature, i < 2 ? 1.3 : 1.3 * 0.8) << i;
    EXPECT_EQ(ticks[i].moves, moves[i]) << i;
    // The best so far: never above the best the stage ends with, nor rising.
    EXPECT_GE(ticks[i].bestCost, stageBest[i / 2]) << i;
    if (i > 0) {
      EXPECT_LE(ticks[i].bestCost, ticks[i - 1].bestCost) << i;
    }
  }
}

TEST(ConcurrentRuns, EachThreadGivesWhatItsSeedGivesAlone) {
  const auto loaded = testing::loadText(sharedNetlist());
  ASSERT_TRUE(loaded.netlist.isUsable());
  const ScheduleParameters parameters{2000.0, 20, 1.1};
  constexpr int kRuns = 8;
  std::vector<RunResult> alone;
  for (int s = 0; s < kRuns; ++s) {
    RunOptions options;
    options.recordStages = true;
    alone.push_back(
        runPlacement(loaded.netlist, parameters, static_cast<std::uint32_t>(100 + s), options));
  }
  std::vector<RunResult> together(kRuns);
  std::vector<std::thread> threads;
  for (int s = 0; s < kRuns; ++s) {
    threads.emplace_back([&, s] {
      RunOptions options;
      options.recordStages = true;
      together[static_cast<std::size_t>(s)] =
          runPlacement(loaded.netlist, parameters, static_cast<std::uint32_t>(100 + s), options);
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  bool seedsDiffer = false;
  for (int s = 0; s < kRuns; ++s) {
    const RunResult& a = alone[static_cast<std::size_t>(s)];
    const RunResult& t = together[static_cast<std::size_t>(s)];
    ASSERT_EQ(a.outcome, RunOutcome::kFinished);
    EXPECT_EQ(t.outcome, a.outcome) << "seed " << 100 + s;
    EXPECT_EQ(t.bestRows, a.bestRows) << "seed " << 100 + s;
    EXPECT_EQ(t.bestCost, a.bestCost) << "seed " << 100 + s;
    EXPECT_EQ(t.moveCount, a.moveCount) << "seed " << 100 + s;
    ASSERT_EQ(t.stages.size(), a.stages.size());
    for (std::size_t i = 0; i < a.stages.size(); ++i) {
      EXPECT_EQ(t.stages[i].accepted, a.stages[i].accepted) << "seed " << 100 + s;
      EXPECT_EQ(t.stages[i].endCost, a.stages[i].endCost) << "seed " << 100 + s;
    }
    seedsDiffer = seedsDiffer || a.bestRows != alone.front().bestRows;
  }
  // The seeds lead to different placements, so a mixed-up result shows.
  EXPECT_TRUE(seedsDiffer);
}

}  // namespace
}  // namespace orvalen
