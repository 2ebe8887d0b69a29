#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/run_failure.h"
#include "app/command_line.h"
#include "kit/formats/sweep_table.h"
#include "model/netlist.h"

// Many seeds of one netlist, run on a pool of threads that share it.
namespace orvalen::kit {

// What a sweep tells the one who watches it, on the thread that runs it.
struct SweepProgress {
  std::size_t finished = 0;
  std::size_t total = 0;
  int interrupts = 0;
  std::optional<std::int64_t> bestCost;
  std::uint32_t bestSeed = 0;
};

struct SweepControl {
  // Ctrl-C presses: from 1 no new run starts, from 2 the running runs are
  // also abandoned at the end of their current stage.
  std::atomic<int> interrupts{0};
  // The signal that stopped the sweep: SIGINT, SIGTERM or SIGHUP; 0 for none.
  std::atomic<int> stoppedBy{0};
  // On the thread of a run: each stage as it ends, and each row once kept.
  std::function<void(std::uint32_t seed, const StageRecord&)> stageEnded;
  std::function<void(const SweepRow&)> runFinished;
  // On the thread that called runSweep, when a run finished or a Ctrl-C came.
  std::function<void(const SweepProgress&)> progress;
};

struct SweepJob {
  const Netlist* netlist = nullptr;
  // A failure every run ends in, when the netlist could not even be loaded.
  std::optional<RunFailure> loadFailure;
  std::string path;  // as the messages name it
  ScheduleParameters parameters;
  std::vector<std::uint32_t> seeds;  // ascending
  unsigned jobs = 1;
  // Called from several threads at once: the runs' running time.
  std::function<WallClockReading()> wallClock;
  // With `recordStages`, each finished run's stages, on its thread; a message
  // stops the sweep.
  bool recordStages = false;
  std::function<std::optional<std::string>(std::uint32_t seed, const std::vector<StageRecord>&)>
      keepStages;
};

// The best placement of a sweep and its report, byte for byte what orvalen
// prints under its seed.
struct BestRun {
  std::uint32_t seed = 0;
  std::vector<std::vector<std::int32_t>> rows;
  std::int64_t cost = 0;
  std::string report;
};

struct SweepResult {
  std::vector<SweepRow> rows;  // the runs that finished, ascending by seed
  std::optional<BestRun> best;
  bool interrupted = false;  // a Ctrl-C left runs unfinished
  std::string error;         // what else stopped the sweep early
};

// Every seed of `job` on a pool of threads sharing the netlist.
SweepResult runSweep(const SweepJob& job, SweepControl& control);

// Every block of 128 KiB or more in a mapping of its own, given back to the
// system when freed: glibc otherwise serves blocks of a size it saw freed
// from the arena of each thread, and with a run on each of many threads the
// arenas keep the gaps of one another's placements. A setting of the whole
// process, for the programs that sweep.
void keepLargeBlocksApart();

// The cores this process may run on.
unsigned availableCores();

}  // namespace orvalen::kit
