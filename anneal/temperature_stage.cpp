#include "anneal/temperature_stage.h"

#include <cmath>
#include <limits>

namespace orvalen {
namespace {

// Rounds to the 53-bit significand of a double but keeps the exponent.
long double roundSignificand(long double x) {
  // Within the normal range of a double, converting to one rounds the same
  // 53 bits to nearest, without the two calls.
  const long double magnitude = std::fabs(x);
  if (magnitude >= std::numeric_limits<double>::min() &&
      magnitude <= std::numeric_limits<double>::max()) {
    return static_cast<double>(x);
  }
  if (!std::isfinite(x) || x == 0.0L) {
    return x;
  }
  int exponent = 0;
  const long double significand = std::frexp(x, &exponent);
  return std::ldexp(static_cast<long double>(static_cast<double>(significand)), exponent);
}

}  // namespace

long double acceptanceBound(std::int64_t increase, double temperature) {
  const double numerator = static_cast<double>(-increase);
  // Within the double range a double division is the rounded quotient already.
  const double quotient = numerator / temperature;
  const long double exponent =
      std::isnormal(quotient) || quotient == 0.0
          ? static_cast<long double>(quotient)
          : roundSignificand(static_cast<long double>(numerator) / temperature);
  return roundSignificand(std::exp(exponent));
}

}  // namespace orvalen
