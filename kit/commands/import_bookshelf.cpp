/*
 * Converts a Bookshelf design, or a DEF design with its LEF library, into an orvalen netlist and a
 * map file. The arguments select one of three input forms, and each form also yields the stem that
 * names the default outputs. File names are checked against each other before the design is read,
 * and both readers fill the same design object, so conversion and writing have one path. The
 * netlist and the map are prepared together and committed together after the summary is out.
 */
#include <filesystem>

#include "design/bookshelf.h"
#include "design/design_map.h"
#include "design/lefdef_design.h"
#include "design/netlist_conversion.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "netlist/netlist_writer.h"

namespace orvalen::kit {
namespace {

// The record below needs this address before the body can be defined, as the body works through
// that record.
int importBookshelf(std::span<const std::string_view> arguments, KitIo& io);

// The first four file options have no help text of their own and are flagged kWithNext; the text
// under scl speaks for all five.
constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "the netlist to write (default: DESIGN.orvalen)"},
    {"map", '\0', "F", "the map of the design (default: DESIGN.map)"},
    {"width", '\0', "W",
     "the row width (default: one that gives the lattice the shape\n"
     "of the core's rows, or makes it about square without rows)"},
    {"nodes", '\0', "F", "", OptionRow::kWithNext},
    {"nets", '\0', "F", "", OptionRow::kWithNext},
    {"wts", '\0', "F", "", OptionRow::kWithNext},
    {"pl", '\0', "F", "", OptionRow::kWithNext},
    {"scl", '\0', "F", "the design's files, instead of an .aux file"},
    {"lef", '\0', "F", "the LEF cell library of a DEF design"},
    kHelpOption,
};

}  // namespace

extern constinit const Command importBookshelfCommand{
    .name = "import-bookshelf",
    .summary = "convert a Bookshelf design into an orvalen netlist and a map file",
    .description =
        "usage: orvalen-kit import-bookshelf [OPTIONS] DESIGN.aux\n"
        "       orvalen-kit import-bookshelf [OPTIONS] --nodes F --nets F [--wts F] [--pl F] "
        "[--scl F]\n"
        "       orvalen-kit import-bookshelf [OPTIONS] DESIGN.def --lef CELLS.lef\n"
        "\n"
        "Converts a Bookshelf design into an orvalen netlist. Fixed nodes (terminals,\n"
        "and nodes the .pl marks /FIXED) are left out with their pins; every movable\n"
        "node on a net becomes a cell, numbered 1, 2, 3 ... in the order of the .nodes\n"
        "file; nets are numbered anew in file order with the weights of the .wts file\n"
        "(1 without one); a node on more than five nets keeps its first five. The map\n"
        "keeps what export-pl needs: every node, its size, the fixed nodes' positions\n"
        "and the rows of the .scl. Prints a summary of what it changed and lost.\n"
        "\n"
        "A DEF design with its LEF library is converted the same way, as the design\n"
        "export-bookshelf writes of it: FIXED components and the design's pins are the\n"
        "fixed nodes.\n",
    .options = kOptions,
    .run = importBookshelf,
};

