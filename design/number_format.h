#pragma once

#include <cstdint>
#include <string>

// How the kit writes numbers, each rule once. Files that are read back take
// exact spellings; what people read takes a few digits.
namespace orvalen {

// The shortest text that reads back to the same double ("0.1", "1e+300").
std::string exactNumber(double value);
// Seventeen significant digits, as C's "%.17g" writes them.
std::string seventeenDigits(double value);
// Exactly `decimals` decimals, as C's "%.*f" writes them.
std::string fixedDecimals(double value, int decimals);
// At most `decimals` decimals: trailing zeros and a bare point dropped, and
// "-0" written as "0".
std::string trimmedDecimals(double value, int decimals);
// `digits` significant digits, as C's "%.*g" writes them.
std::string significantDigits(double value, int digits);
// A whole number below 1e15 in full, else the fewest significant digits
// (up to 17) that read back to the same double.
std::string shortestDigits(double value);
// `decimals` decimals with the thousands grouped by commas ("12,345.6"),
// never "-0".
std::string groupedNumber(double value, int decimals = 0);
// A part of a whole to one decimal, "12.5 %" (0.0 % of nothing).
std::string percentText(double part, double whole);
// A length: every digit of a whole number, at most six decimals otherwise,
// no trailing zeros ("36", "49.5", "0.333333"); "inf", "-inf" or "nan" for
// what is no number.
std::string lengthText(double value);

// A temperature on a scale or beside a stage: grouped from 1,000 to ten
// million, at most two decimals from 0.01 to 1,000, else one decimal and a
// power of ten ("1.2e5", "3.0e-3").
std::string temperatureText(double value);
// A temperature where room is short (a frame's caption, a progress line):
// `digits` significant digits.
std::string briefTemperature(double value, int digits);

// A time left on a clock's face: "m:ss", or "h:mm:ss" from an hour.
std::string clockDuration(std::int64_t seconds);
// A time left in words, rounded to the second: "42 s", "3 min 07 s",
// "2 h 05 min".
std::string durationInWords(double seconds);
// Milliseconds as seconds with three decimals ("12.034", "-0.500").
std::string millisecondsAsSeconds(std::int64_t milliseconds);
// Sixteen hexadecimal digits.
std::string hexDigits(std::uint64_t value);

}  // namespace orvalen
