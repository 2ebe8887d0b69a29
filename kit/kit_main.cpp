#include <string>

#include "kit/commands.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit COMMAND [OPTIONS] ARGUMENTS\n"
    "\n"
    "Tools around the orvalen placer.\n"
    "\n"
    "commands:\n"
    "  import-bookshelf  convert a Bookshelf design into an orvalen netlist and a map file\n"
    "  export-pl         turn a final report back into a Bookshelf .pl placement\n"
    "  draw              draw the placement of a final report as SVG\n"
    "  run               run the placer with a chosen seed, with a trace and pictures\n"
    "\n"
    "options:\n"
    "  -h, --help        show this help; 'orvalen-kit COMMAND --help' shows a command's\n"
    "  --version         show the version\n";

}  // namespace

std::optional<int> Subcommand::parse(std::span<const std::string_view> arguments, KitIo& io,
                                     ParsedOptions& parsed) const {
  parsed = parseOptions(arguments, options);
  if (!parsed.error.empty()) {
    return usageError(io, parsed.error);
  }
  if (parsed.has("help")) {
    io.out << help;
    return 0;
  }
  return std::nullopt;
}

int Subcommand::usageError(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\nsee 'orvalen-kit " << name
         << " --help'\n";
  return kUsageError;
}

int Subcommand::failure(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\n";
  return kFailure;
}

int kitMain(std::span<const std::string_view> arguments, KitIo& io) {
  if (arguments.empty()) {
    io.err << kHelp;
    return kUsageError;
  }
  const std::string_view command = arguments.front();
  const auto rest = arguments.subspan(1);
  if (command == "-h" || command == "--help" || command == "help") {
    io.out << kHelp;
    return 0;
  }
  if (command == "--version") {
    io.out << kVersion << '\n';
    return 0;
  }
  if (command == "import-bookshelf")
    return importBookshelf(rest, io);
  if (command == "export-pl")
    return exportPl(rest, io);
  if (command == "draw")
    return draw(rest, io);
  if (command == "run")
    return run(rest, io);
  io.err << "orvalen-kit: unknown command '" << command << "'; see 'orvalen-kit --help'\n";
  return kUsageError;
}

}  // namespace orvalen::kit
