#pragma once

#include <cstdint>
#include <optional>

#include "anneal/placement_run.h"
#include "anneal/random_source.h"
#include "anneal/run_failure.h"
#include "anneal/schedule.h"
#include "anneal/temperature_stage.h"

namespace orvalen {

// The annealing of a placement: one temperature stage for each stage of the
// schedule, a first at T0 and then ever cooler ones while the temperature
// stays above 1.0. Gives the failure when a stage ended the run, or when the
// schedule never ends (an infinite T0: nothing is annealed then).
template <AnnealablePlacement Placement, RandomDraws Random>
std::optional<RunFailure> anneal(Placement& placement, Random& random,
                                 const ScheduleParameters& parameters,
                                 const StageObserver& observer = {},
                                 const StageTick& stageTick = {}) {
  const Schedule schedule(parameters, placement.rowCount(), placement.columnCount());
  if (!schedule.ends()) {
    return RunFailure{RunFailure::Kind::kInfiniteTemperature, 0, 0};
  }
  placement.startAnnealing();
  for (const Stage& stage : schedule) {
    MoveTick tick;
    if (stageTick) {
      tick = [&stageTick, stage](std::int64_t moves, std::int64_t best) {
        stageTick(StageProgress{stage.number, stage.temperature, stage.effort, moves, best});
      };
    }
    const StageResult result = annealStage(placement, random, stage.temperature, stage.effort,
                                           stage.rowWindow, stage.columnWindow4, tick);
    if (result.failure) {
      return result.failure;
    }
    if (observer) {
      observer(StageRecord{stage.number, stage.temperature, stage.effort, stage.rowWindow,
                           stage.columnWindow4, result.moves, result.accepted, placement.cost(),
                           placement.bestCost()});
    }
  }
  return std::nullopt;
}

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

}  // namespace orvalen
