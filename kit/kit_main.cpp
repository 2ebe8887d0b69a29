/*
 * Takes the kit's command line from its first argument to an exit status. kitMain wraps dispatch,
 * which answers the kit's own options or hands the remaining arguments to the command of that
 * name. The Command methods here are the shared part of the commands: parsing, help and messages
 * prefixed with the command's name. Results go to io.out and messages to io.err.
 */
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "kit/commands.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {

std::string Command::help() const {
  std::string text(description);
  text.append("\noptions:\n").append(optionRows(options, optionColumn));
  if (!notes.empty()) {
    text.append("\n").append(notes);
  }
  return text;
}

// A value is the status to end with, and nothing means the command should go on with `parsed`. The
// error is looked at before --help, so a line with both ends as a usage error.
std::optional<int> Command::parse(std::span<const std::string_view> arguments, KitIo& io,
                                  ParsedOptions& parsed) const {
  parsed = parseOptions(arguments, options);
  if (!parsed.error.empty()) {
    return usageError(io, parsed.error);
  }
  if (parsed.has("help")) {
    return writeOut(io, help()) ? 0 : kFailure;
  }
  return std::nullopt;
}

int Command::usageError(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\nsee 'orvalen-kit " << name
         << " --help'\n";
  return kUsageError;
}

int Command::failure(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\n";
  return kFailure;
}

// Reports the failure itself, so a caller only has to turn false into a status.
bool Command::writeOut(KitIo& io, std::string_view text) const {
  if (const auto problem = writeStandardOutput(io.out, text)) {
    failure(io, *problem);
    return false;
  }
  return true;
}

namespace {

// The kit's own options, which only its help lists: the command line reads
// them as the first argument.
constexpr OptionDefinition kKitOptions[] = {
    {"help", 'h', "", "show this help; 'orvalen-kit COMMAND --help' shows a command's"},
    {"version", '\0', "", "show the version"},
};

std::string kitHelp() {
  std::vector<HelpRow> rows;
  std::size_t longestName = 0;
  for (const Command* command : registeredCommands()) {
    rows.push_back({command->name, command->summary});
    longestName = std::max(longestName, command->name.size());
  }
  // Two spaces in and two after the longest name, for the options as well.
  const std::size_t column = longestName + 4;
  // A longest name of 8 characters gives column 12; both tables get the same column, so their
  // descriptions line up.
  return "usage: orvalen-kit COMMAND [OPTIONS] ARGUMENTS\n"
         "\n"
         "Tools around the orvalen placer.\n"
         "\n"
         "commands:\n" +
         helpRows(rows, column) + "\noptions:\n" + optionRows(kKitOptions, column);
}

const Command* findCommand(std::string_view name) {
  for (const Command* command : registeredCommands()) {
    if (command->name == name) {
      return command;
    }
  }
  return nullptr;
}

int kitOutput(KitIo& io, std::string_view text) {
  if (const auto problem = writeStandardOutput(io.out, text)) {
    io.err << "orvalen-kit: " << *problem << "\n";
    return kFailure;
  }
  return 0;
}

// Help that was asked for goes to standard output with status 0, while a call without arguments
// gets the same text on standard error and a usage status.
int dispatch(std::span<const std::string_view> arguments, KitIo& io) {
  if (arguments.empty()) {
    io.err << kitHelp();
    return kUsageError;
  }
  const std::string_view name = arguments.front();
  // These words are matched before the registry is searched, so a command registered as "help"
  // would not be reached.
  if (name == "-h" || name == "--help" || name == "help") {
    return kitOutput(io, kitHelp());
  }
  if (name == "--version") {
    return kitOutput(io, std::string(kVersion) + "\n");
  }
  if (const Command* command = findCommand(name)) {
    return command->run(arguments.subspan(1), io);
  }
  io.err << "orvalen-kit: unknown command '" << name << "'; see 'orvalen-kit --help'\n";
  return kUsageError;
}

}  // namespace

int kitMain(std::span<const std::string_view> arguments, KitIo& io) {
  // Only a failed allocation is caught here, including one that writeStandardOutput raises; other
  // exceptions pass on to the caller.
  try {
    return dispatch(arguments, io);
  } catch (const std::bad_alloc&) {
    // Written in pieces, as building the message could fail the same way.
    io.err << "orvalen-kit";
    // Looked up again because dispatch's own pointer is gone by now. The empty test comes first,
    // as front() needs an element; without a matching command the message names the kit alone.
    if (const Command* command = arguments.empty() ? nullptr : findCommand(arguments.front())) {
      io.err << ' ' << command->name;
    }
    io.err << ": out of memory\n";
    return kFailure;
  }
}

}  // namespace orvalen::kit
