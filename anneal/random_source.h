#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>

namespace orvalen {

// A closed range that many draws are brought into, prepared once: the
// remainder of a draw by the range's span is a multiplication by a reciprocal
// worked out in advance instead of a division, which costs several times as
// much, and the moves draw from the same few ranges again and again. The
// result is exactly the remainder: a draw is below 2^15 and the divisor at
// most 2^15, and for such pairs a 32-bit fixed-point reciprocal rounded up is
// exact. A span of 2^15 or more leaves a draw as it is.
class DrawRange {
 public:
  constexpr DrawRange(std::int32_t lo, std::int32_t hi)
      : lo_(lo),
        hi_(hi),
        divisor_(static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(static_cast<std::int64_t>(hi) - lo + 1, 1, kDraws))),
        reciprocal_(((std::uint64_t{1} << 32) + divisor_ - 1) / divisor_) {}

  // The draws that place() takes to `low` to `high`: a draw lands there when
  // its fraction, the first step of place(), lies in [first, end). A fraction
  // is the reciprocal times the remainder plus less than 2^15, and the
  // reciprocal is above 2^15, so the thresholds are reciprocal times the
  // remainders at the window's ends, and the test needs no second
  // multiplication.
  struct Window {
    std::uint64_t first = 1;
    std::uint64_t end = 0;  // first >= end: no draw lands
  };
  constexpr Window window(std::int64_t low, std::int64_t high) const {
    const std::int64_t a = std::max<std::int64_t>(low - lo_, 0);
    const std::int64_t b = std::min<std::int64_t>(high - lo_, std::int64_t{divisor_} - 1);
    if (a > b) {
      return Window{};
    }
    return Window{reciprocal_ * static_cast<std::uint64_t>(a),
                  reciprocal_ * static_cast<std::uint64_t>(b + 1)};
  }
  constexpr std::uint64_t fraction(std::uint32_t draw) const {
    return (reciprocal_ * draw) & 0xFFFFFFFFu;
  }
  constexpr std::int32_t placeFraction(std::uint64_t fraction) const {
    return lo_ + static_cast<std::int32_t>((fraction * divisor_) >> 32);
  }

  constexpr std::int32_t lo() const { return lo_; }
  constexpr std::int32_t hi() const { return hi_; }
  // True when the range holds no value: drawing from it makes no draw.
  constexpr bool empty() const { return hi_ < lo_; }
  // lo + (draw mod span), for a draw from 0 to 32767.
  constexpr std::int32_t place(std::uint32_t draw) const { return placeFraction(fraction(draw)); }

 private:
  static constexpr std::int64_t kDraws = 32768;
  std::int32_t lo_;
  std::int32_t hi_;
  std::uint32_t divisor_;
  std::uint64_t reciprocal_;
};

// What the moves and the stage draw from: a whole number in a closed range
// and a fraction. The run draws from a RandomSource; tests may script draws.
template <class R>
concept RandomDraws = requires(R random, std::int32_t lo, std::int32_t hi, std::uint32_t count,
                               const DrawRange& range) {
  { random.randomInRange(lo, hi) } -> std::same_as<std::int32_t>;
  // The same draw as randomInRange(range.lo(), range.hi()).
  { random.randomInRange(range) } -> std::same_as<std::int32_t>;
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

  std::int32_t randomInRange(const DrawRange& range) {
    if (range.empty()) {
      return 0;
    }
    return range.place(static_cast<std::uint32_t>(nextRandom()));
  }

  // Draws from `range`, as randomInRange(range) does, until a value lies in
  // `low` to `high`, at most `most` draws: the number of the draw whose
  // value did (from 1), with the value in `value` and the state just after
  // it; or 0 when none did, the state after all `most`. Each draw is tested
  // by its fraction against two thresholds found once.
  int drawUntilIn(const DrawRange& range, std::int64_t low, std::int64_t high, int most,
                  std::int32_t& value) {
    if (range.empty()) {  // every value is 0, and no draw is made
      if (most > 0 && low <= 0 && 0 <= high) {
        value = 0;
        return 1;
      }
      return 0;
    }
    const DrawRange::Window window = range.window(low, high);
    const std::uint64_t width = window.first < window.end ? window.end - window.first : 0;
    std::uint32_t state = state_;
    for (int k = 1; k <= most; ++k) {
      state = state * kMultiplier + kIncrement;
      const std::uint64_t fraction =
          range.fraction(static_cast<std::uint32_t>(state >> 16) & kDrawMask);
      if (fraction - window.first < width) {
        state_ = state;
        value = range.placeFraction(fraction);
        return k;
      }
    }
    state_ = state;
    return 0;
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
