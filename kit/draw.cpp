#include "kit/commands.h"
#include "kit/options.h"
#include "kit/svg_drawing.h"
#include "netlist/number_text.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit draw NETLIST REPORT -o placement.svg [--nets N]\n"
    "\n"
    "Draws the placement of a final report (the standard output of orvalen) as SVG:\n"
    "the slots of the rows, each cell a box with its number where it fits, the\n"
    "bounding boxes of the nets, and the cost in the title.\n"
    "\n"
    "options:\n"
    "  -o, --output F   the SVG file to write (required)\n"
    "  --nets N         draw only the boxes of the N heaviest nets\n"
    "  -h, --help       show this help\n";

constexpr OptionDefinition kOptions[] = {
    {"output", 'o', true}, {"nets", '\0', true}, {"help", 'h', false}};

const Subcommand kCommand{"draw", kHelp, kOptions};

}  // namespace

int draw(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 2 || !options.has("output")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and -o FILE");
  }
  std::optional<std::int64_t> heaviest;
  if (const auto n = options.value("nets")) {
    heaviest = parseDecimalInteger(*n);
    if (*heaviest < 0)
      return kCommand.usageError(io, "--nets must be 0 or more");
  }
  const Netlist netlist = readNetlistQuietly(options.positional[0]);
  if (!netlist.isUsable()) {
    return kCommand.failure(io, "cannot use the netlist " + options.positional[0]);
  }
  const auto report = readFinalReport(options.positional[1]);
  if (!report) {
    return kCommand.failure(io, options.positional[1] + " holds no final report");
  }
  if (!writeFile(*options.value("output"), drawPlacement(*report, netlist, heaviest))) {
    return kCommand.failure(io, "cannot write " + *options.value("output"));
  }
  return 0;
}

}  // namespace orvalen::kit
