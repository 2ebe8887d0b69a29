/*
 * Takes one run from a netlist path to a printed report. The outer function refuses an infinite
 * start temperature and turns memory exhaustion into an outcome; the inner one loads, checks,
 * seeds, anneals and reports, in that order.
 */
#include "anneal/cooling_schedule.h"

#include <new>

#include "anneal/final_report.h"
#include "anneal/placement.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen {
namespace {

RunOutcome loadAndAnneal(const std::string& path, const ScheduleParameters& parameters,
                         const SeedSource& seed, std::ostream& out, std::ostream& err,
                         const StageObserver* observer) {
  PlacementState state;
  loadNetlist(path, state, err);
  // An unusable file ends the run with a message but still counts as finished, unlike the failures
  // below.
  if (!isUsable(state)) {
    err << messages::unusableFile(path);
    return RunOutcome::kFinished;
  }
  if (!costFitsIn64Bits(state)) {
    err << messages::kCostOutOfRange;
    return RunOutcome::kFailed;
  }
  Placement placement(state);
  RandomSource random;
  // `seed` is called once, and only after the input has passed both checks.
  random.seedRandom(seed());
  if (!anneal(placement, random, parameters, out, err, observer)) {
    return RunOutcome::kFailed;
  }
  writeFinalReport(out, placement.bestRows(), state.bestCost);
  return RunOutcome::kFinished;
}

}  // namespace

RunOutcome runPlacement(const std::string& path, const ScheduleParameters& parameters,
                        const SeedSource& seed, std::ostream& out, std::ostream& err,
                        const StageObserver* observer) {
  // Tested before the file is opened; negative infinity and NaN pass on.
  if (std::isinf(parameters.T0) && parameters.T0 > 0) {
    err << messages::kInfiniteTemperature;
    return RunOutcome::kFailed;
  }
  // Covers loading as well as annealing; exceptions other than bad_alloc reach the caller.
  try {
    return loadAndAnneal(path, parameters, seed, out, err, observer);
  } catch (const std::bad_alloc&) {
    err << messages::kOutOfMemory;
    return RunOutcome::kFailed;
  }
}

}  // namespace orvalen
