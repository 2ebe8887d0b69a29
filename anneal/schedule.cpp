/*
 * Walks a cooling schedule stage by stage. One step function lowers the temperature and grows the
 * effort; both counting methods and the iterator go through it, so the counts match the stages a
 * loop really visits. The iterator alone also narrows the windows, which must follow the cooling
 * because they depend on the new temperature.
 */
#include "anneal/schedule.h"

#include <algorithm>

namespace orvalen {
namespace {

// Four times the columns, as wide a window as int32 holds a multiple of 4.
std::int32_t columnWindow4Of(std::int32_t columns) {
  constexpr std::int64_t kWidest = std::numeric_limits<std::int32_t>::max() & ~3;
  // Multiplying in 64 bits keeps the product from overflowing before the cap: 536870912 columns
  // give 2147483648, cut to 2147483644.
  return static_cast<std::int32_t>(std::min<std::int64_t>(4 * std::int64_t{columns}, kWidest));
}

}  // namespace

Schedule::Schedule(const ScheduleParameters& parameters, std::int32_t rows, std::int32_t columns)
    : parameters_(parameters), rowWindow_(rows), columnWindow4_(columnWindow4Of(columns)) {}

Stage Schedule::firstStage() const {
  return Stage{1, parameters_.T0, parameters_.M, rowWindow_, columnWindow4_};
}

bool Schedule::cool(Stage& stage, double beta) {
  stage.temperature *= kCoolingFactor;
  stage.effort = growEffort(stage.effort, beta);
  ++stage.number;
  // A temperature that is not a number fails this comparison, so such a schedule stops after its
  // first stage.
  return stage.temperature > kStopTemperature;
}

std::optional<std::int32_t> Schedule::stageCount() const {
  if (!ends()) {
    return std::nullopt;
  }
  // No window is narrowed for it: only the temperature decides.
  Stage stage = firstStage();
  // The first stage counts whatever T0 is. T0 = 1.5 cools to 1.2, then to 0.96, which gives 2
  // stages.
  std::int32_t stages = 1;
  while (cool(stage, parameters_.Beta)) {
    ++stages;
  }
  return stages;
}

std::optional<std::int64_t> Schedule::totalMoves() const {
  if (!ends()) {
    return std::nullopt;
  }
  Stage stage = firstStage();
  std::int64_t moves = stage.moves();
  while (cool(stage, parameters_.Beta)) {
    moves += stage.moves();
  }
  return moves;
}

Schedule::Iterator::Iterator(const Schedule& schedule, bool done)
    : stage_(schedule.firstStage()),
      limiter_{schedule.rowWindow_, schedule.columnWindow4_, schedule.parameters_.T0,
               schedule.parameters_.T0},
      beta_(schedule.parameters_.Beta),
      done_(done) {}

Schedule::Iterator& Schedule::Iterator::operator++() {
  if (done_) {
    return *this;
  }
  if (!cool(stage_, beta_)) {
    done_ = true;
    return *this;
  }
  // The windows of a stage come from its own temperature.
  limiter_.narrow(stage_.temperature);
  stage_.rowWindow = limiter_.rowWindow;
  stage_.columnWindow4 = limiter_.columnWindow4;
  return *this;
}

}  // namespace orvalen
