#include "kit/commands.h"
#include "kit/options.h"
#include "kit/placement_files.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit export-pl NETLIST REPORT --map MAP > out.pl\n"
    "\n"
    "Turns a final report (the standard output of orvalen) back into a Bookshelf .pl\n"
    "placement with the node names of MAP: a cell in lattice row r and column c\n"
    "(both from 0) stands at x = 4 c, y = 4 r.\n"
    "\n"
    "options:\n"
    "  --map F      the map written by import-bookshelf (required)\n"
    "  -h, --help   show this help\n";

constexpr OptionDefinition kOptions[] = {{"map", '\0', true}, {"help", 'h', false}};

const Subcommand kCommand{"export-pl", kHelp, kOptions};

}  // namespace

int exportPl(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 2 || !options.has("map")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and --map MAP");
  }
  const Netlist netlist = readNetlistQuietly(options.positional[0]);
  if (!netlist.isUsable())
    return kCommand.failure(io, "cannot use the netlist " + options.positional[0]);
  const auto report = readFinalReport(options.positional[1]);
  if (!report)
    return kCommand.failure(io, options.positional[1] + " holds no final report");
  const auto mapText = readFile(*options.value("map"));
  std::string error;
  const auto names = mapText ? parseCellNames(*mapText, error) : std::nullopt;
  if (!names)
    return kCommand.failure(io, "cannot use the map " + *options.value("map") + " " + error);

  std::string pl =
      "UCLA pl 1.0\n# placed by orvalen, cost " + std::to_string(report->cost) + "\n\n";
  for (std::size_t r = 0; r < report->rows.size(); ++r) {
    for (std::size_t c = 0; c < report->rows[r].size(); ++c) {
      const std::int32_t number = report->rows[r][c];
      const auto name = names->find(number);
      if (name == names->end()) {
        return kCommand.failure(io, "the map names no node for cell " + std::to_string(number));
      }
      pl += name->second + " " + std::to_string(4 * c) + " " + std::to_string(4 * r) + " : N\n";
    }
  }
  io.out << pl;
  return 0;
}

}  // namespace orvalen::kit
