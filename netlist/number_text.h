#pragma once

#include <cstdint>
#include <string_view>

namespace orvalen {

// White space as the number readers skip it: blank, tab, line feed, vertical
// tab, form feed and carriage return.
bool isNumberSpace(char c);

// Leading white space, one optional sign, then decimal digits up to the first
// other character; 0 when no digit comes. Values beyond the int32 range
// saturate at its ends.
std::int32_t parseDecimalInteger(std::string_view text);

// Leading white space, then the longest prefix that forms a decimal number
// (sign, digits with an optional point and fraction, optional exponent); 0.0
// when there is none. Words such as "inf" or "nan" and hexadecimal forms are
// no decimal number. Beyond the double range the value is infinite.
double parseDecimalReal(std::string_view text);

}  // namespace orvalen
