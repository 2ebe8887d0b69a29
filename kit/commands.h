#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "kit/io/options.h"

namespace orvalen::kit {

inline constexpr std::string_view kVersion = "orvalen-kit 1.0.0";
inline constexpr int kUsageError = 2;
inline constexpr int kFailure = 1;

struct KitIo {
  std::ostream& out;
  std::ostream& err;
  Clocks clocks;
  bool errIsTerminal = false;
  // The descriptor of the file below `out` (-1 for none), so that no output
  // file replaces it.
  int outDescriptor = -1;
  // The terminal's width in columns, for progress lines; 0: as the terminal
  // and COLUMNS tell.
  std::size_t errColumns = 0;
  // Measures that width when errColumns is 0, told whether the terminal was
  // resized (SIGWINCH) since it last measured; empty: from the terminal.
  std::function<std::size_t(bool resized)> measureErrColumns = {};
};

// The column where a command's option texts start in its help.
inline constexpr std::size_t kOptionColumn = 19;

inline constexpr OptionDefinition kHelpOption{"help", 'h', "", "show this help"};

// One command of the kit, defined in its own file and listed in the
// registry. The kit's help lists its name and summary; its own help is its
// description, its options laid out from their definitions, then its notes.
struct Command {
  std::string_view name = {};
  std::string_view summary = {};
  std::string_view description = {};  // its usage and what it does
  std::span<const OptionDefinition> options = {};
  std::string_view notes = {};
  std::size_t optionColumn = kOptionColumn;
  // Takes the arguments after the command's name and returns the status.
  int (*run)(std::span<const std::string_view> arguments, KitIo& io) = nullptr;

  std::string help() const;
  // Parses the arguments into `parsed`. Answers the status when the command is
  // already done (its help shown, or a usage error written), nothing when it
  // should go on.
  std::optional<int> parse(std::span<const std::string_view> arguments, KitIo& io,
                           ParsedOptions& parsed) const;
  int usageError(KitIo& io, std::string_view message) const;
  int failure(KitIo& io, std::string_view message) const;
  // Writes `text` on standard output; false, with the failure written, when
  // it could not be.
  bool writeOut(KitIo& io, std::string_view text) const;
};

// Every command, in the order the kit's help lists them.
std::span<const Command* const> registeredCommands();

// The whole kit: a command's name and its arguments. A failed allocation
// anywhere is a message and status 1.
int kitMain(std::span<const std::string_view> arguments, KitIo& io);

}  // namespace orvalen::kit
