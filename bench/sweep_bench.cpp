// Measures sweeps: runs per second with J jobs against one job, for J = 1, 2,
// 4, 8 and the cores this process may use, on generated netlists of 3,000 and
// 30,000 cells. Each job runs the same number of seeds, so a sweep that scales
// takes as long with J jobs as with one. Then the memory of a sweep of 15
// jobs on 30,000 cells against that of loading the netlist and of one run.
//   orvalen-sweep-bench [--quick | --memory]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/system_clocks.h"
#include "bench/netlist_generator.h"
#include "kit/sweep/runner.h"
#include "netlist/netlist_reader.h"

namespace {

struct Case {
  orvalen::bench::GeneratorShape shape;
  orvalen::ScheduleParameters parameters;
};

// Seeds 1 to `runs` of the netlist on `jobs` threads.
orvalen::kit::SweepResult sweepOf(const orvalen::Netlist& netlist,
                                  const orvalen::ScheduleParameters& parameters, unsigned jobs,
                                  unsigned runs) {
  orvalen::kit::SweepJob job;
  job.netlist = &netlist;
  job.path = "generated";
  job.parameters = parameters;
  job.jobs = jobs;
  job.wallClock = orvalen::systemClocks().wallClock;
  for (unsigned seed = 1; seed <= runs; ++seed) {
    job.seeds.push_back(seed);
  }
  orvalen::kit::SweepControl control;
  return orvalen::kit::runSweep(job, control);
}

void measure(const Case& c, unsigned runsPerJob) {
  const orvalen::Netlist netlist = orvalen::bench::generateNetlist(c.shape);
  std::vector<unsigned> jobCounts = {1, 2, 4, 8, orvalen::kit::availableCores()};
  std::sort(jobCounts.begin(), jobCounts.end());
  jobCounts.erase(std::unique(jobCounts.begin(), jobCounts.end()), jobCounts.end());

  std::printf("\n%d cells, %d nets, width %d; T0 %g, M %d, Beta %g\n", c.shape.cells, c.shape.nets,
              c.shape.width, c.parameters.T0, c.parameters.M, c.parameters.Beta);
  std::printf("%6s %6s %10s %10s %9s %11s\n", "jobs", "runs", "seconds", "runs/s", "speed-up",
              "efficiency");
  double oneJob = 0.0;
  for (const unsigned jobs : jobCounts) {
    const auto start = std::chrono::steady_clock::now();
    const orvalen::kit::SweepResult result =
        sweepOf(netlist, c.parameters, jobs, jobs * runsPerJob);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double throughput = static_cast<double>(result.rows.size()) / seconds;
    if (jobs == 1) {
      oneJob = throughput;
    }
    const double speedUp = throughput / oneJob;
    std::printf("%6u %6zu %10.2f %10.3f %9.2f %10.0f%%\n", jobs, result.rows.size(), seconds,
                throughput, speedUp, 100.0 * speedUp / jobs);
    std::fflush(stdout);
  }
}

// A field of /proc/self/status in KiB: VmRSS now, VmHWM the peak.
long statusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// What `step` adds to the peak resident memory, in KiB, measured in a child
// process so that no step inherits the memory another freed.
long peakGrowth(const std::function<void()>& step) {
  std::fflush(stdout);
  int link[2];
  if (::pipe(link) != 0) {
    return -1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(link[0]);
    // Free memory the parent kept would otherwise serve the step unseen.
    ::malloc_trim(0);
    const long before = statusKib("VmRSS");
    step();
    const long growth = statusKib("VmHWM") - before;
    const bool sent = ::write(link[1], &growth, sizeof growth) == sizeof growth;
    ::_exit(sent ? 0 : 1);
  }
  ::close(link[1]);
  long growth = -1;
  if (child < 0 || ::read(link[0], &growth, sizeof growth) != sizeof growth) {
    growth = -1;
  }
  ::close(link[0]);
  int status = 0;
  if (child > 0) {
    ::waitpid(child, &status, 0);
  }
  return growth;
}

void measureMemory(const Case& c, unsigned jobs) {
  const std::string text = orvalen::bench::generateNetlistText(c.shape);
  const auto load = [&] {
    std::ostringstream warnings;
    return orvalen::loadNetlistText(text, warnings);
  };
  const long loaded = peakGrowth([&] { load(); });
  const long oneRun = peakGrowth([&] { sweepOf(load(), c.parameters, 1, 1); });
  const long swept = peakGrowth([&] { sweepOf(load(), c.parameters, jobs, jobs); });
  const long placement = oneRun - loaded;
  std::printf("\nPeak memory, %d cells (KiB above the process before the step)\n", c.shape.cells);
  std::printf("  loading the netlist                %8ld\n", loaded);
  std::printf("  loading and one run                %8ld  (a run: %ld)\n", oneRun, placement);
  std::printf("  loading and %2u runs on %2u threads  %8ld  (%.2f x load + %u runs)\n", jobs, jobs,
              swept, static_cast<double>(swept) / static_cast<double>(loaded + jobs * placement),
              jobs);
}

}  // namespace

int main(int argc, char** argv) {
  orvalen::kit::keepLargeBlocksApart();  // as orvalen-kit sweep does
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const bool quick = mode == "--quick";
  const unsigned runsPerJob = quick ? 1 : 3;
  if (mode != "--memory") {
    // Schedules of about a second a run on the development machine.
    measure(Case{{3000, 3000, 800, 11}, {65536.0, 200, 1.05}}, runsPerJob);
    measure(Case{{30000, 30000, 800, 11}, {65536.0, 100, 1.05}}, runsPerJob);
  }
  measureMemory(Case{{30000, 30000, 800, 11}, {65536.0, quick ? 10 : 100, 1.05}}, 15);
  return 0;
}
