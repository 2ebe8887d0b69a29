/*
 * Draws a placement as an SVG file, in one of two forms chosen from the arguments. An .aux design
 * with a placement, or a DEF design, goes to drawDesign, which evaluates the placement and draws
 * it with the faults found; other arguments are taken as a netlist and a final report, which draw
 * handles itself. Both forms collect their settings in a view object, check the output path
 * against the inputs before drawing, build the whole picture in memory and write it last. The two
 * forms take different options, so each refuses what it cannot use.
 */
#include "design/bookshelf.h"
#include "design/design_map.h"
#include "design/evaluation.h"
#include "design/file_kind.h"
#include "design/lefdef_design.h"
#include "design/report.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "kit/io/placed_design.h"
#include "kit/pictures/design_picture.h"
#include "kit/pictures/placement_picture.h"

namespace orvalen::kit {
namespace {

int draw(std::span<const std::string_view> arguments, KitIo& io);

// Both spellings of the colour option are entries of their own, since the parser knows options by
// name. The second is unlisted and has no help text; the help of the first mentions it. The report
// form takes one or the other, and the design form takes neither.
constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "the SVG file to write (required)"},
    {"nets", '\0', "N",
     "draw only the boxes of the N nets of largest weighted span\n"
     "(weight x span; ties by net number); in an overview, draw\n"
     "these N boxes over the cells"},
    {"map", '\0', "F", "the map written by import-bookshelf: node names in the cells"},
    {"colour", '\0', "C",
     "share: each cell's share of the weighted wire length (each\n"
     "net's weight x span split equally among its cells; the\n"
     "default); order: a hue by cell number, the netlist's order\n"
     "(also --color)"},
    {"color", '\0', "C", "", OptionRow::kUnlisted},
    {"title", '\0', "TEXT", "a line under the title, such as the seed and parameters"},
    {"lef", '\0', "F", "the LEF cell library of a DEF design"},
    kHelpOption,
};

}  // namespace

extern constinit const Command drawCommand{
    .name = "draw",
    .summary = "draw the placement of a final report as SVG",
    .description =
        "usage: orvalen-kit draw NETLIST REPORT -o placement.svg [--nets N] [--map MAP]\n"
        "                        [--colour share|order] [--title TEXT]\n"
        "       orvalen-kit draw DESIGN.aux PLACEMENT.pl -o placement.svg [--nets N]\n"
        "                        [--title TEXT]\n"
        "       orvalen-kit draw DESIGN.def [PLACED.def] --lef CELLS.lef -o placement.svg\n"
        "                        [--nets N] [--title TEXT]\n"
        "\n"
        "Draws the placement of a final report (the standard output of orvalen) as SVG:\n"
        "the rows the report holds, numbered from 1 like its rows and its columns, each\n"
        "cell a box coloured as the legend tells and labelled with its node name (with\n"
        "--map) or its number where that fits, the bounding boxes of the nets below the\n"
        "cells, and the cost in the title. Above 2,000 cells the picture is an overview:\n"
        "the cells as a field of colour, and beside it the wire density, how many net\n"
        "boxes cover each bin of slots.\n"
        "\n"
        "Given a Bookshelf design's .aux file, draws a placement of it (a .pl file, legal\n"
        "or not, of any tool) in the design's own units: the rows, the fixed nodes and\n"
        "pads where the design puts them, the movable nodes coloured by their share of\n"
        "the weighted wire length, the boxes of the N nets of largest weighted span\n"
        "(10 unless --nets says), each node that makes the placement illegal marked by\n"
        "its kind and counted as 'orvalen-kit evaluate' counts them, and beside it the\n"
        "density: the movable nodes' area in each bin against the rows' room there.\n"
        "A DEF design with its LEF library is drawn the same way, in database units,\n"
        "placed as its own components are, or as those of PLACED.def.\n",
    .options = kOptions,
    .run = draw,
};

