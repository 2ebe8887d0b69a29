#include "kit/formats/stage_trace.h"

#include <cstdio>

namespace orvalen::kit {

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string traceOf(const std::vector<StageRecord>& stages) {
  std::string csv =
      "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,row_window,"
      "column_window4\n";
  for (const StageRecord& s : stages) {
    const double rate =
        s.moves > 0 ? static_cast<double>(s.accepted) / static_cast<double>(s.moves) : 0.0;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.6f", rate);
    csv += std::to_string(s.stage) + "," + shortNumber(s.temperature) + "," +
           std::to_string(s.effort) + "," + std::to_string(s.moves) + "," +
           std::to_string(s.accepted) + "," + rateText + "," + std::to_string(s.endCost) + "," +
           std::to_string(s.bestCost) + "," + std::to_string(s.rowWindow) + "," +
           std::to_string(s.columnWindow4) + "\n";
  }
  return csv;
}

}  // namespace orvalen::kit
