/*
 * Builds an HTML page from either an annealing run or a chip design. The function view sorts the
 * arguments into the two forms: viewDesign reads a design with a placement and evaluates it, while
 * the rest of view reads a netlist with its report and adds node names, cost curve and frames as
 * asked. Both fill a content structure that points to data held by local variables, pass it to the
 * page builder and write the returned text in one call.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/design_map.h"
#include "design/evaluation.h"
#include "design/file_kind.h"
#include "design/lefdef_design.h"
#include "design/report.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/frames.h"
#include "kit/formats/stage_trace.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "kit/io/placed_design.h"
#include "kit/pictures/view_page.h"

namespace orvalen::kit {
namespace {

int view(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "the page to write (required)"},
    {"map", '\0', "MAP", "the map import-bookshelf wrote, for the node names"},
    {"trace", '\0', "F", "the trace of the run (run --trace), for the cost curve"},
    {"frames", '\0', "DIR",
     "the frames of the run (run --frames); at most 400 of them\n"
     "and about 2,000,000 cell places in all go into the page,\n"
     "spread evenly, the first and the last among them"},
    {"lef", '\0', "F", "the LEF cell library of a DEF design"},
    kHelpOption,
};

}  // namespace

extern constinit const Command viewCommand{
    .name = "view",
    .summary = "write an HTML page to explore a placement, its frames and its curve",
    .description =
        "usage: orvalen-kit view NETLIST REPORT [--map MAP] [--trace F] [--frames DIR] -o "
        "page.html\n"
        "       orvalen-kit view DESIGN.aux PLACEMENT.pl -o page.html\n"
        "       orvalen-kit view DESIGN.def [PLACED.def] --lef CELLS.lef -o page.html\n"
        "\n"
        "Writes one HTML page, with its script and data inside, to explore the placement\n"
        "of a final report (the standard output of orvalen) in a browser: drag to pan,\n"
        "the wheel or + and - to zoom, point at a cell for its number, node and nets\n"
        "(their boxes light up), find a cell by number or node name. With --frames the\n"
        "slider replays the stages; with --trace the cost curve is beside it.\n"
        "\n"
        "Given a Bookshelf design's .aux file, the page shows a placement of it (a .pl\n"
        "file, legal or not) in the design's own units: the rows, the fixed nodes where\n"
        "the design puts them, the movable nodes coloured by their share of the wire\n"
        "length, each node that makes the placement illegal outlined by its kind; point\n"
        "at a node for its size, place, faults and nets, find a node by name.\n"
        "A DEF design with its LEF library is shown the same way, in database units,\n"
        "placed as its own components are, or as those of PLACED.def.\n",
    .options = kOptions,
    .notes =
        "Open the page with '#selftest' after its name and it checks itself and writes\n"
        "what it found at its foot.\n",
    .run = view,
};

namespace {

const Command& kCommand = viewCommand;

// The help of --frames repeats this limit and the next as text, so a change here needs one there.
constexpr std::size_t kMostFrames = 400;
// Bounds frames times cells. It takes over above 5,000 cells, where 2,000,000 / 5,000 is just the
// 400 frames of the other limit.
constexpr std::size_t kMostFramePlaces = 2'000'000;

// Turns runs/a.txt into a.txt. A path without a slash comes back whole, and one that ends in a
// slash gives an empty name.
std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The form of a Bookshelf design and a placement of it.
int viewDesign(const ParsedOptions& options, KitIo& io) {
  // The value that comes back is already an exit status, so it is returned as it is.
  if (const auto refused = designUsageError(kCommand, options, io)) {
    return *refused;
  }
  const auto lef = options.value("lef");
  // Only the form for a run reads these three, so here they would have no effect; the refusal
  // tells the user so.
  if (options.has("map") || options.has("trace") || options.has("frames")) {
    return kCommand.usageError(io,
                               "--map, --trace and --frames show a run, not a design's placement");
  }
  const std::string auxPath = options.positional[0];
  // A DEF design given alone is placed as its own components are.
  const std::string plPath = options.positional.back();
  const std::string output = *options.value("output");
  std::string error;
  const NamedFile outputs[] = {{"the page", output}};
  const auto placed = readDesignAndPlacement(auxPath, plPath, lef, outputs, -1, error);
  if (!placed) {
    return kCommand.failure(io, error);
  }
  const BookshelfDesign* const design = &placed->design;
  const auto& placement = placed->placement;
  const Evaluation evaluation = evaluatePlacement(*design, placement, placed->notes);
  // The content takes bare pointers, so placed and evaluation must live until designViewPage has
  // returned.
  DesignViewContent content;
  // For a lone a.def both paths are the same, and the title reads "a.def of a.def".
  content.title = baseName(plPath) + " of " + baseName(auxPath);
  content.design = &*design;
  content.placement = &placement;
  content.evaluation = &evaluation;
  if (auto problem = writeOutputFile(output, designViewPage(content))) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

int view(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  // The first name picks the form. A .aux needs its placement beside it, so a lone .aux without
  // --lef passes this test and the next and ends in the usage error below.
  if (options.positional.size() == 2 && isAuxPath(options.positional[0])) {
    return viewDesign(options, io);
  }
  // The --lef option alone is enough to choose this form, whatever the files are called; without
  // it the first name must be that of a DEF file.
  if (!options.positional.empty() && options.positional.size() <= 2 &&
      (options.has("lef") || isDefPath(options.positional[0]))) {
    return viewDesign(options, io);
  }
  // Tested here because the value of --output is read just below without a further check.
  if (options.positional.size() != 2 || !options.has("output")) {
    return kCommand.usageError(io, "give NETLIST, REPORT and -o FILE");
  }
  const std::string output = *options.value("output");
  std::vector<NamedFile> inputs = {{"the netlist", options.positional[0]},
                                   {"the report", options.positional[1]}};
  const auto mapPath = options.value("map");
  const auto tracePath = options.value("trace");
  const auto framesFolder = options.value("frames");
  if (mapPath) {
    inputs.push_back({"the map", *mapPath});
  }
  if (tracePath) {
    inputs.push_back({"the trace", *tracePath});
  }
  if (framesFolder) {
    // The index and the frames it names count as inputs, so the check also covers a page path that
    // would fall on one of them. If the index does not read, frameFilesIn gives an empty list and
    // readFrames tells the reason later.
    inputs.push_back({"the frames index", inFolder(*framesFolder, kFrameIndexName)});
    const std::vector<NamedFile> frameFiles = frameFilesIn(*framesFolder);
    inputs.insert(inputs.end(), frameFiles.begin(), frameFiles.end());
  }
  const NamedFile outputs[] = {{"the page", output}};
  if (const auto problem = checkOutputs(inputs, outputs)) {
    return kCommand.failure(io, *problem);
  }
  std::string error;
  // The netlist held here is also the measure for the other files: the map is read against its
  // cell count and the frames against the netlist itself.
  const auto fitted = readFittingReport(options.positional[0], options.positional[1], error);
  if (!fitted) {
    return kCommand.failure(io, error);
  }
  // Declared outside the block that fills it, because the content keeps a pointer to it until the
  // page is built.
  std::optional<CellNames> names;
  if (mapPath) {
    auto input = TextInput::open(*mapPath, error);
    // A map that does not open is not read; one test covers both failures.
    auto map = input ? readDesignMap(*input, fitted->netlist.cellCount(), error) : std::nullopt;
    if (!map) {
      return kCommand.failure(io, error);
    }
    names = std::move(map->names);
  }
  ViewContent content;
  content.title = baseName(options.positional[1]);
  content.netlist = &fitted->netlist;
  content.report = &fitted->report;
  content.names = names ? &*names : nullptr;
  if (tracePath) {
    auto input = TextInput::open(*tracePath, error);
    const auto trace = input ? readTrace(*input, error) : std::nullopt;
    if (!trace) {
      return kCommand.failure(io, error);
    }
    for (const TracedStage& s : *trace) {
      content.trace.push_back({s.stage, s.temperature, s.cost, s.bestCost});
    }
  }
  if (framesFolder) {
    // All frames are read and checked before they are thinned, so a faulty frame stops the command
    // even if the page would have left it out.
    auto frames = readFrames(*framesFolder, fitted->netlist, error);
    if (!frames) {
      return kCommand.failure(io, error);
    }
    // At least 1, which keeps the division below from dividing by zero.
    const std::size_t cells =
        std::max<std::size_t>(1, static_cast<std::size_t>(fitted->netlist.cellCount()));
    // With 10,000 cells the quotient is 200 and wins over 400; with 1,000 cells it is 2,000 and
    // 400 wins. Above 2,000,000 cells it is 0, which thinnedFrames raises to 2, so the first and
    // last frames still get in.
    for (const std::size_t k :
         thinnedFrames(frames->size(), std::min(kMostFrames, kMostFramePlaces / cells))) {
      // The indexes rise strictly, so no frame is moved from twice.
      content.frames.push_back(std::move((*frames)[k]));
    }
  }
  if (auto problem = writeOutputFile(output, viewPage(content))) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
