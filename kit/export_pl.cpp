/*
 * Turns a placement report back into a Bookshelf .pl text on standard output. Netlist and report
 * are read as a matching pair, the map then supplies a node name for each cell, and the rows of
 * the report are walked to give one line per cell. The text is complete before the single write,
 * so a failure in reading or naming comes before any of it is printed.
 */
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
  // The map is given as an option but is required, and its value is read below without a further
  // test.
  if (options.positional.size() != 2 || !options.has("map")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and --map MAP");
  }
  std::string error;
  const auto fitted = readFittingReport(options.positional[0], options.positional[1], error);
  if (!fitted)
    return kCommand.failure(io, error);
  // These names refer into fitted, which therefore has to outlive them.
  const auto& [netlist, report] = *fitted;
  const std::string mapPath = *options.value("map");
  auto mapInput = TextInput::open(mapPath, error);
  const auto names = mapInput ? readCellNames(*mapInput, netlist.cellCount(), error) : std::nullopt;
  if (!names)
    return kCommand.failure(io, error);
  // The loop below uses the result of find without testing it, so a cell without a name must be
  // refused here.
  if (const auto unnamed = firstUnnamedCell(*names, netlist.cellCount())) {
    return kCommand.failure(
        io, "the map " + mapPath + " names no node for cell " + std::to_string(*unnamed));
  }

  std::string pl = "UCLA pl 1.0\n# placed by orvalen, cost " + std::to_string(report.cost) + "\n\n";
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      const auto name = names->find(report.rows[r][c]);
      // The lattice step is 4 in both directions: the cell in row 2, column 3 gets x = 12 and y =
      // 8.
      pl += name->second + " " + std::to_string(4 * c) + " " + std::to_string(4 * r) + " : N\n";
    }
  }
  return kCommand.writeOut(io, pl) ? 0 : kFailure;
}

}  // namespace orvalen::kit
