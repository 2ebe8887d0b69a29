#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"

namespace orvalen::kit {

// The arguments of orvalen when the budget chooses M: NETLIST [T0], or
// NETLIST T0 - [Beta], the dash holding the place of M. Nothing, with `error`
// saying what to write, for any other M or count of arguments. M is left at
// its default until the budget chooses it.
std::optional<CommandLine> budgetedCommandLine(std::span<const std::string_view> positional,
                                               std::string& error);

}  // namespace orvalen::kit