namespace {

const Command& kCommand = drawCommand;

// The form of a Bookshelf design and a placement of it.
int drawDesign(const ParsedOptions& options, KitIo& io) {
  // The code below dereferences the output option and takes the first positional argument, so it
  // relies on this check having refused a call without them: draw does not test for -o before
  // handing over.
  if (const auto refused = designUsageError(kCommand, options, io)) {
    return *refused;
  }
  const auto lef = options.value("lef");
  // Refused with a message rather than ignored, so that nobody takes the colours or names of the
  // picture for the ones they asked for.
  if (options.has("map") || options.has("colour") || options.has("color")) {
    return kCommand.usageError(io, "--map and --colour draw a report, not a design's placement");
  }
  DesignPictureView view;
  // Without --nets the view keeps its own default count. 0 is accepted and differs from leaving
  // the option out: it asks for no net boxes.
  if (const auto n = options.value("nets")) {
    const auto count = parseWholeNumber(*n, 0, INT32_MAX);
    if (!count) {
      return kCommand.usageError(io, "--nets takes a whole number from 0 to 2147483647");
    }
    view.longestNets = *count;
  }
  const std::string auxPath = options.positional[0];
  // With one positional argument the first and the last are the same path, so a DEF design is read
  // as its own placement; with two, the last one is the placement.
  const std::string plPath = options.positional.back();
  const std::string output = *options.value("output");
  view.design = auxPath;
  view.placement = plPath;
  view.subtitle = options.value("title").value_or("");
  std::string error;
  const NamedFile outputs[] = {{"the SVG", output}};
  // This reads the files and is also given the output path, so there is no separate checkOutputs
  // call in this form. The -1 stands where evaluate passes the descriptor of standard output: no
  // report is printed there, so there is no descriptor to compare with the inputs.
  const auto placed = readDesignAndPlacement(auxPath, plPath, lef, outputs, -1, error);
  if (!placed) {
    return kCommand.failure(io, error);
  }
  const BookshelfDesign* const design = &placed->design;
  const auto& placement = placed->placement;
  // The same call as in the evaluate command, with the same arguments, so the faults marked in the
  // picture are counted as that command counts them.
  const Evaluation evaluation = evaluatePlacement(*design, placement, placed->notes);
  const std::string svg = drawDesignPlacement(*design, placement, evaluation, view);
  requireWholeSvg(svg);
  if (auto problem = writeOutputFile(output, svg)) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

// Chooses the form first, then handles the report form. The order of the tests matters: a design
// must be recognised before the check for two arguments and -o, whose message speaks of a netlist
// and a report.
int draw(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  // An .aux path counts as a design when exactly one more path follows. An .aux file alone,
  // without --lef, falls through to the usage error below.
  if (options.positional.size() == 2 && isAuxPath(options.positional[0])) {
    return drawDesign(options, io);
  }
  // One path is enough here, since a DEF file can hold its own placement. Either sign will do:
  // --lef selects this form whatever the file is called, and a DEF path selects it without --lef,
  // so that the design form answers for the missing library.
  if (!options.positional.empty() && options.positional.size() <= 2 &&
      (options.has("lef") || isDefPath(options.positional[0]))) {
    return drawDesign(options, io);
  }
  if (options.positional.size() != 2 || !options.has("output")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and -o FILE");
  }
  PlacementView view;
  if (const auto n = options.value("nets")) {
    // An empty value means two things, that --nets was not given and that its text did not parse.
    // The test therefore stands inside this branch, where only the second is possible.
    view.largestNets = parseWholeNumber(*n, 0, INT32_MAX);
    if (!view.largestNets)
      return kCommand.usageError(io, "--nets takes a whole number from 0 to 2147483647");
  }
  // Refused even when both carry the same value, so neither spelling needs to take precedence over
  // the other.
  if (options.has("colour") && options.has("color")) {
    return kCommand.usageError(io, "give --colour or --color, not both");
  }
  // Takes whichever spelling was given. With order the view is changed; share is accepted but
  // leaves the view as it was made, that being the default; any other word is refused.
  if (const auto colour =
          options.has("colour") ? options.value("colour") : options.value("color")) {
    if (*colour == "order") {
      view.colours = CellColours::kOrder;
    } else if (*colour != "share") {
      return kCommand.usageError(io, "--colour takes share or order");
    }
  }
  view.design = options.positional[0];
  view.subtitle = options.value("title").value_or("");
  const std::string output = *options.value("output");
  const auto mapPath = options.value("map");
  std::vector<NamedFile> inputs = {{"the netlist", options.positional[0]},
                                   {"the report", options.positional[1]}};
  // The map is optional, and joins the inputs only when given, so that the output path is checked
  // against it too.
  if (mapPath) {
    inputs.push_back({"the map", *mapPath});
  }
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
  // The map is read after the netlist because the number of cells it must name comes from there.
  // Without a map the view's names stay empty, and the cells are labelled by number.
  if (mapPath) {
    auto map = readMapOfEveryCell(*mapPath, fitted->netlist.cellCount(), error);
    if (!map) {
      return kCommand.failure(io, error);
    }
    // Taken over rather than copied, as the map is not used again.
    view.names = std::move(map->names);
  }
  const std::string svg = drawPlacement(fitted->report, fitted->netlist, view);
  requireWholeSvg(svg);
  if (auto problem = writeOutputFile(output, svg)) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
