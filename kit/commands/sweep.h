#pragma once

#include <span>
#include <string_view>

#include "kit/commands.h"
#include "kit/sweep/runner.h"

namespace orvalen::kit {

// orvalen-kit sweep, with the caller's control: its hooks see the runs and
// its counter takes the Ctrl-C presses (the progress hook is the command's).
int sweep(std::span<const std::string_view> arguments, KitIo& io, SweepControl& control);

}  // namespace orvalen::kit
