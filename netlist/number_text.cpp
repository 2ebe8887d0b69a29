/*
 * Turns the number at the front of a text into an int32 or a double and reports no error: text
 * without a number gives zero, and a number too large gives the end of the int32 range or an
 * infinity. Both readers skip white space and take one sign, then walk by index and test the bound
 * before each character, since a string_view need not end in a null.
 */
#include "netlist/number_text.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace orvalen {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t skipSpace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isNumberSpace(text[i])) {
    ++i;
  }
  return i;
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

bool isNumberSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace detail {

std::int32_t parseDecimalIntegerInFull(std::string_view text) {
  std::size_t i = skipSpace(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate as a negative number: its range holds the lowest int32.
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    value = value * 10 - (text[i] - '0');
    // One below the lowest int32 marks the overflow. A further digit takes it to about -21
    // billion, which is clamped here again, so the int64 cannot overflow however many digits
    // follow.
    if (value < kLowest) {
      value = kLowest - 1;  // saturated; further digits cannot bring it back
    }
  }
  if (negative) {
    return static_cast<std::int32_t>(value < kLowest ? kLowest : value);
  }
  const std::int64_t positive = -value;
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(positive > kHighest ? kHighest : positive);
}

}  // namespace detail

double parseDecimalReal(std::string_view text) {
  const std::size_t start = skipSpace(text);
  std::size_t i = start;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t integerEnd = skipDigits(text, i);
  std::size_t end = integerEnd;
  bool anyDigit = integerEnd > i;
  if (end < text.size() && text[end] == '.') {
    const std::size_t fractionEnd = skipDigits(text, end + 1);
    // Digits on either side of the point are enough: "5." and ".5" are numbers, "." is not.
    anyDigit = anyDigit || fractionEnd > end + 1;
    end = fractionEnd;
  }
  if (!anyDigit) {
    return 0.0;
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
      ++e;
    }
    const std::size_t exponentEnd = skipDigits(text, e);
    // An exponent without digits stays out of the prefix: "2e+" is read as 2.
    if (exponentEnd > e) {
      end = exponentEnd;
    }
  }
  // The prefix is now a plain decimal number, which strtod converts with
  // correct rounding, to infinity beyond the double range.
  const std::string number(text.substr(start, end - start));
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace orvalen
