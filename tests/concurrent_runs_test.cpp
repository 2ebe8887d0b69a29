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
