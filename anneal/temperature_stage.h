#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "anneal/moves.h"
#include "anneal/random_source.h"
#include "model/messages.h"

namespace orvalen {

// exp(-increase / T), computed as a double-precision evaluation with the
// exponent range of the 80-bit extended format would: each result is rounded
// to double precision, but a bound as small as about e^-11398 stays above zero.
long double acceptanceBound(std::int64_t increase, double temperature);

// The Metropolis rule: a fall in cost is kept without a draw; anything else
// draws a fraction and is kept when it lies below the bound. A temperature of
// zero keeps no such move, nor does one that is not a number.
inline bool acceptsMove(std::int64_t difference, double temperature, RandomSource& random) {
  if (difference < 0) {
    return true;
  }
  const double fraction = random.randomFraction();
  if (temperature == 0.0) {
    return false;
  }
  return fraction < acceptanceBound(difference, temperature);
}

struct StageResult {
  // False when the run cannot go on; the reason is already written.
  bool completed = true;
  std::int64_t moves = 0;
  std::int64_t accepted = 0;
};

// One temperature stage: `effort` moves (one when effort is 0 or below), each
// proposed, evaluated, saved as the new best when its cost is below the best
// so far, and kept or undone by the Metropolis rule at `temperature`.
template <class Placement>
StageResult annealStage(Placement& placement, RandomSource& random, std::ostream& out,
                        std::ostream& err, double temperature, std::int32_t effort,
                        std::int32_t rowWindow, std::int32_t columnWindow4) {
  StageResult result;
  bool recomputeOldCost = true;
  std::int64_t oldCost = 0;
  std::int64_t remaining = effort;
  do {
    ++placement.moveCount();
    ++result.moves;
    if (recomputeOldCost) {
      oldCost = placement.cost();
    }
    const std::optional<Move> move =
        random.randomInRange(0, 1) == 0
            ? proposeDisplacement(placement, random, err, rowWindow, columnWindow4)
            : proposeSwap(placement, random, err, rowWindow, columnWindow4);
    if (!move) {
      result.completed = false;
      return result;
    }
    const std::int64_t newCost = placement.cost();
    if (newCost < placement.bestCost()) {
      placement.saveBest();
      placement.bestCost() = newCost;
      if (placement.bestColumnCount() == 0) {
        err << messages::badBestCopy(placement.moveCount(), move->type + 1, placement.rowCount());
        placement.dumpWorking(out);
        result.completed = false;
        return result;
      }
    }
    if (acceptsMove(newCost - oldCost, temperature, random)) {
      recomputeOldCost = true;
      ++result.accepted;
    } else {
      recomputeOldCost = false;
      undoMove(placement, *move);
    }
  } while (--remaining > 0);
  return result;
}

}  // namespace orvalen
