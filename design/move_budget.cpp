#include "design/move_budget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "anneal/schedule.h"
#include "design/text_input.h"

namespace orvalen {

std::optional<std::int64_t> scheduleMoves(const ScheduleParameters& parameters) {
  return Schedule(parameters).totalMoves();
}

std::int32_t budgetedM(double T0, double Beta, std::int64_t cells, double movesPerCell) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  const auto movesOf = [&](std::int32_t M) {
    return static_cast<double>(scheduleMoves(ScheduleParameters{T0, M, Beta}).value_or(0));
  };
  const double target = movesPerCell * static_cast<double>(cells);
  if (!scheduleMoves(ScheduleParameters{T0, 1, Beta}) || !(target > 0.0)) {
    return 1;
  }
  // The first stage makes M moves and no later effort falls as M grows, so
  // the moves grow with M: halving finds the first M that reaches the target,
  // or the largest M when none does (the M below it is then farther).
  std::int32_t low = 1;
  std::int32_t high = kLargest;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    if (movesOf(middle) >= target) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  if (low > 1 && target - movesOf(low - 1) <= movesOf(low) - target) {
    return low - 1;
  }
  return low;
}

std::optional<MovesPerCell> parseMovesPerCell(std::string_view text) {
  const std::optional<double> value = parseRealNumber(text);
  if (!value || !std::isfinite(*value) || !(*value > 0.0)) {
    return std::nullopt;
  }
  return MovesPerCell{*value, std::string(text)};
}

std::optional<std::string> chooseM(const MovesPerCell& budget, const Netlist& netlist,
                                   ScheduleParameters& parameters) {
  if (!netlist.isUsable()) {
    return std::nullopt;
  }
  const auto cells = static_cast<std::int64_t>(netlist.cells().size());
  parameters.M = budgetedM(parameters.T0, parameters.Beta, cells, budget.value);
  const std::optional<std::int64_t> moves = scheduleMoves(parameters);
  return "moves per cell " + budget.text + ": M = " + std::to_string(parameters.M) + " (" +
         (moves ? std::to_string(*moves) + " moves" : std::string("moves without end")) + " for " +
         std::to_string(cells) + (cells == 1 ? " cell)" : " cells)");
}

}  // namespace orvalen
