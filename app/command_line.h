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

// What the program writes for a run's result: the final report on `out`, or
// the message of an unusable file or of a failure on `err`. Answers the exit
// status the run calls for.
int writeRunResult(const RunResult& result, std::string_view path, std::ostream& out,
                   std::ostream& err);

// The whole program on `arguments` (those after the command name); returns
// the exit status. `options` and `finished` let a caller watch the run.
int runCommandLine(std::span<const std::string_view> arguments, const Clocks& clocks,
                   std::ostream& out, std::ostream& err, const RunOptions& options = {},
                   const RunFinished& finished = {});

}  // namespace orvalen
