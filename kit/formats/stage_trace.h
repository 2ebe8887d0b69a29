#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/text_input.h"

// The trace of a run: a CSV header, then one row per temperature stage, as
// run --trace and sweep --trace-dir write it and view reads it.
namespace orvalen::kit {

// The CSV trace of a run: a header, then one row per temperature stage.
std::string traceOf(const std::vector<StageRecord>& stages);

// What a trace's reader keeps of a stage: its number, temperature and costs.
struct TracedStage {
  std::int32_t stage = 0;
  double temperature = 0.0;
  std::int64_t cost = 0;
  std::int64_t bestCost = 0;
};

// The stages of a trace as traceOf writes it, blank lines passed over;
// nothing, with `error` naming the file and the line, for any other text.
std::optional<std::vector<TracedStage>> readTrace(TextInput& input, std::string& error);

}  // namespace orvalen::kit
