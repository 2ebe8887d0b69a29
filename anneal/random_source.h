#pragma once

#include <concepts>
#include <cstdint>

namespace orvalen {

// What the moves and the stage draw from: a whole number in a closed range
// and a fraction. The run draws from a RandomSource; tests may script draws.
template <class R>
concept RandomDraws = requires(R random, std::int32_t lo, std::int32_t hi, std::uint32_t count) {
  { random.randomInRange(lo, hi) } -> std::same_as<std::int32_t>;
  { random.randomFraction() } -> std::same_as<double>;
  // `count` draws from lo to hi whose values are not needed.
  random.discardInRange(lo, hi, count);
};

// The placer's one source of chance: a linear congruential generator whose
// arithmetic is fixed, so that a run repeats exactly from its seed.
class RandomSource {
 public:
  static constexpr std::uint32_t kMultiplier = 214013;
  static constexpr std::uint32_t kIncrement = 2531011;
  static constexpr std::int32_t kDrawMask = 0x7FFF;

  void seedRandom(std::uint32_t value) { state_ = value; }

  // A draw from 0 to 32767: bits 16 to 30 of the next state.
  std::int32_t nextRandom() {
    state_ = state_ * kMultiplier + kIncrement;
    return static_cast<std::int32_t>(state_ >> 16) & kDrawMask;
  }

  // lo + (draw mod (hi - lo + 1)); 0 without a draw when hi < lo.
  std::int32_t randomInRange(std::int32_t lo, std::int32_t hi) {
    if (hi < lo) {
      return 0;
    }
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo + 1;
    const auto draw = static_cast<std::uint32_t>(nextRandom());
    // A draw is below 32768: a wider range leaves it as it is, and a narrower
    // one needs only a 32-bit remainder, much quicker than a 64-bit one.
    const std::uint32_t offset = span > kDrawMask ? draw : draw % static_cast<std::uint32_t>(span);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(offset));
  }

  // k * 0.001 for k drawn from 0 to 999.
  double randomFraction() { return randomInRange(0, 999) * 0.001; }

  // Moves the state on as `count` draws of randomInRange(lo, hi) would (none
  // when hi < lo), in a few steps: the generator is affine, so `count` steps
  // are one multiplication and one addition with constants found by squaring.
  void discardInRange(std::int32_t lo, std::int32_t hi, std::uint32_t count) {
    if (hi < lo) {
      return;
    }
    std::uint32_t multiplier = 1;
    std::uint32_t increment = 0;
    std::uint32_t stepMultiplier = kMultiplier;
    std::uint32_t stepIncrement = kIncrement;
    for (; count != 0; count >>= 1) {
      if ((count & 1) != 0) {
        multiplier *= stepMultiplier;
        increment = increment * stepMultiplier + stepIncrement;
      }
      stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
      stepMultiplier *= stepMultiplier;
    }
    state_ = state_ * multiplier + increment;
  }

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};
static_assert(RandomDraws<RandomSource>);

}  // namespace orvalen
