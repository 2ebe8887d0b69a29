// The numbers of the kit's inputs and options: whole numbers and real
// numbers as the readers take them, each spelling tried at the edges of
// what it allows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "design/text_input.h"

namespace orvalen {
namespace {

// The ends of the 64-bit range serve as bounds below, so that a number one past either end has to
// be refused by the overflow check and cannot wrap round into the range.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(KitNumbers, WholeNumbersInTheirRange) {
  struct Case {
    const char* text;
    std::int64_t low, high;
    std::optional<std::int64_t> value;
  };
  // Both bounds belong to the range: with 4 to 10, "4" is taken and "3" is not. The value decides
  // and not the count of digits, so 29 characters that are zeros up to a final 9 give 9, while
  // 9223372036854775808, one above kMax, gives nothing.
  const Case cases[] = {
      {"0", 0, 10, 0},
      {"10", 0, 10, 10},
      {"11", 0, 10, std::nullopt},
      {"4", 4, 10, 4},
      {"3", 4, 10, std::nullopt},
      {"007", 0, 10, 7},
      {"-1", 0, 10, std::nullopt},  // a minus sign only where the range has room for one
      {"-0", 0, 10, std::nullopt},
      {"-0", -5, 5, 0},
      {"-5", -5, 5, -5},
      {"-6", -5, 5, std::nullopt},
      {"5", -5, 5, 5},
      {"6", -5, 5, std::nullopt},
      {"+1", 0, 10, std::nullopt},
      {"", 0, 10, std::nullopt},
      {"-", -5, 5, std::nullopt},
      {" 1", 0, 10, std::nullopt},
      {"1 ", 0, 10, std::nullopt},
      {"1.0", 0, 10, std::nullopt},
      {"1e1", 0, 100, std::nullopt},
      {"0x1", 0, 100, std::nullopt},
      {"--1", -5, 5, std::nullopt},
      {"1-", -5, 5, std::nullopt},
      {"9223372036854775807", kMin, kMax, kMax},
      {"9223372036854775808", kMin, kMax, std::nullopt},
      {"-9223372036854775808", kMin, kMax, kMin},
      {"-9223372036854775809", kMin, kMax, std::nullopt},
      {"99999999999999999999", 0, kMax, std::nullopt},
      {"00000000000000000000000000009", 0, 10, 9},
      {"2147483647", 0, 2147483647, 2147483647},
      {"2147483648", 0, 2147483647, std::nullopt},
      {"4294967295", 0, 4294967295, 4294967295},
      {"4294967296", 0, 4294967295, std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing the optionals whole covers both outcomes: a refusal equals only std::nullopt, so a
    // wrongly returned 0 cannot pass for one.
    EXPECT_EQ(parseWholeNumber(c.text, c.low, c.high), c.value)
        << "'" << c.text << "' in " << c.low << " to " << c.high;
  }
}

TEST(KitNumbers, RealNumbersAsTheyAreWritten) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // A digit is needed on at least one side of the point, so ".5" and "5." are numbers and "." is
  // not. An "e" needs a whole exponent after it. The whole text must be used up, which refuses
  // "1e5x" and "1 ", and words such as "inf" and "nan" are no numbers here.
  const Case cases[] = {
      {"0", 0.0},
      {"1.5", 1.5},
      {".5", 0.5},
      {"5.", 5.0},
      {"+2", 2.0},
      {"-.25", -0.25},
      {"1e3", 1000.0},
      {"1E-3", 0.001},
      {"1e+3", 1000.0},
      {"2.5e-1", 0.25},
      {".5e1", 5.0},
      {"5.e1", 50.0},
      {"007.50", 7.5},
      {"0.1", 0.1},
      {"123456789012345678", 123456789012345678.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+.", std::nullopt},
      {"e5", std::nullopt},
      {".e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e-", std::nullopt},
      {"1e1.5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"inf", std::nullopt},
      {"-infinity", std::nullopt},
      {"nan", std::nullopt},
      {"1e5x", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1_000", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // The comparison is exact, with no tolerance: "0.1" must give the very double that the literal
    // 0.1 stands for.
    EXPECT_EQ(parseRealNumber(c.text), c.value) << "'" << c.text << "'";
  }
  // A minus sign of nothing keeps its sign.
  const auto negativeZero = parseRealNumber("-0.0");
  // An ASSERT leaves the test here on an empty result, before the dereferences below.
  ASSERT_TRUE(negativeZero);
  EXPECT_EQ(*negativeZero, 0.0);
  // The sign needs its own check, since -0.0 == 0.0 holds and the line above would pass for either
  // zero.
  EXPECT_TRUE(std::signbit(*negativeZero));
}

}  // namespace
}  // namespace orvalen
