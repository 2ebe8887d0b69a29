#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "anneal/moves.h"
#include "anneal/random_source.h"
#include "anneal/run_failure.h"

namespace orvalen {

// exp(-increase / T), computed as a double-precision evaluation with the
// exponent range of the 80-bit extended format would: each result is rounded
// to double precision, but a bound as small as about e^-11398 stays above zero.
long double acceptanceBound(std::int64_t increase, double temperature);

// The Metropolis rule: a fall in cost is kept without a draw; anything else
// draws a fraction and is kept when it lies below the bound. A temperature of
// zero keeps no such move, nor does one that is not a number.
template <RandomDraws Random>
bool acceptsMove(std::int64_t difference, double temperature, Random& random) {
  if (difference < 0) {
    return true;
  }
  const double fraction = random.randomFraction();
  if (temperature == 0.0) {
    return false;
  }
  return fraction < acceptanceBound(difference, temperature);
}

// The same rule at the one temperature of a stage. The bound depends only on
// the increase then, and a stage meets the same few increases again and
// again, so the bounds computed are kept (the exponential is the dearest part
// of a move): the answers are exactly those of acceptsMove.
class StageAcceptance {
 public:
  explicit StageAcceptance(double temperature) : temperature_(temperature) {}

  template <RandomDraws Random>
  bool accepts(std::int64_t difference, Random& random) {
    if (difference < 0) {
      return true;
    }
    const double fraction = random.randomFraction();
    if (temperature_ == 0.0) {
      return false;
    }
    return fraction < bound(difference);
  }

 private:
  long double bound(std::int64_t increase) {
    const std::size_t k = static_cast<std::size_t>(increase / kIncreaseStep) % kEntries;
    if (increases_[k] != increase) {
      increases_[k] = increase;
      bounds_[k] = acceptanceBound(increase, temperature_);
    }
    return bounds_[k];
  }

  // Every span is four times a whole number, so every increase is a
  // multiple of four: the table is indexed by the quotient, or only one entry
  // in four would ever be used.
  static constexpr std::int64_t kIncreaseStep = 4;
  static constexpr std::size_t kEntries = 256;
  double temperature_;
  // The increases and their bounds apart: each table is then filled in one
  // sweep of plain stores when a stage starts (a stage may be short).
  // No increase is negative: -1 marks an empty entry.
  std::array<std::int64_t, kEntries> increases_ = [] {
    std::array<std::int64_t, kEntries> empty{};
    empty.fill(-1);
    return empty;
  }();
  std::array<long double, kEntries> bounds_{};
};

// What the stage needs of a placement beyond the moves: its cost, the best
// cost seen, and a way to count moves and save a new best.
template <class P>
concept AnnealablePlacement = MovablePlacement<P> &&
    requires(P placement, const P& seen, std::int64_t cost) {
  { seen.cost() } -> std::same_as<std::int64_t>;
  { seen.bestCost() } -> std::same_as<std::int64_t>;
  placement.countMove();
  placement.saveBest(cost);
};

struct StageResult {
  // Set when the run cannot go on.
  std::optional<RunFailure> failure;
  std::int64_t moves = 0;
  std::int64_t accepted = 0;
};

// Told of a long stage's course every kTickMoves + 1 moves: the moves made in
// the stage so far and the best cost. It sees; it changes nothing.
using MoveTick = std::function<void(std::int64_t movesInStage, std::int64_t bestCost)>;
inline constexpr std::int64_t kTickMoves = (std::int64_t{1} << 14) - 1;

// One temperature stage: `effort` moves (one when effort is 0 or below), each
// proposed, evaluated, saved as the new best when its cost is below the best
// so far, and kept or undone by the Metropolis rule at `temperature`.
template <AnnealablePlacement Placement, RandomDraws Random>
StageResult annealStage(Placement& placement, Random& random, double temperature,
                        std::int32_t effort, std::int32_t rowWindow, std::int32_t columnWindow4,
                        const MoveTick& tick = {}) {
  const bool ticking = static_cast<bool>(tick);
  StageResult result;
  StageAcceptance acceptance(temperature);
  const MoveRanges ranges(placement.cellCount(), rowWindow, columnWindow4);
  bool recomputeOldCost = true;
  std::int64_t oldCost = 0;
  std::int64_t remaining = effort;
  do {
    placement.countMove();
    if ((++result.moves & kTickMoves) == 0 && ticking) {
      tick(result.moves, placement.bestCost());
    }
    if (recomputeOldCost) {
      oldCost = placement.cost();
    }
    const Proposal proposal = proposeMove(placement, random, ranges);
    if (const RunFailure* failure = std::get_if<RunFailure>(&proposal)) {
      result.failure = *failure;
      return result;
    }
    const std::int64_t newCost = placement.cost();
    // Taken before the decision: a new best lowers the cost, so it is kept.
    if (newCost < placement.bestCost()) {
      placement.saveBest(newCost);
    }
    if (acceptance.accepts(newCost - oldCost, random)) {
      recomputeOldCost = true;
      ++result.accepted;
    } else {
      recomputeOldCost = false;
      undoMove(placement);
    }
  } while (--remaining > 0);
  return result;
}

}  // namespace orvalen
