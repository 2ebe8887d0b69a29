/*
 * Draws a placement report as an SVG file. The command checks its output path against its two
 * inputs, reads netlist and report as a matching pair and turns them into one string that holds
 * the whole picture. That string reaches the output file in two steps, prepare and commit, and a
 * step that returns a problem ends the command with that reason.
 */
#include "kit/commands.h"
#include "kit/options.h"
#include "kit/output_files.h"
#include "kit/placement_files.h"
#include "kit/svg_drawing.h"
#include "kit/text_input.h"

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

// The last field says whether the option takes a value. The help text above is written by hand, so
// a new option has to be entered in both.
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
  // Empty means that --nets was not given, which drawPlacement can tell apart from a count of 0.
  std::optional<std::int64_t> heaviest;
  if (const auto n = options.value("nets")) {
    heaviest = parseWholeNumber(*n, 0, INT32_MAX);
    if (!heaviest)
      return kCommand.usageError(io, "--nets takes a whole number from 0 to 2147483647");
  }
  const std::string output = *options.value("output");
  const NamedFile inputs[] = {{"the netlist", options.positional[0]},
                              {"the report", options.positional[1]}};
  const NamedFile outputs[] = {{"the SVG", output}};
  // Standard output takes nothing here, so the picture may go where it goes.
  if (const auto problem = checkOutputs(inputs, outputs)) {
    return kCommand.failure(io, *problem);
  }
  std::string error;
  const auto fitted = readFittingReport(options.positional[0], options.positional[1], error);
  if (!fitted) {
    return kCommand.failure(io, error);
  }
  const std::string svg = drawPlacement(fitted->report, fitted->netlist, heaviest);
  // Stands ahead of prepare, so the text is examined before the output file is dealt with.
  requireWholeSvg(svg);
  OutputFiles files;
  if (auto problem = files.prepare(output, svg)) {
    return kCommand.failure(io, *problem);
  }
  if (auto problem = files.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace orvalen::kit
