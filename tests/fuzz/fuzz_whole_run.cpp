// A whole run on arbitrary bytes with a short schedule: the first byte picks
// the schedule, the rest is the netlist. Every run must end, with a report or
// a message, and never crash.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>

#include "anneal/cooling_schedule.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  if (size == 0) {
    return 0;
  }
  constexpr std::array<ScheduleParameters, 8> kSchedules = {{
      {2.0, 3, 1.0},
      {0.5, 6, 1.05},
      {3.0, 2, 1.5},
      {-1.0, 4, 2.0},
      {0.0, 0, 0.0},
      {1.3, -7, 1.05},
      {2.5, 21, 0.5},
      {-1e308, 1, 1e308},
  }};
  const ScheduleParameters& schedule = kSchedules[data[0] % kSchedules.size()];
  fuzz::InputFile netlist(data + 1, size - 1);
  std::ostringstream err;
  const RunResult result = runPlacement(
      netlist.path(), schedule, [&] { return static_cast<std::uint32_t>(size); }, err);
  fuzz::check((result.outcome == RunOutcome::kFailed) == result.failure.has_value(),
              "a failed run says why, and only a failed one");
  if (result.outcome == RunOutcome::kFinished) {
    fuzz::check(!result.bestRows.empty() && !result.bestRows.front().empty(),
                "a finished run has a best placement");
    fuzz::check(result.moveCount > 0, "a finished run made moves");
  }
  return 0;
}
