#pragma once

#include <cstdint>
#include <string_view>

namespace orvalen {

// White space as the number readers skip it: blank, tab, line feed, vertical
// tab, form feed and carriage return.
bool isNumberSpace(char c);

namespace detail {
std::int32_t parseDecimalIntegerInFull(std::string_view text);
}

// Leading white space, one optional sign, then decimal digits up to the first
// other character; 0 when no digit comes. Values beyond the int32 range
// saturate at its ends.
inline std::int32_t parseDecimalInteger(std::string_view text) {
  // Inline for the numbers most files hold, a few plain digits: up to nine
  // of them fit in an int32 as they stand, with no sign, space or saturation
  // to look after.
  std::int32_t plain = 0;
  std::size_t digits = 0;
  while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
    plain = plain * 10 + (text[digits] - '0');
    ++digits;
  }
  if (digits > 0 && (digits == text.size() || text[digits] < '0' || text[digits] > '9')) {
    return plain;
  }
  return detail::parseDecimalIntegerInFull(text);
}

// Leading white space, then the longest prefix that forms a decimal number
// (sign, digits with an optional point and fraction, optional exponent); 0.0
// when there is none. Words such as "inf" or "nan" and hexadecimal forms are
// no decimal number. Beyond the double range the value is infinite.
double parseDecimalReal(std::string_view text);

}  // namespace orvalen
