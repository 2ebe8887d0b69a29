/*
 * Parses the positional arguments of a run whose M is chosen elsewhere, refusing a third argument
 * other than a dash.
 */
#include "kit/io/budgeted_command_line.h"

namespace orvalen::kit {

std::optional<CommandLine> budgetedCommandLine(std::span<const std::string_view> positional,
                                               std::string& error) {
  // Checked before parsing, so that a given M gets its own message.
  if (positional.size() >= 3 && positional[2] != "-") {
    error = "--moves-per-cell chooses M: leave M out, or write - in its place to give Beta";
    return std::nullopt;
  }
  std::optional<CommandLine> line = parseCommandLine(positional);
  if (!line) {
    error = "give NETLIST [T0], or NETLIST T0 - Beta: --moves-per-cell chooses M";
    return std::nullopt;
  }
  line->parameters.M = ScheduleParameters{}.M;
  return line;
}

}  // namespace orvalen::kit
