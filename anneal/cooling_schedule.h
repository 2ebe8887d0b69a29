#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "anneal/random_source.h"
#include "anneal/temperature_stage.h"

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

inline constexpr double kStopTemperature = 1.0;

// The factor of each cooling step. It falls back to slower cooling below a
// reference temperature, which no run sets: every positive temperature cools
// by 0.8.
inline double coolingFactor(double temperature) {
  constexpr double kReferenceTemperature = 0.0;
  if (temperature > 0.67 * kReferenceTemperature) {
    return 0.8;
  }
  return temperature > 0.33 * kReferenceTemperature ? 0.95 : 0.85;
}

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

// The annealing of a loaded placement: a first stage at T0, then stages at
// ever lower temperatures while the temperature stays above 1.0. False when a
// stage ended the run.
template <class Placement>
bool anneal(Placement& placement, RandomSource& random, const ScheduleParameters& parameters,
            std::ostream& out, std::ostream& err, const StageObserver* observer = nullptr) {
  double temperature = parameters.T0;
  RangeLimiter limiter{placement.rowCount(), 4 * placement.columnCount(), parameters.T0,
                       parameters.T0};
  placement.moveCount() = 0;
  placement.bestCost() = placement.cost();
  std::int32_t effort = parameters.M;
  for (std::int32_t stage = 1;; ++stage) {
    const StageResult result = annealStage(placement, random, out, err, temperature, effort,
                                           limiter.rowWindow, limiter.columnWindow4);
    if (!result.completed) {
      return false;
    }
    if (observer != nullptr) {
      (*observer)(StageRecord{stage, temperature, effort, limiter.rowWindow, limiter.columnWindow4,
                              result.moves, result.accepted, placement.cost(),
                              placement.bestCost()});
    }
    temperature *= coolingFactor(temperature);
    effort = growEffort(effort, parameters.Beta);
    limiter.narrow(temperature);
    if (!(temperature > kStopTemperature)) {
      return true;
    }
  }
}

enum class RunOutcome {
  kFinished,  // a report was written, or the file was unusable
  kFailed,    // the run was ended; its reason is written on the error stream
};

// Gives the seed when the run asks for it: the entry point hands the calendar
// time in whole seconds, tests a fixed value.
using SeedSource = std::function<std::uint32_t()>;

// One whole run: load the netlist, anneal, write the final report on `out`.
RunOutcome runPlacement(const std::string& path, const ScheduleParameters& parameters,
                        const SeedSource& seed, std::ostream& out, std::ostream& err,
                        const StageObserver* observer = nullptr);

}  // namespace orvalen
