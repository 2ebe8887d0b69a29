#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The line `run --progress` redraws on a terminal as the stages end.
namespace orvalen::kit {

struct ProgressReading {
  std::int32_t stage = 0;
  std::int32_t stages = 0;  // of the whole run
  std::int64_t moves = 0;   // made so far
  std::int64_t totalMoves = 0;
  std::int64_t bestCost = 0;
  double temperature = 0.0;
  std::optional<std::int64_t> secondsLeft;  // at the rate so far, once there is one
};

// "\rstage 12/50  moves 1234567/9876543 12%  best 4457256  left 1:05  T 1234.5\033[K":
// the fields in that order, as many as fit in width - 1 columns (the last
// column would wrap the line), the first cut short when even it does not.
std::string progressLine(const ProgressReading& reading, std::size_t width);

// "\rFIELD  FIELD\033[K": as many of the fields, in order, as fit in width - 1
// columns, the first cut short when even it does not.
std::string fittedLine(std::span<const std::string> fields, std::size_t width);

// The terminal's width: COLUMNS when it holds a positive number, else what
// the terminal tells, else 80.
std::size_t terminalWidth(const char* columns, std::optional<int> terminalColumns);

// The width of the terminal standard error shows. After the terminal was
// resized COLUMNS, which tells the width the command started with, counts no
// more.
std::size_t standardErrorWidth(bool resized = false);

// A terminal's width, followed as the terminal is resized: `measure` gives it
// at the first call and again at the first call after each SIGWINCH, told
// that a resize came. While one lives, SIGWINCH does nothing but count (all a
// signal handler may safely do); the handler that stood before is put back
// after. Meant for one thread.
class FollowedWidth {
 public:
  explicit FollowedWidth(std::function<std::size_t(bool resized)> measure);
  ~FollowedWidth();
  FollowedWidth(const FollowedWidth&) = delete;
  FollowedWidth& operator=(const FollowedWidth&) = delete;

  std::size_t width();

 private:
  std::function<std::size_t(bool)> measure_;
  std::optional<std::size_t> width_;
  unsigned resizesSeen_ = 0;
  struct sigaction previousAction_ {};
  bool installed_ = false;
};

// What a progress line on standard error measures its width with: `fixed`
// columns when above 0, else `measure` when given, else standardErrorWidth.
std::function<std::size_t(bool resized)> progressWidthMeasure(
    std::size_t fixed, std::function<std::size_t(bool resized)> measure);

}  // namespace orvalen::kit
