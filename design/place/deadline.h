#pragma once

#include <algorithm>
#include <functional>
#include <optional>

// When work must stop. Only entry points read clocks: they hand one in here,
// and the work asks the deadline, never the clock.
namespace orvalen {

class Deadline {
 public:
  // Seconds on some steady clock.
  using Clock = std::function<double()>;

  // Never due.
  Deadline() = default;
  // Never due, but telling the time of `clock` for the reports.
  explicit Deadline(Clock clock) : clock_(std::move(clock)) {}
  // Due `seconds` after now on `clock`.
  Deadline(Clock clock, double seconds) : clock_(std::move(clock)), due_(clock_() + seconds) {}

  bool due() const { return due_ && clock_() >= *due_; }
  bool bounded() const { return due_.has_value(); }
  // The seconds until due (below 0 when past), none when never due.
  std::optional<double> remaining() const {
    return due_ ? std::optional<double>(*due_ - clock_()) : std::nullopt;
  }
  // Due when `share` of the time left here has passed (as this one when
  // never due).
  Deadline sooner(double share) const {
    if (!due_) {
      return *this;
    }
    Deadline d(clock_);
    const double now = clock_();
    d.due_ = now + std::max(0.0, *due_ - now) * share;
    return d;
  }
  // The clock's reading, 0 without one.
  double now() const { return clock_ ? clock_() : 0; }

 private:
  Clock clock_;
  std::optional<double> due_;
};

}  // namespace orvalen
