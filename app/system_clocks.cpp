/*
 * Supplies the real clocks behind Clocks: wall time for timing a run, whole seconds for its seed.
 */
#include "app/system_clocks.h"

#include <chrono>
#include <ctime>

namespace orvalen {
namespace {

WallClockReading readWallClock() {
  using std::chrono::duration_cast;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  // Both fields come from one reading, so they agree: 12345 ms gives 12 s and 345 ms.
  return WallClockReading{milliseconds / 1000, static_cast<std::int32_t>(milliseconds % 1000)};
}

std::uint32_t calendarSeconds() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

Clocks systemClocks() {
  return Clocks{readWallClock, calendarSeconds};
}

}  // namespace orvalen
