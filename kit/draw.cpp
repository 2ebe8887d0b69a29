#include <sstream>

#include "kit/commands.h"
#include "kit/options.h"
#include "kit/svg_drawing.h"
#include "netlist/netlist_reader.h"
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

constexpr OptionSpec kOptions[] = {
    {"output", 'o', true}, {"nets", '\0', true}, {"help", 'h', false}};

int usageError(KitIo& io, const std::string& message) {
  io.err << "orvalen-kit draw: " << message << "\nsee 'orvalen-kit draw --help'\n";
  return kUsageError;
}

}  // namespace

int draw(std::span<const std::string_view> arguments, KitIo& io) {
  const ParsedOptions options = parseOptions(arguments, kOptions);
  if (!options.error.empty())
    return usageError(io, options.error);
  if (options.has("help")) {
    io.out << kHelp;
    return 0;
  }
  if (options.positional.size() != 2 || !options.has("output")) {
    return usageError(io, "give NETLIST, REPORT and -o FILE");
  }
  std::optional<std::int64_t> heaviest;
  if (const auto n = options.value("nets")) {
    heaviest = parseDecimalInteger(*n);
    if (*heaviest < 0)
      return usageError(io, "--nets must be 0 or more");
  }
  PlacementState netlist;
  std::ostringstream ignored;
  loadNetlist(options.positional[0], netlist, ignored);
  if (!isUsable(netlist)) {
    io.err << "orvalen-kit draw: cannot use the netlist " << options.positional[0] << "\n";
    return kFailure;
  }
  const auto text = readFile(options.positional[1]);
  const auto report = text ? parseFinalReport(*text) : std::nullopt;
  if (!report) {
    io.err << "orvalen-kit draw: " << options.positional[1] << " holds no final report\n";
    return kFailure;
  }
  if (!writeFile(*options.value("output"), drawPlacement(*report, netlist, heaviest))) {
    io.err << "orvalen-kit draw: cannot write " << *options.value("output") << "\n";
    return kFailure;
  }
  return 0;
}

}  // namespace orvalen::kit
