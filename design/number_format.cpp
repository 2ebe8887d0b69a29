/*
 * Turns doubles, durations and integers into text, mostly through C's printf formats into stack
 * buffers that are then copied into the returned string. The fixed-decimal writer feeds the
 * trimmed, grouped and percent forms, which edit or extend its text rather than work out digits
 * again. The functions share no state, so they can be called in any order.
 */
#include "design/number_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orvalen {
namespace {

// Wide enough for "%.*f" of the largest double (309 digits before the
// point) with the decimals the kit asks for.
constexpr std::size_t kFixedText = 400;

// Text without a point is left alone, so "100" keeps its zeros; "12.500" becomes "12.5", and
// "3.000" becomes "3." and then "3".
void dropTrailingZeros(std::string& shown) {
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
      shown.pop_back();
    }
  }
}

}  // namespace

std::string exactNumber(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating null, so the end of the text comes from written.ptr.
  return std::string(text, written.ptr);
}

std::string seventeenDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string fixedDecimals(double value, int decimals) {
  char text[kFixedText];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string trimmedDecimals(double value, int decimals) {
  std::string shown = fixedDecimals(value, decimals);
  dropTrailingZeros(shown);
  // -0.001 at two decimals prints "-0.00", which trims to "-0"; the sign is dropped here.
  return shown == "-0" ? "0" : shown;
}

std::string significantDigits(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string shortestDigits(double value) {
  char text[64];
  if (std::fabs(value) < 1e15 && value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Tries one digit, then two, and so on; 17 digits bring back every finite double. NaN equals
  // nothing, so its loop runs to the end and text keeps the last spelling.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
  return text;
}

std::string groupedNumber(double value, int decimals) {
  std::string digits = fixedDecimals(value, decimals);
  if (digits.front() == '-' && digits.find_first_of("123456789") == std::string::npos) {
    digits.erase(0, 1);  // no "-0"
  }
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  const std::size_t point = std::min(digits.find('.'), digits.size());
  // Works from the point leftwards, so an insert leaves the positions still to come unchanged:
  // 1234567 becomes "1234,567" at 7, then "1,234,567" at 4. `first` keeps a comma from following
  // the sign, as in "-123".
  for (std::size_t at = point; at > first + 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

std::string percentText(double part, double whole) {
  return fixedDecimals(whole > 0 ? 100.0 * part / whole : 0.0, 1) + " %";
}

std::string lengthText(double value) {
  if (std::isnan(value)) {
    return "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  std::array<char, kFixedText> text{};
  const auto written =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
  std::string shown(text.data(), written.ptr);
  dropTrailingZeros(shown);
  return shown == "-0" ? "0" : shown;
}

std::string temperatureText(double value) {
  const double size = std::fabs(value);
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  }
  if (size >= 1000 && size < 1e7) {
    return groupedNumber(value);
  }
  if (size == 0 || (size >= 0.01 && size < 1000)) {
    return trimmedDecimals(value, 2);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", value);
  std::string shown = text;
  const std::size_t e = shown.find('e');
  std::string exponent = shown.substr(e + 1);
  const bool negative = exponent.front() == '-';
  // Strips printf's sign and padding: "+05" leaves "5", and "-03" leaves "3" with its minus put
  // back below.
  exponent.erase(0, exponent.find_first_not_of("+-0"));
  return shown.substr(0, e + 1)
      .append(negative ? "-" : "")
      .append(exponent.empty() ? "0" : exponent);
}

std::string briefTemperature(double value, int digits) {
  return significantDigits(value, digits);
}

std::string clockDuration(std::int64_t seconds) {
  char text[48];
  const long long s = seconds < 0 ? 0 : seconds;
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  }
  return text;
}

std::string durationInWords(double seconds) {
  // Rounded before a unit is chosen, so 59.6 reads "1 min 00 s" rather than "60 s".
  const long long whole = std::llround(seconds);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
}

std::string millisecondsAsSeconds(std::int64_t milliseconds) {
  // Negated as unsigned because the lowest int64 has no positive counterpart. The sign is printed
  // apart, since -500 / 1000 is 0 and would lose it.
  const std::uint64_t magnitude = milliseconds < 0 ? 0 - static_cast<std::uint64_t>(milliseconds)
                                                   : static_cast<std::uint64_t>(milliseconds);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%03u", milliseconds < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000),
                static_cast<unsigned>(magnitude % 1000));
  return text;
}

std::string hexDigits(std::uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return hex;
}

}  // namespace orvalen
