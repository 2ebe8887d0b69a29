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

// A window of values tested by its fraction lands for exactly the draws that
// place() takes into the window, for every draw of spans of every kind.
TEST(DrawRange, AWindowHoldsExactlyTheDrawsPlacedInIt) {
  std::vector<std::int64_t> spans;
  for (std::int64_t span = 1; span <= 70; ++span) {
    spans.push_back(span);
  }
  for (const std::int64_t span :
       {97, 201, 1023, 1024, 1025, 4801, 16383, 16384, 16385, 32767, 32768, 32769, 40001, 70000}) {
    spans.push_back(span);
  }
  for (const std::int64_t span : spans) {
    const auto lo = static_cast<std::int32_t>(-span / 2);
    const auto hi = static_cast<std::int32_t>(lo + span - 1);
    const DrawRange range(lo, hi);
    const std::int64_t windows[][2] = {{lo, hi},          {lo, lo},          {hi, hi},
                                       {lo - 5, lo + 1},  {hi - 1, hi + 9},  {0, span / 3},
                                       {hi + 1, hi + 10}, {lo - 10, lo - 1}, {3, 2}};
    for (const auto& [low, high] : windows) {
      const DrawRange::Window window = range.window(low, high);
      const std::uint64_t width = window.first < window.end ? window.end - window.first : 0;
      for (std::uint32_t draw = 0; draw <= RandomSource::kDrawMask; ++draw) {
        const std::int32_t placed = range.place(draw);
        ASSERT_EQ(range.fraction(draw) - window.first < width, low <= placed && placed <= high)
            << "span " << span << ", window " << low << " to " << high << ", draw " << draw;
      }
    }
  }
}

// Drawing until a value lands makes the draws that drawing one value at a
// time and testing each would, and stops where it would.
TEST(RandomSource, DrawingUntilAValueLandsIsDrawingOneAtATime) {
  struct Search {
    std::int32_t lo, hi;
    std::int64_t low, high;
    int most;
  };
  const Search searches[] = {
      {-3, 3, 0, 2, 101},         {-300, 300, -4, 11, 101},  {-300, 300, -4, 11, 1},
      {-300, 300, 290, 400, 2},   {-1, 1, 1, 1, 101},        {-20000, 20000, -19990, -19900, 101},
      {-20000, 20000, 0, 5, 101}, {-300, 300, 5, 2, 101},    {-300, 300, 301, 900, 101},
      {5, 4, 0, 0, 101},          {5, 4, 1, 3, 101},         {0, 0, 0, 0, 3},
      {-7, 7, -7, 7, 0},          {-3000, 3000, 0, 199, 101}};
  for (const Search& search : searches) {
    for (std::uint32_t seed = 0; seed < 300; ++seed) {
      RandomSource plain, searched;
      plain.seedRandom(seed * 2654435761u);
      searched.seedRandom(seed * 2654435761u);
      int expected = 0;
      std::int32_t expectedValue = -1;
      for (int k = 1; k <= search.most; ++k) {
        const std::int32_t value = plain.randomInRange(search.lo, search.hi);
        if (search.low <= value && value <= search.high) {
          expected = k;
          expectedValue = value;
          break;
        }
      }
      std::int32_t value = -1;
      const int found = searched.drawUntilIn(DrawRange(search.lo, search.hi), search.low,
                                             search.high, search.most, value);
      ASSERT_EQ(found, expected) << search.lo << " to " << search.hi << ", seed " << seed;
      ASSERT_EQ(searched.state(), plain.state()) << search.lo << " to " << search.hi;
      if (expected != 0) {
        ASSERT_EQ(value, expectedValue);
      }
    }
  }
}

}  // namespace
}  // namespace orvalen
