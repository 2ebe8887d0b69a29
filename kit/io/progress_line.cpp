/*
 * Turns a reading of the run's progress into one terminal line and finds the width it may take.
 * progressLine formats the fields and fittedLine drops those that do not fit. The width comes from
 * COLUMNS, the terminal or a default, and FollowedWidth caches it until the process-wide count,
 * raised by the SIGWINCH handler, has moved on.
 */
#include "kit/io/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "design/number_format.h"
#include "design/text_input.h"
#include "kit/io/signal_handlers.h"

namespace orvalen::kit {

std::string progressLine(const ProgressReading& reading, std::size_t width) {
  std::vector<std::string> fields;
  fields.push_back(std::string("stage ")
                       .append(std::to_string(reading.stage))
                       .append("/")
                       .append(std::to_string(reading.stages)));
  std::string moves = std::string("moves ").append(std::to_string(reading.moves));
  if (reading.totalMoves > 0) {
    const double share =
        100.0 * static_cast<double>(reading.moves) / static_cast<double>(reading.totalMoves);
    moves.append("/").append(std::to_string(reading.totalMoves)).append(" ");
    // Held to 0 to 100 before the cast, then cut rather than rounded: 999 of 1000 moves shows 99%.
    moves.append(std::to_string(static_cast<int>(share < 0 ? 0 : share > 100 ? 100 : share)));
    moves.append("%");
  }
  fields.push_back(std::move(moves));
  fields.push_back(std::string("best ").append(std::to_string(reading.bestCost)));
  if (reading.secondsLeft) {
    fields.push_back(std::string("left ").append(clockDuration(*reading.secondsLeft)));
  }
  fields.push_back("T " + briefTemperature(reading.temperature, 6));

  return fittedLine(fields, width);
}

// With width 20 there is room for 19 columns: "stage 12/50" takes 11, and a moves field of 25
// would need 11 + 2 + 25 = 38, so the line ends after the stage. Later fields are not tried, even
// if shorter. A width of 0 or 1 leaves no room and gives an empty line.
std::string fittedLine(std::span<const std::string> fields, std::size_t width) {
  const std::size_t room = width > 0 ? width - 1 : 0;
  std::string shown;
  for (const std::string& field : fields) {
    const std::size_t needed = shown.empty() ? field.size() : shown.size() + 2 + field.size();
    if (needed > room) {
      if (shown.empty()) {
        shown = field.substr(0, room);
      }
      break;
    }
    if (!shown.empty()) {
      shown += "  ";
    }
    shown += field;
  }
  // The return goes back to the first column and the escape erases to the line's end, so a shorter
  // line leaves nothing of a longer one behind.
  return std::string("\r").append(shown).append("\033[K");
}

std::size_t terminalWidth(const char* columns, std::optional<int> terminalColumns) {
  if (columns != nullptr) {
    if (const auto value = parseWholeNumber(columns, 1, 100000)) {
      return static_cast<std::size_t>(*value);
    }
  }
  // A terminal that does not know its size can report 0 columns, which falls through to the
  // default.
  if (terminalColumns && *terminalColumns > 0) {
    return static_cast<std::size_t>(*terminalColumns);
  }
  return 80;
}

std::size_t standardErrorWidth(bool resized) {
  std::optional<int> columns;
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
    columns = size.ws_col;
  }
  return terminalWidth(resized ? nullptr : std::getenv("COLUMNS"), columns);
}

namespace {

// How many times the terminal was resized; lock-free, so a signal handler may
// touch it.
std::atomic<unsigned> resizes{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void countResize(int) {
  resizes.fetch_add(1);
}

}  // namespace

// Starts from the present count, as the counter is shared by the process and earlier resizes are
// no news to this object. Objects whose lives overlap must end in reverse order, since each puts
// back the action it found.
FollowedWidth::FollowedWidth(std::function<std::size_t(bool resized)> measure)
    : measure_(std::move(measure)), resizesSeen_(resizes.load()) {
  installed_ = installHandler(SIGWINCH, countResize, false, {}, &previousAction_);
}

FollowedWidth::~FollowedWidth() {
  if (installed_) {
    sigaction(SIGWINCH, &previousAction_, nullptr);
  }
}

std::size_t FollowedWidth::width() {
  // Read once, before measuring: a resize that lands during measure_ leaves the counter ahead of
  // resizesSeen_, so the next call measures again.
  const unsigned now = resizes.load();
  if (!width_ || now != resizesSeen_) {
    const bool resized = now != resizesSeen_;
    resizesSeen_ = now;
    width_ = measure_(resized);
  }
  return *width_;
}

std::function<std::size_t(bool)> progressWidthMeasure(std::size_t fixed,
                                                      std::function<std::size_t(bool)> measure) {
  if (fixed > 0) {
    return [fixed](bool) { return fixed; };
  }
  if (measure) {
    return measure;
  }
  return [](bool resized) { return standardErrorWidth(resized); };
}

}  // namespace orvalen::kit
