/*
 * Turns a final report back into a .pl placement, with the help of the map that ties cells to node
 * names. The report is read together with its netlist, and the map is then read against the number
 * of cells in that netlist. A map of the whole design leads to a full export, one of cell names to
 * plain lattice positions. The placement and its summary go to different places, depending on
 * whether an output file was named.
 */
#include "design/design_map.h"
#include "design/lattice_mapping.h"
#include "design/report.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {
namespace {

int exportPl(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"map", '\0', "F", "the map written by import-bookshelf (required)"},
    {"output", 'o', "F",
     "write the .pl to F (default: standard output); the summary\n"
     "then goes to standard output, else to standard error"},
    kHelpOption,
};

}  // namespace

extern constinit const Command exportPlCommand{
    .name = "export-pl",
    .summary = "turn a final report back into a Bookshelf .pl placement",
    .description =
        "usage: orvalen-kit export-pl NETLIST REPORT --map MAP [-o out.pl]\n"
        "\n"
        "Turns a final report (the standard output of orvalen) back into a Bookshelf .pl\n"
        "placement of the design the map was imported from. Every node of the design is\n"
        "written: fixed nodes where the design put them, marked /FIXED; the cells on\n"
        "the rows of the design's .scl, legalised: the lattice rows spread over the\n"
        "rows, each cell on a site, inside the core, overlapping nothing, in its lattice\n"
        "row's left-to-right order, moved to the nearest row with room when its own is\n"
        "full; the nodes on no net where room is left. Without rows (or with a map that\n"
        "names the cells only) a cell in lattice row r and column c (both from 0) stands\n"
        "at x = 4 c, y = 4 r, and the placement is not legal.\n",
    .options = kOptions,
    .run = exportPl,
};

namespace {

const Command& kCommand = exportPlCommand;

int exportPl(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 2 || !options.has("map")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and --map MAP");
  }
  const std::string mapPath = *options.value("map");
  const auto output = options.value("output");
  {
    const NamedFile inputs[] = {{"the netlist", options.positional[0]},
                                {"the report", options.positional[1]},
                                {"the map", mapPath}};
    // Stays empty without -o. The check is still made, because the placement then goes to standard
    // output, whose descriptor is passed along with the files.
    std::vector<NamedFile> outputs;
    if (output) {
      outputs.push_back({"the .pl", *output});
    }
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
  }
  std::string error;
  const auto fitted = readFittingReport(options.positional[0], options.positional[1], error);
  if (!fitted)
    return kCommand.failure(io, error);
  const Netlist& netlist = fitted->netlist;
  const auto map = readMapOfEveryCell(mapPath, netlist.cellCount(), error);
  if (!map)
    return kCommand.failure(io, error);

  ExportedPlacement exported;
  // The full export can fail, and it brings its own summary. The lattice form needs just the
  // report and the names, and leaves the summary empty.
  if (map->wholeDesign) {
    auto whole = exportDesign(*map, *fitted, error);
    if (!whole) {
      return kCommand.failure(io, error);
    }
    exported = std::move(*whole);
  } else {
    exported.pl = latticePl(fitted->report, map->names);
  }
  std::string summary;
  for (const std::string& line : exported.summary) {
    summary += line + "\n";
  }
  // Without -o the placement itself takes standard output, so the summary moves to standard error
  // and cannot end up inside a redirected .pl file. It is written after the placement, and not at
  // all if that could not be written.
  if (!output) {
    if (!kCommand.writeOut(io, exported.pl)) {
      return kFailure;
    }
    io.err << summary;
    return 0;
  }
  OutputFiles files;
  if (auto problem = files.prepare(*output, exported.pl)) {
    return kCommand.failure(io, *problem);
  }
  // In place before the summary says so; put back when it cannot.
  if (auto problem = files.place()) {
    return kCommand.failure(io, *problem);
  }
  // The file is already in place here but not yet kept, so returning on a failed write lets it be
  // put back: a run that could not report its success leaves no new placement behind.
  if (!kCommand.writeOut(io, summary + "wrote " + *output + "\n")) {
    return kFailure;
  }
  // Makes the placed file final. It has to come after the last step that can fail, since nothing
  // is put back from here on.
  files.keep();
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
