/*
 * Writes the stages of a run as CSV and reads back the four fields a trace's reader keeps. Both
 * directions share kTraceHeader, so a change of columns must also reach the field count and
 * indices in readTrace. Fields are split at plain commas, without quoting, as the columns written
 * are all numbers.
 */
#include "kit/formats/stage_trace.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "design/number_format.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kTraceHeader =
    "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,row_window,"
    "column_window4";

}  // namespace

std::string traceOf(const std::vector<StageRecord>& stages) {
  std::string csv = std::string(kTraceHeader) + "\n";
  for (const StageRecord& s : stages) {
    // A stage without moves has rate 0, not a division by zero.
    const double rate =
        s.moves > 0 ? static_cast<double>(s.accepted) / static_cast<double>(s.moves) : 0.0;
    csv += std::to_string(s.stage) + "," + seventeenDigits(s.temperature) + "," +
           std::to_string(s.effort) + "," + std::to_string(s.moves) + "," +
           std::to_string(s.accepted) + "," + fixedDecimals(rate, 6) + "," +
           std::to_string(s.endCost) + "," + std::to_string(s.bestCost) + "," +
           std::to_string(s.rowWindow) + "," + std::to_string(s.columnWindow4) + "\n";
  }
  return csv;
}

std::optional<std::vector<TracedStage>> readTrace(TextInput& input, std::string& error) {
  std::string line;
  if (!input.next(line) || line != kTraceHeader) {
    error = input.failed() ? input.error() : input.atLine("expected the header of a trace");
    return std::nullopt;
  }
  std::vector<TracedStage> stages;
  constexpr std::int64_t kLargest = INT64_MAX;
  while (input.next(line)) {
    if (trimmed(line).empty()) {
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
      const std::size_t comma = line.find(',', at);
      // For the last field comma is npos, and substr cuts the huge length to what is left. The
      // views point into line and hold until the next read.
      fields.push_back(std::string_view(line).substr(at, comma - at));
      if (comma == std::string::npos) {
        break;
      }
      at = comma + 1;
    }
    // A wrong field count leaves stage empty, and the tests of stage below then keep fields[1],
    // [6] and [7] from being touched.
    const auto stage =
        fields.size() == 10 ? parseWholeNumber(fields[0], 1, INT32_MAX) : std::nullopt;
    const auto temperature = stage ? parseRealNumber(fields[1]) : std::nullopt;
    const auto cost = stage ? parseWholeNumber(fields[6], -kLargest, kLargest) : std::nullopt;
    const auto best = stage ? parseWholeNumber(fields[7], -kLargest, kLargest) : std::nullopt;
    if (!stage || !temperature || !cost || !best) {
      error = input.atLine("expected a stage of the trace: ten fields, as run --trace writes");
      return std::nullopt;
    }
    // Numbers must rise but may skip: 1, 3 passes, 3, 3 does not.
    if (!stages.empty() && *stage <= stages.back().stage) {
      error = input.atLine("the stages of a trace come in order");
      return std::nullopt;
    }
    stages.push_back({static_cast<std::int32_t>(*stage), *temperature, *cost, *best});
  }
  // The loop also ends on a read failure, so a trace cut short is told from a finished one here.
  if (input.failed()) {
    error = input.error();
    return std::nullopt;
  }
  return stages;
}

}  // namespace orvalen::kit
