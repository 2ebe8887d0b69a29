#include "app/command_line.h"

#include "model/messages.h"
#include "netlist/number_text.h"

namespace orvalen {

std::optional<CommandLine> parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty() || arguments.size() > 4) {
    return std::nullopt;
  }
  CommandLine line;
  line.path = std::string(arguments[0]);
  if (arguments.size() >= 2) {
    line.parameters.T0 = parseDecimalReal(arguments[1]);
  }
  if (arguments.size() >= 3) {
    line.parameters.M = parseDecimalInteger(arguments[2]);
  }
  if (arguments.size() >= 4) {
    line.parameters.Beta = parseDecimalReal(arguments[3]);
  }
  return line;
}

std::string runningTimeLine(WallClockReading start, WallClockReading end) {
  std::int64_t seconds = end.seconds - start.seconds;
  std::int32_t milliseconds = end.milliseconds - start.milliseconds;
  if (milliseconds < 0) {
    milliseconds += 1000;
    seconds -= 1;
  }
  return messages::runningTime(static_cast<std::int32_t>(seconds), milliseconds);
}

int runCommandLine(std::span<const std::string_view> arguments, const Clocks& clocks,
                   std::ostream& out, std::ostream& err, const StageObserver* observer) {
  constexpr int kFailure = -1;
  const std::optional<CommandLine> line = parseCommandLine(arguments);
  if (!line) {
    out << messages::kUsage;
    return kFailure;
  }
  const WallClockReading start = clocks.wallClock();
  const RunOutcome outcome =
      runPlacement(line->path, line->parameters, clocks.calendarSeconds, out, err, observer);
  if (outcome == RunOutcome::kFailed) {
    return kFailure;
  }
  const WallClockReading end = clocks.wallClock();
  out << runningTimeLine(start, end);
  return 0;
}

}  // namespace orvalen