namespace {

const Command& kCommand = importBookshelfCommand;

int importBookshelf(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  BookshelfFiles files;
  std::string stem;
  std::string error;
  const auto lef = options.value("lef");
  // A --lef settles it whatever the file is called, and so does a single argument with a DEF path.
  // Thus chip.def without --lef still comes this way and gets the message about the missing
  // library, not one about .aux files.
  const bool def = lef || (options.positional.size() == 1 && isDefPath(options.positional[0]));
  if (def) {
    if (!lef) {
      return kCommand.usageError(io, "give the cell library of the DEF design with --lef");
    }
    // The count is tested again because --lef alone leads here too, with no argument or with
    // several. It also guards the reads of positional[0] below.
    if (options.positional.size() != 1 || options.has("nodes") || options.has("nets") ||
        options.has("wts") || options.has("pl") || options.has("scl")) {
      return kCommand.usageError(io, "give one DESIGN.def, and no Bookshelf files beside it");
    }
    // Folder and extension are dropped: designs/chip.def gives chip, so the default outputs are
    // chip.orvalen and chip.map in the working directory, not beside the input.
    stem = std::filesystem::path(options.positional[0]).stem().string();
  } else if (options.positional.size() == 1 && !options.has("nodes") && !options.has("nets")) {
    // The .aux file has to be opened before the output check, since it is what names the other
    // inputs to check against.
    const auto fromAux = filesFromAux(options.positional[0], error);
    if (!fromAux) {
      return kCommand.failure(io, error);
    }
    files = *fromAux;
    // Files given beside the .aux stand in for the ones it names.
    for (const auto& [option, slot] :
         {std::pair{"wts", &files.wts}, std::pair{"pl", &files.pl}, std::pair{"scl", &files.scl}}) {
      if (const auto given = options.value(option)) {
        *slot = *given;
      }
    }
    stem = std::filesystem::path(options.positional[0]).stem().string();
  } else if (options.positional.empty() && options.has("nodes") && options.has("nets")) {
    // Both values exist by the branch condition. The other three are optional and are left empty
    // when not given.
    files.nodes = *options.value("nodes");
    files.nets = *options.value("nets");
    files.wts = options.value("wts").value_or("");
    files.pl = options.value("pl").value_or("");
    files.scl = options.value("scl").value_or("");
    // No .aux file lends its name here, so the .nodes file does: a/chip.nodes gives chip.
    stem = std::filesystem::path(files.nodes).stem().string();
  } else {
    // Catches the mixtures left over, such as an .aux file with --nodes beside it, --nodes without
    // --nets, or two arguments.
    return kCommand.usageError(io, "give one .aux file, or --nodes and --nets");
  }
  // Zero stands for a width not given. It cannot be confused with a real request, because the
  // parser below accepts nothing under 4.
  std::int32_t width = 0;
  if (const auto w = options.value("width")) {
    const auto parsed = parseWholeNumber(*w, 4, INT32_MAX);
    if (!parsed)
      return kCommand.usageError(io, "--width takes a whole number from 4 to 2147483647");
    // The parsed range ends at INT32_MAX, so the narrowing loses nothing.
    width = static_cast<std::int32_t>(*parsed);
  }
  const std::string netlistPath = options.value("output").value_or(stem + ".orvalen");
  const std::string mapPath = options.value("map").value_or(stem + ".map");
  // The two outputs are checked in one list, together with the inputs of whichever branch follows.
  const NamedFile outputs[] = {{"the netlist", netlistPath}, {"the map", mapPath}};
  std::optional<BookshelfDesign> design;
  if (def) {
    const NamedFile inputs[] = {{"the DEF design", options.positional[0]},
                                {"the LEF library", *lef}};
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
    auto read = readLefDefDesign(options.positional[0], *lef, error);
    if (!read) {
      return kCommand.failure(io, error);
    }
    // Only the design is needed from here on, so it is moved out and the rest of what was read is
    // released with this block.
    design = std::move(read->design);
  } else {
    // With --nodes and --nets there is no positional argument, so the first entry falls back to an
    // empty name instead of indexing an empty list. Optional files not given are listed with empty
    // names as well.
    const NamedFile inputs[] = {
        {"the .aux file", options.positional.empty() ? std::string() : options.positional[0]},
        {"the .nodes file", files.nodes},
        {"the .nets file", files.nets},
        {"the .wts file", files.wts},
        {"the .pl file", files.pl},
        {"the .scl file", files.scl}};
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
    design = readBookshelf(files, error);
  }
  // Serves the Bookshelf reader, since the DEF branch has already returned on failure.
  if (!design) {
    return kCommand.failure(io, error);
  }
  // The design is kept after this step because the map is made from the design and the conversion
  // together.
  const auto converted = convertToNetlist(*design, width, error);
  if (!converted) {
    return kCommand.failure(io, error);
  }
  const Conversion& conversion = *converted;
  // Both files or neither, and the summary before they are in place: a
  // summary that cannot be written leaves the files there were.
  OutputFiles written;
  if (auto problem =
          written.prepare(netlistPath, netlistText(conversion.netlist, conversion.width))) {
    return kCommand.failure(io, *problem);
  }
  if (auto problem = written.prepare(mapPath, formatDesignMap(*design, conversion))) {
    return kCommand.failure(io, *problem);
  }
  std::string summary;
  for (const std::string& line : conversion.summary) {
    summary += line + '\n';
  }
  summary += "wrote " + netlistPath + " and " + mapPath + '\n';
  if (!kCommand.writeOut(io, summary)) {
    return kFailure;
  }
  if (auto problem = written.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
