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
  EXPECT_EQ(random.randomInRange(0, 999), 467);
  EXPECT_EQ(random.randomInRange(0, 999), 334);

  RandomSource fraction;
  fraction.seedRandom(1);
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
    const std::int64_t span = static_cast<std::int64_t>(range.hi) - range.lo + 1;
    for (int i = 0; i < 100000; ++i) {
      const std::int64_t expected = range.lo + twin.nextRandom() % span;
      ASSERT_EQ(random.randomInRange(range.lo, range.hi), expected)
          << "range " << range.lo << " to " << range.hi << ", draw " << i;
    }
  }
}

TEST(DrawRange, EveryDrawOfEverySpanIsThePlainRemainder) {
  // The reciprocal is exact only if it is exact for every pair: all 32768
  // draws against every span up to a little past the draw width, in steps
  // small enough to cover each power of two and its neighbours.
  std::vector<std::int64_t> spans;
  for (std::int64_t span = 1; span <= 600; ++span) {
    spans.push_back(span);
  }
  for (std::int64_t span = 601; span <= 32770; span += 37) {
    spans.push_back(span);
  }
  for (std::int64_t power = 1024; power <= 32768; power *= 2) {
    for (std::int64_t near = power - 3; near <= power + 3; ++near) {
      spans.push_back(near);
    }
  }
  for (const std::int64_t span : spans) {
    const auto lo = static_cast<std::int32_t>(-span / 3);
    const DrawRange range(lo, static_cast<std::int32_t>(lo + span - 1));
    for (std::int64_t draw = 0; draw <= RandomSource::kDrawMask; ++draw) {
      const std::int64_t expected = lo + (span > RandomSource::kDrawMask ? draw : draw % span);
      ASSERT_EQ(range.place(static_cast<std::uint32_t>(draw)), expected)
          << "span " << span << ", draw " << draw;
    }
  }
}

TEST(DrawRange, DrawsTheSameAsTheRangeGivenEachTime) {
  // Prepared and unprepared draws take turns on one source, so a step that
  // one of them made and the other did not would shift every later value.
  struct Range {
    std::int32_t lo, hi;
  };
  const Range ranges[] = {{1, 300},
                          {-40, 40},
                          {1, 32767},
                          {1, 32768},
                          {1, 300000},
                          {0, 0},
                          {5, 4},
                          {-2147483647 - 1, 2147483647},
                          {2147483000, 2147483647},
                          {-3, -1},
                          {0, 1},
                          {1, 10}};
  RandomSource prepared;
  RandomSource plain;
  prepared.seedRandom(97);
  plain.seedRandom(97);
  for (int round = 0; round < 2000; ++round) {
    for (const Range r : ranges) {
      ASSERT_EQ(prepared.randomInRange(DrawRange(r.lo, r.hi)), plain.randomInRange(r.lo, r.hi))
          << "range " << r.lo << " to " << r.hi << ", round " << round;
    }
  }
  EXPECT_EQ(prepared.state(), plain.state());
}

TEST(RandomSource, EmptyRangeDrawsNothingAndSingleRangeDrawsOnce) {
  RandomSource random;
  random.seedRandom(7);
  const std::uint32_t before = random.state();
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
  EXPECT_EQ(random.state(), 3u);
}

}  // namespace
}  // namespace orvalen
