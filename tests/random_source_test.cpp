/*
 * Pins the exact number sequence of RandomSource and how ranges, fractions and skipped draws are
 * derived from it. Raw draws for fixed seeds are compared with literal values, and the range tests
 * then build on those draws, either by hand-worked remainders or by a twin source with the same
 * seed. Where the number of draws consumed matters, the tests compare state() instead of returned
 * values. Each test seeds its own sources, so the results repeat from run to run and don't depend
 * on test order.
 */
#include "anneal/random_source.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orvalen {
namespace {

std::vector<std::int32_t> firstDraws(RandomSource& random, int count) {
  std::vector<std::int32_t> draws;
  for (int i = 0; i < count; ++i) {
    draws.push_back(random.nextRandom());
  }
  return draws;
}

TEST(RandomSource, KnownSequences) {
  RandomSource unseeded;
  // An unseeded source must give the same draws as one seeded with 1.
  EXPECT_EQ(firstDraws(unseeded, 5), (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169}));
  RandomSource one;
  one.seedRandom(1);
  EXPECT_EQ(firstDraws(one, 5), (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169}));
  RandomSource zero;
  zero.seedRandom(0);
  EXPECT_EQ(firstDraws(zero, 5), (std::vector<std::int32_t>{38, 7719, 21238, 2437, 8855}));
}

TEST(RandomSource, RangeIsAPlainRemainder) {
  RandomSource random;
  random.seedRandom(1);
  EXPECT_EQ(random.randomInRange(0, 999), 41);
  // The second draw after seed 1 is 18467, and 18467 % 1000 = 467.
  EXPECT_EQ(random.randomInRange(0, 999), 467);
  EXPECT_EQ(random.randomInRange(0, 999), 334);

  RandomSource fraction;
  fraction.seedRandom(1);
  // Compared exactly, with no tolerance: the first draw, 41, scaled by 0.001.
  EXPECT_EQ(fraction.randomFraction(), 41 * 0.001);
}

TEST(RandomSource, RangesAroundTheDrawWidthAreThePlainRemainder) {
  // Ranges just narrower than, as wide as and wider than the 32768 values a
  // draw takes, checked against the remainder of a twin source's raw draws.
  struct Range {
    std::int32_t lo, hi;
  };
  for (const Range range : {Range{0, 32765}, Range{0, 32766}, Range{1, 32768}, Range{-16384, 16384},
                            Range{-7, 2}, Range{-1000000, -999990}}) {
    RandomSource random;
    RandomSource twin;
    random.seedRandom(11);
    twin.seedRandom(11);
    // Widened before subtracting, so the span is computed in 64 bits.
    const std::int64_t span = static_cast<std::int64_t>(range.hi) - range.lo + 1;
    for (int i = 0; i < 100000; ++i) {
      // The low end is added after the remainder: for -7 to 2 the span is 10, so a draw of 41
      // gives -7 + 1 = -6.
      const std::int64_t expected = range.lo + twin.nextRandom() % span;
      ASSERT_EQ(random.randomInRange(range.lo, range.hi), expected)
          << "range " << range.lo << " to " << range.hi << ", draw " << i;
    }
  }
}

TEST(RandomSource, EmptyRangeDrawsNothingAndSingleRangeDrawsOnce) {
  RandomSource random;
  random.seedRandom(7);
  const std::uint32_t before = random.state();
  // An empty range answers 0, although 0 need not lie between the bounds.
  EXPECT_EQ(random.randomInRange(5, 4), 0);
  EXPECT_EQ(random.state(), before);
  EXPECT_EQ(random.randomInRange(5, 5), 5);
  EXPECT_NE(random.state(), before);
}

TEST(RandomSource, WideRangesYieldOnlyTheirLowest32768Values) {
  RandomSource random;
  random.seedRandom(3);
  std::int32_t highest = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t value = random.randomInRange(1, 2147483647);
    ASSERT_GE(value, 1);
    highest = std::max(highest, value);
  }
  // Draws end at 32767, so the remainder by so wide a span leaves them unchanged and the top value
  // is 1 + 32767.
  EXPECT_EQ(highest, 32768);
  // The widest symmetric range does not overflow its span.
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t offset = random.randomInRange(-2147483647, 2147483647);
    ASSERT_LE(offset, -2147483647 + 32767);
  }
}

TEST(RandomSource, DrawsStayInTheirRanges) {
  RandomSource random;
  random.seedRandom(11);
  std::map<std::int32_t, int> seen;
  for (int i = 0; i < 10000; ++i) {
    seen[random.randomInRange(-3, 3)]++;
    const double f = random.randomFraction();
    ASSERT_GE(f, 0.0);
    ASSERT_LE(f, 0.999);
  }
  // Seven distinct keys running from -3 to 3 mean that every value of the range came up and none
  // outside it.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen.begin()->first, -3);
  EXPECT_EQ(seen.rbegin()->first, 3);
}

// Discarded draws move the state exactly as the draws themselves would.
TEST(RandomSource, DiscardedDrawsAdvanceAsDrawsDo) {
  for (const std::uint32_t count : {0u, 1u, 2u, 3u, 102u, 1000u, 65537u, 1u << 20}) {
    RandomSource drawn, discarded;
    drawn.seedRandom(12345);
    discarded.seedRandom(12345);
    for (std::uint32_t i = 0; i < count; ++i) {
      drawn.randomInRange(-7, 7);
    }
    discarded.discardInRange(-7, 7, count);
    EXPECT_EQ(discarded.state(), drawn.state()) << count << " draws";
  }
  // A range with no value makes no draw, so none is discarded.
  RandomSource random;
  random.seedRandom(3);
  random.discardInRange(5, 4, 1000);
  // The seed itself is the state until the first draw.
  EXPECT_EQ(random.state(), 3u);
}

}  // namespace
}  // namespace orvalen
