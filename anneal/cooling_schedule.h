#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <optional>
#include <vector>

#include "anneal/random_source.h"
#include "anneal/run_failure.h"
#include "anneal/temperature_stage.h"
#include "model/netlist.h"

namespace orvalen {

struct ScheduleParameters {
  double T0 = 65536.0;  // starting temperature
  std::int32_t M = 10;  // moves of the first stage
  double Beta = 1.05;   // growth of the moves from one stage to the next
};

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

inline constexpr double kStopTemperature = 1.0;
// Each stage runs at this fraction of the temperature of the stage before.
inline constexpr double kCoolingFactor = 0.8;

// Truncates toward zero; values beyond the int32 range saturate and a value
// that is not a number gives 0.
inline std::int32_t truncateToInt32(double value) {
  if (std::isnan(value)) {
    return 0;
  }
  if (value >= 2147483647.0) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value <= -2147483648.0) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// The moves of the next stage: the ceiling of effort x Beta.
inline std::int32_t growEffort(std::int32_t effort, double beta) {
  return truncateToInt32(std::ceil(effort * beta));
}

// The range limiter: how far moves may reach, narrowed as the temperature falls.
struct RangeLimiter {
  std::int32_t rowWindow;
  std::int32_t columnWindow4;
  double rowWindowTemperature;
  double columnWindowTemperature;

  static constexpr std::int32_t kMinRowWindow = 3;
  static constexpr std::int32_t kMinColumnWindow4 = 12;

  // Shrinks each window in proportion to ln T against the logarithm of the
  // temperature at its own last change, once by a whole row or column.
  void narrow(double temperature) {
    const double lnT = std::log(temperature);
    const std::int32_t r = truncateToInt32(rowWindow * lnT / std::log(rowWindowTemperature));
    if (r < rowWindow) {
      rowWindow = r < kMinRowWindow ? kMinRowWindow : r;
      rowWindowTemperature = temperature;
    }
    const std::int32_t c = truncateToInt32(columnWindow4 * lnT / std::log(columnWindowTemperature));
    if (c < columnWindow4 - 3) {
      const std::int32_t multipleOf4 = c & ~3;
      columnWindow4 = multipleOf4 < kMinColumnWindow4 ? kMinColumnWindow4 : multipleOf4;
      columnWindowTemperature = temperature;
    }
  }
};

// The annealing of a placement: a first stage at T0, then stages at ever
// lower temperatures while the temperature stays above 1.0. Gives the failure
// when a stage ended the run.
template <AnnealablePlacement Placement, RandomDraws Random>
std::optional<RunFailure> anneal(Placement& placement, Random& random,
                                 const ScheduleParameters& parameters,
                                 const StageObserver& observer = {},
                                 const StageTick& stageTick = {}) {
  double temperature = parameters.T0;
  RangeLimiter limiter{placement.rowCount(), 4 * placement.columnCount(), parameters.T0,
                       parameters.T0};
  placement.startAnnealing();
  std::int32_t effort = parameters.M;
  for (std::int32_t stage = 1;; ++stage) {
    MoveTick tick;
    if (stageTick) {
      tick = [&, stage](std::int64_t moves, std::int64_t best) {
        stageTick(StageProgress{stage, temperature, effort, moves, best});
      };
    }
    const StageResult result = annealStage(placement, random, temperature, effort,
                                           limiter.rowWindow, limiter.columnWindow4, tick);
    if (result.failure) {
      return result.failure;
    }
    if (observer) {
      observer(StageRecord{stage, temperature, effort, limiter.rowWindow, limiter.columnWindow4,
                           result.moves, result.accepted, placement.cost(), placement.bestCost()});
    }
    temperature *= kCoolingFactor;
    effort = growEffort(effort, parameters.Beta);
    limiter.narrow(temperature);
    if (!(temperature > kStopTemperature)) {
      return std::nullopt;
    }
  }
}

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

// Anneals `placement` and gathers what the run gives back: its outcome, the
// best placement and its cost (the stages are the observer's to keep).
template <AnnealablePlacement Placement, RandomDraws Random>
RunResult annealPlacement(Placement& placement, Random& random,
                          const ScheduleParameters& parameters, const StageObserver& observer = {},
                          const StageTick& tick = {}) {
  RunResult result;
  result.failure = anneal(placement, random, parameters, observer, tick);
  result.moveCount = placement.moveCount();
  if (result.failure) {
    result.outcome = RunOutcome::kFailed;
    return result;
  }
  result.bestRows = placement.bestRows();
  result.bestCost = placement.bestCost();
  return result;
}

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
