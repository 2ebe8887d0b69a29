#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "anneal/random_source.h"

namespace orvalen::testing {

// Draws given in advance, each recorded with the range it was asked for, so a
// test can set up exactly the choices a move makes and check which draws it
// made, in which order. Past the end of the script it draws from a seeded
// RandomSource.
class ScriptedRandom {
 public:
  struct Draw {
    std::int32_t lo;
    std::int32_t hi;
    friend bool operator==(const Draw&, const Draw&) = default;
  };

  explicit ScriptedRandom(std::vector<std::int32_t> script, std::uint32_t seed = 1)
      : script_(std::move(script)) {
    rest_.seedRandom(seed);
  }

  std::int32_t randomInRange(std::int32_t lo, std::int32_t hi) {
    if (hi < lo) {
      return 0;  // no draw, as the generator's own
    }
    draws_.push_back(Draw{lo, hi});
    if (next_ >= script_.size()) {
      return rest_.randomInRange(lo, hi);
    }
    const std::int32_t value = script_[next_++];
    if (value < lo || value > hi) {
      ADD_FAILURE() << "scripted draw " << next_ << " is " << value << ", outside " << lo << ".."
                    << hi;
      return lo;
    }
    return value;
  }
  std::int32_t randomInRange(const DrawRange& range) {
    return randomInRange(range.lo(), range.hi());
  }
  double randomFraction() { return randomInRange(0, 999) * 0.001; }
  // Each discarded draw is recorded and takes its value from the script.
  void discardInRange(std::int32_t lo, std::int32_t hi, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      randomInRange(lo, hi);
    }
  }

  const std::vector<Draw>& draws() const { return draws_; }
  bool scriptUsedUp() const { return next_ == script_.size(); }

 private:
  std::vector<std::int32_t> script_;
  std::size_t next_ = 0;
  RandomSource rest_;
  std::vector<Draw> draws_;
};
static_assert(RandomDraws<ScriptedRandom>);

// `count` draws from lo to hi.
inline std::vector<ScriptedRandom::Draw> repeated(std::int32_t lo, std::int32_t hi, int count) {
  return std::vector<ScriptedRandom::Draw>(static_cast<std::size_t>(count),
                                           ScriptedRandom::Draw{lo, hi});
}

}  // namespace orvalen::testing
