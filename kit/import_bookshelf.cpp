/*
 * Runs the import-bookshelf subcommand: it turns the arguments into a set of input files and two
 * output paths, reads the design, converts it, and writes the netlist and the cell map. A step
 * that fails reports through kCommand and ends the call, so later steps can rely on the results of
 * earlier ones. Paths are compared before the design is read, and both outputs are staged in one
 * OutputFiles before either is put in place.
 */
#include <filesystem>

#include "kit/bookshelf.h"
#include "kit/commands.h"
#include "kit/options.h"
#include "kit/output_files.h"
#include "kit/text_input.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit import-bookshelf [OPTIONS] DESIGN.aux\n"
    "       orvalen-kit import-bookshelf [OPTIONS] --nodes F --nets F [--wts F]\n"
    "\n"
    "Converts a Bookshelf design into an orvalen netlist. Terminals are left out\n"
    "with their pins; every movable node on a net becomes a cell, numbered 1, 2, 3 ...\n"
    "in the order of the .nodes file; nets are numbered anew in file order with the\n"
    "weights of the .wts file (1 without one); a node on more than five nets keeps\n"
    "its first five. Prints a summary of what it changed.\n"
    "\n"
    "options:\n"
    "  -o, --output F   the netlist to write (default: DESIGN.orvalen)\n"
    "  --map F          the map of cell numbers to node names (default: DESIGN.map)\n"
    "  --width W        the row width (default: one that makes the placement about square)\n"
    "  --nodes F, --nets F, --wts F   the design's files, instead of an .aux file\n"
    "  -h, --help       show this help\n";

constexpr OptionDefinition kOptions[] = {
    {"output", 'o', true}, {"map", '\0', true}, {"width", '\0', true}, {"nodes", '\0', true},
    {"nets", '\0', true},  {"wts", '\0', true}, {"help", 'h', false}};

const Subcommand kCommand{"import-bookshelf", kHelp, kOptions};

}  // namespace

int importBookshelf(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  // A value here is the status to end with; without one, options is ready to use.
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  BookshelfFiles files;
  std::string stem;
  std::string error;
  // The two forms exclude each other: an .aux file together with --nodes or --nets fits neither
  // branch and ends in the usage error, as does --nodes without --nets.
  if (options.positional.size() == 1 && !options.has("nodes") && !options.has("nets")) {
    const auto fromAux = filesFromAux(options.positional[0], error);
    if (!fromAux) {
      return kCommand.failure(io, error);
    }
    files = *fromAux;
    // The folder is dropped, so designs/chip.aux gives chip, and the default outputs chip.orvalen
    // and chip.map go to the current directory.
    stem = std::filesystem::path(options.positional[0]).stem().string();
  } else if (options.positional.empty() && options.has("nodes") && options.has("nets")) {
    files = BookshelfFiles{*options.value("nodes"), *options.value("nets"),
                           options.value("wts").value_or("")};
    stem = std::filesystem::path(files.nodes).stem().string();
  } else {
    return kCommand.usageError(io, "give one .aux file, or --nodes and --nets");
  }
  // Zero means no width was given; it cannot clash with a given one, as the least accepted is 4.
  std::int32_t width = 0;
  if (const auto w = options.value("width")) {
    // The upper bound keeps the cast to int32_t below lossless.
    const auto parsed = parseWholeNumber(*w, 4, INT32_MAX);
    if (!parsed)
      return kCommand.usageError(io, "--width takes a whole number from 4 to 2147483647");
    width = static_cast<std::int32_t>(*parsed);
  }
  const std::string netlistPath = options.value("output").value_or(stem + ".orvalen");
  const std::string mapPath = options.value("map").value_or(stem + ".map");
  // A file that was not given stays in the list with an empty path, which checkOutputs does not
  // look up.
  const NamedFile inputs[] = {
      {"the .aux file", options.positional.empty() ? std::string() : options.positional[0]},
      {"the .nodes file", files.nodes},
      {"the .nets file", files.nets},
      {"the .wts file", files.wts}};
  const NamedFile outputs[] = {{"the netlist", netlistPath}, {"the map", mapPath}};
  // Two outputs that lead to one file, as with --output x --map x, are refused here too, before
  // anything is written.
  if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
    return kCommand.failure(io, *problem);
  }
  const auto design = readBookshelf(files, error);
  if (!design) {
    return kCommand.failure(io, error);
  }
  const auto converted = convertToNetlist(*design, width, error);
  if (!converted) {
    return kCommand.failure(io, error);
  }
  const Conversion& conversion = *converted;
  // Both files or neither, and the summary before they are in place: a
  // summary that cannot be written leaves the files there were.
  OutputFiles written;
  if (auto problem = written.prepare(netlistPath, conversion.netlist)) {
    return kCommand.failure(io, *problem);
  }
  if (auto problem = written.prepare(mapPath, formatCellNames(conversion.names))) {
    return kCommand.failure(io, *problem);
  }
  std::string summary;
  for (const std::string& line : conversion.summary) {
    summary += line + '\n';
  }
  summary += "wrote " + netlistPath + " and " + mapPath + '\n';
  // Returning here destroys the uncommitted OutputFiles, which removes its temporary files.
  if (!kCommand.writeOut(io, summary)) {
    return kFailure;
  }
  if (auto problem = written.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace orvalen::kit
