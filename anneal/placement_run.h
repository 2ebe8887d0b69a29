#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "anneal/run_failure.h"
#include "anneal/schedule.h"
#include "model/netlist.h"

// The entry points of a whole run: a netlist annealed under a schedule and a
// seed, and what the run gives back. The annealing itself is the cooling
// schedule's (anneal/cooling_schedule.h).
namespace orvalen {

// What one temperature stage did, for whoever watches a run.
struct StageRecord {
  std::int32_t stage = 0;  // from 1
  double temperature = 0.0;
  std::int32_t effort = 0;
  std::int32_t rowWindow = 0;
  std::int32_t columnWindow4 = 0;
  std::int64_t moves = 0;
  std::int64_t accepted = 0;
  std::int64_t endCost = 0;
  std::int64_t bestCost = 0;
};
using StageObserver = std::function<void(const StageRecord&)>;

// Where a long stage has come: told every few thousand moves while it runs.
struct StageProgress {
  std::int32_t stage = 0;
  double temperature = 0;
  std::int32_t effort = 0;
  std::int64_t moves = 0;  // made in this stage so far
  std::int64_t bestCost = 0;
};
using StageTick = std::function<void(const StageProgress&)>;

enum class RunOutcome {
  kFinished,  // annealed: the result holds the best placement
  kUnusable,  // the netlist gave no columns, nets or cells: nothing was annealed
  kFailed,    // the run could not go on: the result holds why
};

// What a run gives back.
struct RunResult {
  RunOutcome outcome = RunOutcome::kFinished;
  std::optional<RunFailure> failure;  // with kFailed
  // The best placement, as cell numbers row by row from row 1 up to its first
  // empty row, and its cost (with kFinished).
  std::vector<std::vector<std::int32_t>> bestRows;
  std::int64_t bestCost = 0;
  // Moves made, and every stage when RunOptions::recordStages asks for them
  // (with kFinished, and with kFailed as far as the run came).
  std::int64_t moveCount = 0;
  std::vector<StageRecord> stages;
};

// The working placement as a stage ends, as cell numbers row by row from row
// 1 up to its first empty row.
using StageRows = std::vector<std::vector<std::int32_t>>;
using StagePlacementObserver = std::function<void(const StageRecord&, const StageRows&)>;

struct RunOptions {
  bool recordStages = false;
  // Sees each stage as it ends (on the thread of the run).
  StageObserver observer;
  // The same with the working placement; copying the rows costs a pass over
  // the cells each stage, so they are gathered only for this observer.
  StagePlacementObserver placementObserver;
  // Sees a stage's course while it runs (on the thread of the run).
  StageTick tick;
  // Settles the schedule once the netlist is read, before the run (a budget of
  // moves per cell chooses M): called by the run that reads its netlist.
  std::function<void(const Netlist&, ScheduleParameters&)> prepare;
};

// Gives the seed when the run asks for it, once the netlist proves usable:
// the entry points hand the calendar time in whole seconds, others a value.
using SeedSource = std::function<std::uint32_t()>;

// Parameters no run can finish with: an infinite starting temperature.
std::optional<RunFailure> refuseParameters(const ScheduleParameters& parameters);

// One run on a loaded netlist, which it reads and never changes: so several
// runs may share one netlist, each on a thread of its own, each with its own
// placement and random source.
RunResult runPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                       const SeedSource& seed, const RunOptions& options = {});
RunResult runPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                       std::uint32_t seed, const RunOptions& options = {});

// Sees the netlist of a run from a file together with the run's result.
using RunFinished = std::function<void(const Netlist&, const RunResult&)>;

// One whole run from a netlist file: the parameters checked, the netlist read
// (its warnings written to `err`), then the run. `finished`, when given, sees
// the netlist and the result once the netlist was read.
RunResult runPlacement(const std::string& path, const ScheduleParameters& parameters,
                       const SeedSource& seed, std::ostream& err, const RunOptions& options = {},
                       const RunFinished& finished = {});

}  // namespace orvalen
