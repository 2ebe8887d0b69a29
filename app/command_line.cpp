/*
 * Turns the program's arguments into one placement run and its output. runCommandLine parses the
 * arguments, times the run between two wall-clock readings and leaves the report or error text to
 * writeRunResult. Its exit status decides what follows: a nonzero one ends the program at once,
 * zero goes on to the running-time line and the final flush.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "anneal/final_report.h"
#include "model/messages.h"
#include "netlist/number_text.h"

namespace orvalen {
namespace {

constexpr int kFailureStatus = -1;

}  // namespace

std::optional<CommandLine> parseCommandLine(std::span<const std::string_view> arguments) {
  if (arguments.empty() || arguments.size() > 4) {
    return std::nullopt;
  }
  CommandLine line;
  line.path = std::string(arguments[0]);
  // The numbers are positional: giving M means giving T0 as well. One left out keeps its default
  // in ScheduleParameters.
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
  // Borrows one second: from 10 s 900 ms to 12 s 100 ms the differences are 2 s and -800 ms, which
  // become 1 s and 200 ms.
  if (milliseconds < 0) {
    milliseconds += 1000;
    seconds -= 1;
  }
  return messages::runningTime(static_cast<std::int32_t>(seconds), milliseconds);
}

int writeRunResult(const RunResult& result, std::string_view path, std::ostream& out,
                   std::ostream& err) {
  switch (result.outcome) {
    case RunOutcome::kUnusable:
      err << messages::unusableFile(path);
      return 0;
    case RunOutcome::kFailed:
      err << describe(result.failure.value_or(RunFailure{}));
      return kFailureStatus;
    case RunOutcome::kFinished:
      break;
  }
  writeFinalReport(out, result.bestRows, result.bestCost);
  return 0;
}

int runCommandLine(std::span<const std::string_view> arguments, const Clocks& clocks,
                   std::ostream& out, std::ostream& err, const RunOptions& options,
                   const RunFinished& finished) {
  const std::optional<CommandLine> line = parseCommandLine(arguments);
  if (!line) {
    out << messages::kUsage;
    return kFailureStatus;
  }
  try {
    const WallClockReading start = clocks.wallClock();
    const RunResult result =
        runPlacement(line->path, line->parameters, clocks.calendarSeconds, err, options, finished);
    // From here on only the writes can set errno: a failed one tells why.
    errno = 0;
    // An unusable file also answers 0, so its message is still followed by the running-time line.
    if (const int status = writeRunResult(result, line->path, out, err); status != 0) {
      return status;
    }
    const WallClockReading end = clocks.wallClock();
    out << runningTimeLine(start, end);
    // A report that did not reach its reader is no result.
    if (!out.flush()) {
      // errno may still be 0 when the stream failed without a system error, hence the fallback
      // text.
      err << messages::unwritableOutput(errno != 0 ? std::strerror(errno) : "write error");
      return kFailureStatus;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    err << messages::kOutOfMemory;
    return kFailureStatus;
  }
}

}  // namespace orvalen
