// Reads a netlist once, anneals it under several seeds at once, one thread
// per seed, and prints each seed's cost and the best placement found.
//   best-of-seeds NETLIST [SEEDS]
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/final_report.h"
#include "netlist/netlist_reader.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: best-of-seeds NETLIST [SEEDS]\n";
    return 2;
  }
  const int seeds = argc == 3 ? std::atoi(argv[2]) : 4;
  if (seeds < 1 || seeds > 256) {
    std::cerr << "best-of-seeds: SEEDS must be 1 to 256\n";
    return 2;
  }
  const orvalen::Netlist netlist = orvalen::loadNetlist(argv[1], std::cerr);
  if (!netlist.isUsable()) {
    std::cerr << "best-of-seeds: " << argv[1] << " holds no usable netlist\n";
    return 1;
  }
  // The netlist is shared read-only; each run owns its placement.
  std::vector<orvalen::RunResult> results(static_cast<std::size_t>(seeds));
  std::vector<std::thread> runs;
  for (int s = 0; s < seeds; ++s) {
    runs.emplace_back([&, s] {
      results[static_cast<std::size_t>(s)] = orvalen::runPlacement(
          netlist, orvalen::ScheduleParameters{}, static_cast<std::uint32_t>(s + 1));
    });
  }
  for (std::thread& run : runs) {
    run.join();
  }
  std::size_t best = 0;
  for (std::size_t s = 0; s < results.size(); ++s) {
    const orvalen::RunResult& r = results[s];
    if (r.outcome != orvalen::RunOutcome::kFinished) {
      std::cerr << "seed " << s + 1 << ": " << orvalen::describe(*r.failure);
      return 1;
    }
    std::cout << "seed " << s + 1 << ": cost " << r.bestCost << "\n";
    if (r.bestCost < results[best].bestCost) {
      best = s;
    }
  }
  std::cout << "best: seed " << best + 1;
  orvalen::writeFinalReport(std::cout, results[best].bestRows, results[best].bestCost);
  std::cout.flush();
  return std::cout ? 0 : 1;
}
