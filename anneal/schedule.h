#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>

namespace orvalen {

struct ScheduleParameters {
  double T0 = 65536.0;  // starting temperature
  std::int32_t M = 10;  // moves of the first stage
  double Beta = 1.05;   // growth of the moves from one stage to the next
};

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

// One temperature stage of a run, as the schedule sets it.
struct Stage {
  std::int32_t number = 1;  // from 1
  double temperature = 0.0;
  std::int32_t effort = 0;  // the effort handed to the stage
  std::int32_t rowWindow = 0;
  std::int32_t columnWindow4 = 0;

  // The moves the stage makes: its effort, and one when that is 0 or below.
  std::int64_t moves() const { return effort > 0 ? effort : 1; }
};

// The stages of a run: the first at T0 with M moves and windows as wide as
// the lattice, then each at 0.8 times the temperature of the one before, its
// effort grown by Beta and its windows narrowed, while that temperature is
// above 1.0.
//
// Every finite T0 (and one that is not a number) ends: 1.0 is reached within
// some 3200 coolings even from the largest double. An infinite T0 never cools
// and has no stages here; ends() tells it apart, and a run refuses it.
class Schedule {
 public:
  // The windows follow from the lattice's rows and columns; a schedule made
  // only to count has none.
  explicit Schedule(const ScheduleParameters& parameters, std::int32_t rows = 0,
                    std::int32_t columns = 0);

  // False for a T0 that never cools to 1.0.
  bool ends() const { return !(std::isinf(parameters_.T0) && parameters_.T0 > 0); }
  // How many stages, and their moves together (each stage at least one, its
  // effort saturated at the int32 range; the sum stays far inside 64 bits).
  // Nothing when the schedule never ends.
  std::optional<std::int32_t> stageCount() const;
  std::optional<std::int64_t> totalMoves() const;

  class Iterator {
   public:
    using value_type = Stage;
    using difference_type = std::ptrdiff_t;

    const Stage& operator*() const { return stage_; }
    const Stage* operator->() const { return &stage_; }
    Iterator& operator++();
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return done_; }

   private:
    friend class Schedule;
    Iterator(const Schedule& schedule, bool done);
    Stage stage_;
    RangeLimiter limiter_;
    double beta_;
    bool done_;
  };
  Iterator begin() const { return Iterator(*this, !ends()); }
  std::default_sentinel_t end() const { return {}; }

  const ScheduleParameters& parameters() const { return parameters_; }

 private:
  Stage firstStage() const;
  // The walk itself: the next stage's temperature and effort; false, with
  // `stage` cooled, once that temperature is no longer above 1.0.
  static bool cool(Stage& stage, double beta);

  ScheduleParameters parameters_;
  std::int32_t rowWindow_;
  std::int32_t columnWindow4_;
};

}  // namespace orvalen
