// Every way the kit writes a number, each against spellings worked out by
// hand: the exact ones must read back, the short ones must round as C's
// printf does, and no "-0" may show.
#include "design/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace orvalen {
namespace {

// Negated it gives the "-inf" row for lengths, and as it stands the "inf" row for temperatures.
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the table. The call is stored rather than its result, so formatters with different
// parameter lists fit one type and none runs before the loop reaches its row.
struct Case {
  // Rows of one rule share this label, so a failure message names the rule, and the two texts
  // printed with it tell which row it was.
  const char* rule;
  std::function<std::string()> format;
  // Compared by content, because the other side of the check is a std::string; two plain char
  // pointers would be compared by address.
  const char* expected;
};

TEST(NumberFormat, EachRuleSpellsAsWorkedOut) {
  // Edge rows sit beside plain ones. Rounding -0.001 or -0.2 must drop the sign along with the
  // digits, and a percentage of a zero total is written as zero. Durations carry into larger units
  // with padded remainders: 3725 is 3600 + 2 * 60 + 5, hence 1:02:05. The smallest int64 has no
  // positive counterpart in its type, so that row rules out simply negating the milliseconds
  // before splitting them.
  const std::vector<Case> cases = {
      {"exact", [] { return exactNumber(0.1); }, "0.1"},
      {"exact", [] { return exactNumber(65536); }, "65536"},
      {"exact", [] { return exactNumber(1e300); }, "1e+300"},
      {"exact", [] { return exactNumber(-2.5); }, "-2.5"},
      {"seventeen", [] { return seventeenDigits(0.1); }, "0.10000000000000001"},
      {"seventeen", [] { return seventeenDigits(52428.8); }, "52428.800000000003"},
      {"fixed", [] { return fixedDecimals(2.0 / 3, 3); }, "0.667"},
      {"fixed", [] { return fixedDecimals(0.125, 2); }, "0.12"},  // ties to even in binary
      {"trimmed", [] { return trimmedDecimals(12.50, 2); }, "12.5"},
      {"trimmed", [] { return trimmedDecimals(3.0, 2); }, "3"},
      {"trimmed", [] { return trimmedDecimals(-0.001, 2); }, "0"},
      {"trimmed", [] { return trimmedDecimals(1234.5678, 2); }, "1234.57"},
      {"significant", [] { return significantDigits(52428.8, 4); }, "5.243e+04"},
      {"significant", [] { return significantDigits(1.25, 6); }, "1.25"},
      {"shortest", [] { return shortestDigits(200); }, "200"},
      {"shortest", [] { return shortestDigits(1.05); }, "1.05"},
      {"shortest", [] { return shortestDigits(1e20); }, "1e+20"},
      {"shortest", [] { return shortestDigits(0.1 + 0.2); }, "0.30000000000000004"},
      {"grouped", [] { return groupedNumber(4457256); }, "4,457,256"},
      {"grouped", [] { return groupedNumber(-1234.5, 1); }, "-1,234.5"},
      {"grouped", [] { return groupedNumber(999); }, "999"},
      {"grouped", [] { return groupedNumber(-0.2); }, "0"},
      {"percent", [] { return percentText(1, 8); }, "12.5 %"},
      {"percent", [] { return percentText(3, 0); }, "0.0 %"},
      {"length", [] { return lengthText(36); }, "36"},
      {"length", [] { return lengthText(49.5); }, "49.5"},
      {"length", [] { return lengthText(1.0 / 3); }, "0.333333"},
      {"length", [] { return lengthText(1e17); }, "100000000000000000"},
      {"length", [] { return lengthText(-kInf); }, "-inf"},
      {"length", [] { return lengthText(std::nan("")); }, "nan"},
      {"temperature", [] { return temperatureText(65536); }, "65,536"},
      {"temperature", [] { return temperatureText(1.5625); }, "1.56"},
      {"temperature", [] { return temperatureText(0); }, "0"},
      {"temperature", [] { return temperatureText(1e300); }, "1.0e300"},
      {"temperature", [] { return temperatureText(0.003); }, "3.0e-3"},
      {"temperature", [] { return temperatureText(2.5e7); }, "2.5e7"},
      {"temperature", [] { return temperatureText(kInf); }, "inf"},
      {"brief temperature", [] { return briefTemperature(52428.8, 4); }, "5.243e+04"},
      {"brief temperature", [] { return briefTemperature(52428.8, 6); }, "52428.8"},
      {"clock", [] { return clockDuration(59); }, "0:59"},
      {"clock", [] { return clockDuration(3725); }, "1:02:05"},
      {"clock", [] { return clockDuration(-4); }, "0:00"},
      {"words", [] { return durationInWords(41.6); }, "42 s"},
      {"words", [] { return durationInWords(187); }, "3 min 07 s"},
      {"words", [] { return durationInWords(7500); }, "2 h 05 min"},
      {"milliseconds", [] { return millisecondsAsSeconds(12034); }, "12.034"},
      {"milliseconds", [] { return millisecondsAsSeconds(-500); }, "-0.500"},
      {"milliseconds",
       [] { return millisecondsAsSeconds(std::numeric_limits<std::int64_t>::min()); },
       "-9223372036854775.808"},
      {"hex", [] { return hexDigits(0xcbf29ce484222325ull); }, "cbf29ce484222325"},
      {"hex", [] { return hexDigits(255); }, "00000000000000ff"},
  };
  for (const Case& c : cases) {
    // A mismatch doesn't end the loop, so one run reports every row that differs.
    EXPECT_EQ(c.format(), c.expected) << c.rule;
  }
}

// The exact spellings are what files that are read back hold.
TEST(NumberFormat, ExactSpellingsReadBack) {
  // The last two values are the smallest positive subnormal and the lowest finite double, the ends
  // of the range; 1.0 / 3 has no finite binary or decimal expansion.
  for (const double value : {0.1, 1.0 / 3, 6.02214076e23, 5e-324, -1.7976931348623157e308}) {
    // Equality is exact on purpose: a spelling that reads back as the neighbouring double must
    // fail. The temporary string outlives the strtod call, so its pointer stays valid there.
    EXPECT_EQ(std::strtod(exactNumber(value).c_str(), nullptr), value);
    // Seventeen significant digits are enough to tell any two doubles apart.
    EXPECT_EQ(std::strtod(seventeenDigits(value).c_str(), nullptr), value);
    EXPECT_EQ(std::strtod(shortestDigits(value).c_str(), nullptr), value);
  }
}

}  // namespace
}  // namespace orvalen
