#pragma once

#include "app/command_line.h"

namespace orvalen {

// The machine's wall clock and calendar time; for the entry points alone.
Clocks systemClocks();

}  // namespace orvalen
