#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "anneal/cooling_schedule.h"

namespace orvalen {

struct CommandLine {
  std::string path;
  ScheduleParameters parameters;
};

// The netlist file name and up to three numbers, positional: T0, M, Beta.
// Nothing when there are no arguments or more than four.
std::optional<CommandLine> parseCommandLine(std::span<const std::string_view> arguments);

// A wall-clock reading: calendar seconds and the milliseconds within that second.
struct WallClockReading {
  std::int64_t seconds = 0;
  std::int32_t milliseconds = 0;
};

// The running-time line for two readings.
std::string runningTimeLine(WallClockReading start, WallClockReading end);

struct Clocks {
  std::function<WallClockReading()> wallClock;
  SeedSource calendarSeconds;
};

// The whole program on `arguments` (those after the command name); returns
// the exit status. An observer, when given, sees every temperature stage.
int runCommandLine(std::span<const std::string_view> arguments, const Clocks& clocks,
                   std::ostream& out, std::ostream& err, const StageObserver* observer = nullptr);

}  // namespace orvalen
