// A whole run on arbitrary bytes with a short schedule: the first byte picks
// the schedule, the rest is the netlist. Every run must end, with a report or
// a message, and never crash.
#include <array>
#include <cstdint>
#include <sstream>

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
  std::ostringstream out, err;
  const RunOutcome outcome = runPlacement(
      netlist.path(), schedule, [&] { return static_cast<std::uint32_t>(size); }, out, err);
  fuzz::check(outcome == RunOutcome::kFailed || out.str().empty() ||
                  out.str().find("\n\nCost of Final Solution: ") != std::string::npos,
              "a finished run ends with its cost");
  fuzz::check(outcome == RunOutcome::kFinished || !err.str().empty(),
              "a run that ends early says why");
  return 0;
}
