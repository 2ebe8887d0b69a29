/*
 * Carries out a whole run and reports refusals and lack of memory as a RunResult. The runPlacement
 * overloads check the parameters first, then pass a netlist, given or read from a path, to
 * annealNetlist, which checks it, builds the placement and seeds the random source before
 * annealing. Exceptions other than std::bad_alloc reach the caller.
 */
#include "anneal/placement_run.h"

#include <new>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "netlist/netlist_reader.h"

namespace orvalen {
namespace {

RunResult failed(RunFailure::Kind kind) {
  RunResult result;
  result.outcome = RunOutcome::kFailed;
  result.failure = RunFailure{kind, 0, 0};
  return result;
}

// Copies the lattice as it stands at the call, with cell ids turned into the netlist's cell
// numbers, so later moves leave the result unchanged.
StageRows workingRows(const Placement& placement) {
  StageRows rows;
  const CellLattice& working = placement.working();
  for (std::int32_t r = 0; r < working.occupiedRows(); ++r) {
    std::vector<std::int32_t>& numbers = rows.emplace_back();
    for (const CellId cell : working.row(r)) {
      numbers.push_back(placement.netlist().cell(cell).number);
    }
  }
  return rows;
}

RunResult annealNetlist(const Netlist& netlist, const ScheduleParameters& parameters,
                        const SeedSource& seed, const RunOptions& options) {
  if (!netlist.isUsable()) {
    RunResult unusable;
    unusable.outcome = RunOutcome::kUnusable;
    return unusable;
  }
  // Tested before any placement exists, because the cost is a signed 64-bit sum.
  if (!costFitsIn64Bits(netlist)) {
    return failed(RunFailure::Kind::kCostOutOfRange);
  }
  Placement placement(netlist, placeInFileOrder(netlist));
  RandomSource random;
  // The seed is asked for only here, so a run refused above never calls the source.
  random.seedRandom(seed());
  std::vector<StageRecord> stages;
  const StageObserver observer = [&](const StageRecord& record) {
    if (options.recordStages) {
      stages.push_back(record);
    }
    if (options.observer) {
      options.observer(record);
    }
    if (options.placementObserver) {
      options.placementObserver(record, workingRows(placement));
    }
  };
  // A StageObserver holding the lambda is never empty, even with nobody watching, so an empty one
  // is passed in that case.
  const bool watched = options.recordStages || options.observer || options.placementObserver;
  RunResult result = annealPlacement(placement, random, parameters,
                                     watched ? observer : StageObserver{}, options.tick);
  result.stages = std::move(stages);
  return result;
}

}  // namespace

std::optional<RunFailure> refuseParameters(const ScheduleParameters& parameters) {
  if (!Schedule(parameters).ends()) {
    return RunFailure{RunFailure::Kind::kInfiniteTemperature, 0, 0};
  }
  return std::nullopt;
}

RunResult runPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                       const SeedSource& seed, const RunOptions& options) {
  if (const auto refused = refuseParameters(parameters)) {
    return failed(refused->kind);
  }
  try {
    return annealNetlist(netlist, parameters, seed, options);
  } catch (const std::bad_alloc&) {
    return failed(RunFailure::Kind::kOutOfMemory);
  }
}

RunResult runPlacement(const Netlist& netlist, const ScheduleParameters& parameters,
                       std::uint32_t seed, const RunOptions& options) {
  return runPlacement(
      netlist, parameters, [seed] { return seed; }, options);
}

RunResult runPlacement(const std::string& path, const ScheduleParameters& parameters,
                       const SeedSource& seed, std::ostream& err, const RunOptions& options,
                       const RunFinished& finished) {
  if (const auto refused = refuseParameters(parameters)) {
    return failed(refused->kind);
  }
  try {
    const Netlist netlist = loadNetlist(path, err);
    // A copy, so that prepare can change the schedule while the caller's parameters stay as they
    // were.
    ScheduleParameters chosen = parameters;
    if (options.prepare) {
      options.prepare(netlist, chosen);
    }
    RunResult result = annealNetlist(netlist, chosen, seed, options);
    // Also called for an unusable netlist or a cost out of range, which come back as results. A
    // std::bad_alloc thrown in here replaces the result with kOutOfMemory.
    if (finished) {
      finished(netlist, result);
    }
    return result;
  } catch (const std::bad_alloc&) {
    return failed(RunFailure::Kind::kOutOfMemory);
  }
}

}  // namespace orvalen
