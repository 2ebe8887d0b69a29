/*
 * Turns the saved frames of a run into one SVG file that plays them. The options are checked
 * first, then the paths, then the netlist is read, and then the frames, which are read against
 * that netlist. The frames are thinned to a limit, drawn into one string in memory, and written as
 * the last step, so an error found earlier returns before the output file is written. Steps that
 * can fail here hand back either a result or a message, and the message becomes the command's
 * failure.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "design/report.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/frames.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "kit/pictures/animation.h"

namespace orvalen::kit {
namespace {

// Declared ahead of its body because the command object below stores its address, while the body
// in turn uses that object through kCommand.
int animate(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "the SVG file to write (required)"},
    {"seconds", '\0', "S", "how long one play takes, from 1 to 600 (default 10)"},
    kHelpOption,
};

}  // namespace

extern constinit const Command animateCommand{
    .name = "animate",
    .summary = "draw the frames of a run as one animated SVG",
    .description =
        "usage: orvalen-kit animate NETLIST DIR -o run.svg [--seconds S]\n"
        "\n"
        "Draws the frames of a run (run --frames DIR) as one animated SVG that plays\n"
        "the run from the hot start to the final placement, with the stage, the\n"
        "temperature and the cost of each frame, and then plays it again. Each cell\n"
        "keeps one colour all through, the colour of where it ends: the end is a\n"
        "smooth field of colour, the start a noise of it. A frame is one small picture\n"
        "of one pixel per slot, so the file grows with the slots, not with elements.\n"
        "At most 120 frames, and about 4,000,000 slots in all, go into the picture,\n"
        "spread evenly, the first and the last among them.\n",
    .options = kOptions,
    .run = animate,
};

namespace {

const Command& kCommand = animateCommand;

constexpr std::size_t kMostFrames = 120;
constexpr std::size_t kMostSlots = 4'000'000;

int animate(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  // A value here is the exit status to end with; an empty one means the options are filled in and
  // the work goes on.
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 2 || !options.has("output")) {
    return kCommand.usageError(io, "give NETLIST, DIR and -o FILE");
  }
  double seconds = 10.0;
  if (const auto text = options.value("seconds")) {
    const auto value = parseRealNumber(*text);
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well. 1 and 600 pass; 0.5 and 601 do not.
    if (!value || !(*value >= 1.0 && *value <= 600.0)) {
      return kCommand.usageError(io, "--seconds takes a number from 1 to 600");
    }
    seconds = *value;
  }
  const std::string output = *options.value("output");
  const std::string folder = options.positional[1];
  std::vector<NamedFile> inputs = {{"the netlist", options.positional[0]},
                                   {"the frames index", inFolder(folder, kFrameIndexName)}};
  // The frame files join the inputs so that the check of the output path covers them as well as
  // the index.
  const std::vector<NamedFile> frameFiles = frameFilesIn(folder);
  inputs.insert(inputs.end(), frameFiles.begin(), frameFiles.end());
  const NamedFile outputs[] = {{"the SVG", output}};
  if (const auto problem = checkOutputs(inputs, outputs)) {
    return kCommand.failure(io, *problem);
  }
  std::string error;
  const auto netlist = readPlacedNetlist(options.positional[0], error);
  if (!netlist) {
    return kCommand.failure(io, error);
  }
  auto frames = readFrames(folder, *netlist, error);
  if (!frames) {
    return kCommand.failure(io, error);
  }
  if (frames->empty()) {
    return kCommand.failure(io, "the frames of " + folder + " are none: the run placed nothing");
  }
  // At least 1, because the slot limit is divided by this below and a netlist may have no cells.
  const std::size_t cells =
      std::max<std::size_t>(1, static_cast<std::size_t>(netlist->cellCount()));
  std::vector<Frame> shown;
  // The smaller limit wins: with 10,000 cells the slots would allow 400 frames, so 120 holds; with
  // 100,000 cells they allow 40.
  for (const std::size_t k :
       thinnedFrames(frames->size(), std::min(kMostFrames, kMostSlots / cells))) {
    // Moving empties the source frame, so the chosen indices must differ from one another, and the
    // frames list must not be read after this loop.
    shown.push_back(std::move((*frames)[k]));
  }
  const std::string svg = animationOf(shown, seconds);
  // Runs before the write, so that a picture it stops does not reach the file.
  requireWholeSvg(svg);
  if (auto problem = writeOutputFile(output, svg)) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
