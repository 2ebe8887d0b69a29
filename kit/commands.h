#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "app/command_line.h"

namespace orvalen::kit {

inline constexpr std::string_view kVersion = "orvalen-kit 1.0.0";
inline constexpr int kUsageError = 2;
inline constexpr int kFailure = 1;

struct KitIo {
  std::ostream& out;
  std::ostream& err;
  Clocks clocks;
  bool errIsTerminal = false;
};

// Each subcommand takes the arguments after its name and returns the status.
int importBookshelf(std::span<const std::string_view> arguments, KitIo& io);
int exportPl(std::span<const std::string_view> arguments, KitIo& io);
int draw(std::span<const std::string_view> arguments, KitIo& io);
int run(std::span<const std::string_view> arguments, KitIo& io);

// The whole kit: a subcommand name and its arguments.
int kitMain(std::span<const std::string_view> arguments, KitIo& io);

}  // namespace orvalen::kit
