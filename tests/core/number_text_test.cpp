/*
 * Checks parseDecimalInteger and parseDecimalReal on tables of short texts. Both read a number
 * from the front of the text and ignore what follows, and text that starts with no number gives 0.
 */
#include "netlist/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvalen {
namespace {

TEST(DecimalInteger, ReadsSignAndDigitsUpToTheFirstOtherCharacter) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  // Values past either end stop at that end, so 2147483648 gives kMax. The limit goes by value,
  // not length: 26 characters of mostly leading zeros still give 12.
  const Case cases[] = {
      {"12", 12},
      {"12x", 12},
      {"x12", 0},
      {"-7", -7},
      {"+7", 7},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {" \t\r\v\f42", 42},
      {"7.9", 7},
      {"1e3", 1},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999999999999", kMax},
      {"-99999999999999999999", kMin},
      {"00000000000000000000000012", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDecimalInteger(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(DecimalReal, ReadsTheLongestDecimalPrefix) {
  struct Case {
    const char* text;
    double value;
  };
  // An exponent without digits is left out, so "1e+" reads as 1, and "0x10" stops at the x.
  const Case cases[] = {
      {"65536.0", 65536.0}, {"12.5abc", 12.5}, {"2.5e3", 2500.0}, {"  1.3", 1.3}, {"letters", 0.0},
      {".5", 0.5},          {"5.", 5.0},       {"1e", 1.0},       {"1e+", 1.0},   {"-0.25", -0.25},
      {".", 0.0},           {"-", 0.0},        {"nan", 0.0},      {"inf", 0.0},   {"-inf", 0.0},
      {"0x10", 0.0},        {"1e-400", 0.0},   {"1.05", 1.05},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDecimalReal(c.text), c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(parseDecimalReal("1e999"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(parseDecimalReal("-1e999"), -std::numeric_limits<double>::infinity());
  // -0.0 compares equal to 0.0, so EXPECT_EQ would miss a lost sign.
  EXPECT_TRUE(std::signbit(parseDecimalReal("-0.0")));
}

}  // namespace
}  // namespace orvalen
