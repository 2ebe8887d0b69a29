#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "kit/commands.h"
#include "kit/options.h"
#include "kit/output_files.h"
#include "kit/placement_files.h"
#include "kit/stage_trace.h"
#include "kit/svg_drawing.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit run [OPTIONS] NETLIST [T0] [M] [Beta]\n"
    "\n"
    "Runs the placer as orvalen does, with a seed of your choice: standard output,\n"
    "standard error and exit status are those of orvalen seeded with the same value.\n"
    "Without --seed the seed is the calendar time, written on standard error so that\n"
    "the run can be repeated.\n"
    "\n"
    "options:\n"
    "  --seed S         the seed, a whole number from 0 to 4294967295\n"
    "  --trace F        write one CSV row per temperature stage to F\n"
    "  --svg F          draw the final placement to F\n"
    "  --curve F        draw cost and best cost by stage to F\n"
    "  --progress       show the progress on standard error when it is a terminal\n"
    "  -h, --help       show this help\n";

constexpr OptionDefinition kOptions[] = {{"seed", '\0', true},      {"trace", '\0', true},
                                         {"svg", '\0', true},       {"curve", '\0', true},
                                         {"progress", '\0', false}, {"help", 'h', false}};

std::optional<std::uint32_t> parseSeed(const std::string& text) {
  if (text.empty() || text.size() > 10 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const unsigned long long value = std::stoull(text);
  if (value > 0xFFFFFFFFull) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

const Subcommand kCommand{"run", kHelp, kOptions};

}  // namespace

int run(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  std::optional<std::uint32_t> seed;
  if (const auto text = options.value("seed")) {
    seed = parseSeed(*text);
    if (!seed)
      return kCommand.usageError(io, "--seed takes a whole number from 0 to 4294967295");
  }
  // The outputs are checked before the annealing, which may take long.
  const std::string netlistPath = options.positional.empty() ? "" : options.positional[0];
  std::vector<NamedFile> outputs;
  for (const auto& [option, what] :
       {std::pair{"trace", "the trace"}, {"svg", "the SVG"}, {"curve", "the curve"}}) {
    if (const auto path = options.value(option)) {
      outputs.push_back({what, *path});
    }
  }
  const NamedFile inputs[] = {{"the netlist", netlistPath}};
  if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
    return kCommand.failure(io, *problem);
  }
  const SeedSource seedSource = [&]() -> std::uint32_t {
    if (seed)
      return *seed;
    const std::uint32_t now = io.clocks.calendarSeconds();
    io.err << "orvalen-kit run: seed " << now << "\n";
    return now;
  };

  const bool progress = options.has("progress") && io.errIsTerminal;
  RunOptions watch;
  watch.recordStages = options.has("trace") || options.has("curve");
  bool progressShown = false;
  if (progress) {
    watch.observer = [&](const StageRecord& s) {
      progressShown = true;
      io.err << "\rstage " << s.stage << "  T " << shortNumber(s.temperature).substr(0, 10)
             << "  cost " << s.endCost << "  best " << s.bestCost << "\033[K" << std::flush;
    };
  }
  std::vector<StageRecord> stages;
  std::optional<std::string> placementSvg;
  const bool drawsPlacement = options.has("svg");
  const RunFinished finished = [&](const Netlist& netlist, const RunResult& result) {
    stages = result.stages;
    if (drawsPlacement && result.outcome == RunOutcome::kFinished) {
      placementSvg =
          drawPlacement(FinalReport{result.bestRows, result.bestCost}, netlist, std::nullopt);
      requireWholeSvg(*placementSvg);
    }
  };
  const std::vector<std::string_view> positional(options.positional.begin(),
                                                 options.positional.end());
  std::ostringstream out;
  // A failed allocation inside the stream reaches the run, which reports it.
  out.exceptions(std::ios::badbit);
  const int status = runCommandLine(positional, Clocks{io.clocks.wallClock, seedSource}, out,
                                    io.err, watch, finished);
  if (progressShown) {
    io.err << "\r\033[K" << std::flush;
  }
  const std::string report = out.str();
  if (status != 0) {
    // orvalen failed and said why: its output alone, and no file beside it.
    kCommand.writeOut(io, report);
    return status;
  }
  const auto svgPath = options.value("svg");
  if (svgPath && !placementSvg) {
    // orvalen said why it placed nothing; its output stays as it is.
    if (!kCommand.writeOut(io, report)) {
      return kFailure;
    }
    return kCommand.failure(
        io, "cannot draw " + *svgPath + ": the netlist " + netlistPath + " gave no placement");
  }
  // Every file or none, and the report before they are in place: a report
  // that cannot be written leaves the files there were.
  OutputFiles files;
  if (const auto trace = options.value("trace")) {
    if (auto problem = files.prepare(*trace, traceOf(stages))) {
      return kCommand.failure(io, *problem);
    }
  }
  if (svgPath) {
    if (auto problem = files.prepare(*svgPath, *placementSvg)) {
      return kCommand.failure(io, *problem);
    }
  }
  if (const auto curve = options.value("curve")) {
    const std::string picture = drawCurve(stages);
    requireWholeSvg(picture);
    if (auto problem = files.prepare(*curve, picture)) {
      return kCommand.failure(io, *problem);
    }
  }
  if (!kCommand.writeOut(io, report)) {
    return kFailure;
  }
  if (auto problem = files.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace orvalen::kit
