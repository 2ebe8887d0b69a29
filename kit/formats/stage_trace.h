#pragma once

#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"

namespace orvalen::kit {

// A double with all the digits that tell it apart (%.17g).
std::string shortNumber(double value);

// The CSV trace of a run: a header, then one row per temperature stage.
std::string traceOf(const std::vector<StageRecord>& stages);

}  // namespace orvalen::kit
