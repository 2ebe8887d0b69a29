#include <new>
#include <string>

#include "kit/commands.h"
#include "kit/io/output_files.h"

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
    "  sweep             run many seeds at once on the cores of a machine, or a shard of them\n"
    "  sweep-merge       join the tables of sweeps and name the best run\n"
    "  evaluate          measure a placement of a Bookshelf design: wire length, legality\n"
    "  view              write an HTML page to explore a placement, its frames and its curve\n"
    "  animate           draw the frames of a run as one animated SVG\n"
    "\n"
    "options:\n"
    "  -h, --help        show this help; 'orvalen-kit COMMAND --help' shows a command's\n"
    "  --version         show the version\n";

}  // namespace

std::string Subcommand::help() const {
  std::string text(description);
  text.append("\noptions:\n").append(optionRows(options, optionColumn));
  if (!notes.empty()) {
    text.append("\n").append(notes);
  }
  return text;
}

std::optional<int> Subcommand::parse(std::span<const std::string_view> arguments, KitIo& io,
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

int Subcommand::usageError(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\nsee 'orvalen-kit " << name
         << " --help'\n";
  return kUsageError;
}

int Subcommand::failure(KitIo& io, std::string_view message) const {
  io.err << "orvalen-kit " << name << ": " << message << "\n";
  return kFailure;
}

bool Subcommand::writeOut(KitIo& io, std::string_view text) const {
  if (const auto problem = writeStandardOutput(io.out, text)) {
    failure(io, *problem);
    return false;
  }
  return true;
}

namespace {

int kitOutput(KitIo& io, std::string_view text) {
  if (const auto problem = writeStandardOutput(io.out, text)) {
    io.err << "orvalen-kit: " << *problem << "\n";
    return kFailure;
  }
  return 0;
}

int dispatch(std::span<const std::string_view> arguments, KitIo& io) {
  if (arguments.empty()) {
    io.err << kHelp;
    return kUsageError;
  }
  const std::string_view command = arguments.front();
  const auto rest = arguments.subspan(1);
  if (command == "-h" || command == "--help" || command == "help") {
    return kitOutput(io, kHelp);
  }
  if (command == "--version") {
    return kitOutput(io, std::string(kVersion) + "\n");
  }
  if (command == "import-bookshelf")
    return importBookshelf(rest, io);
  if (command == "export-pl")
    return exportPl(rest, io);
  if (command == "draw")
    return draw(rest, io);
  if (command == "run")
    return run(rest, io);
  if (command == "sweep")
    return sweep(rest, io);
  if (command == "sweep-merge")
    return sweepMerge(rest, io);
  if (command == "evaluate")
    return evaluate(rest, io);
  if (command == "view")
    return view(rest, io);
  if (command == "animate")
    return animate(rest, io);
  io.err << "orvalen-kit: unknown command '" << command << "'; see 'orvalen-kit --help'\n";
  return kUsageError;
}

}  // namespace

int kitMain(std::span<const std::string_view> arguments, KitIo& io) {
  try {
    return dispatch(arguments, io);
  } catch (const std::bad_alloc&) {
    // Written in pieces, as building the message could fail the same way.
    io.err << "orvalen-kit";
    if (!arguments.empty()) {
      for (const std::string_view command :
           {"import-bookshelf", "export-pl", "draw", "run", "sweep", "sweep-merge", "evaluate",
            "view", "animate"}) {
        if (arguments.front() == command) {
          io.err << ' ' << command;
        }
      }
    }
    io.err << ": out of memory\n";
    return kFailure;
  }
}

}  // namespace orvalen::kit
