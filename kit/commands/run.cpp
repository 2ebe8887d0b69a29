#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "design/move_budget.h"
#include "design/report.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/frames.h"
#include "kit/formats/stage_trace.h"
#include "kit/io/budgeted_command_line.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/cost_curve.h"
#include "kit/pictures/placement_picture.h"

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
    "  --moves-per-cell K\n"
    "                   choose M so that the run makes about K moves for each cell\n"
    "                   of the netlist (K: a positive number, 0.5 or 200); leave M\n"
    "                   out, or write - in its place to give Beta. The M chosen is\n"
    "                   written on standard error\n"
    "  --trace F        write one CSV row per temperature stage to F\n"
    "  --svg F          draw the final placement to F\n"
    "  --curve F        draw cost and best cost by stage to F\n"
    "  --frames DIR     keep the working placement at the end of every stage in the\n"
    "                   folder DIR: DIR/frame-0001.txt and on, each with its stage,\n"
    "                   temperature and costs, and DIR/frames.txt naming them\n"
    "  --every K        with --frames, keep only every K-th stage (and the first and\n"
    "                   the last)\n"
    "  --progress       show the stage, the moves, the best cost and the time left\n"
    "                   on standard error when it is a terminal, redrawn as stages end\n"
    "  -h, --help       show this help\n";

constexpr OptionDefinition kOptions[] = {
    {"seed", '\0', true},   {"moves-per-cell", '\0', true}, {"trace", '\0', true},
    {"svg", '\0', true},    {"curve", '\0', true},          {"progress", '\0', false},
    {"frames", '\0', true}, {"every", '\0', true},          {"help", 'h', false}};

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

std::int64_t millisecondsOf(WallClockReading reading) {
  return reading.seconds * 1000 + reading.milliseconds;
}

// The progress line, redrawn as stages end and every few thousand moves of a
// long stage: at most ten times a second, and always for the last stage.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& err, std::function<WallClockReading()> clock, double beta,
                  std::size_t width)
      : err_(err),
        clock_(std::move(clock)),
        beta_(beta),
        width_(width),
        start_(millisecondsOf(clock_())) {}

  void see(const StageRecord& s) {
    learn(s.stage, s.temperature, s.effort);
    moves_ += s.moves;
    const std::int64_t now = millisecondsOf(clock_());
    if (shown_ && s.stage < stages_ && now - drawn_ < 100) {
      return;
    }
    show({s.stage, stages_, moves_, totalMoves_, s.bestCost, s.temperature, {}}, now);
  }
  void tick(const StageProgress& p) {
    learn(p.stage, p.temperature, p.effort);
    const std::int64_t now = millisecondsOf(clock_());
    if (shown_ && now - drawn_ < 100) {
      return;
    }
    show({p.stage, stages_, moves_ + p.moves, totalMoves_, p.bestCost, p.temperature, {}}, now);
  }
  bool shown() const { return shown_; }

 private:
  // Stage 1 runs at T0 with M moves: the whole schedule follows from it.
  void learn(std::int32_t stage, double temperature, std::int32_t effort) {
    if (stage == 1 && !learned_) {
      stages_ = stageCount(temperature).value_or(1);
      totalMoves_ = scheduleMoves(ScheduleParameters{temperature, effort, beta_}).value_or(0);
      moves_ = 0;
      learned_ = true;
    }
  }
  void show(ProgressReading reading, std::int64_t now) {
    drawn_ = now;
    shown_ = true;
    const std::int64_t done = reading.moves;
    const std::int64_t elapsed = now - start_;
    if (elapsed > 0 && done > 0 && totalMoves_ >= done) {
      reading.secondsLeft = static_cast<std::int64_t>(static_cast<double>(totalMoves_ - done) *
                                                      static_cast<double>(elapsed) /
                                                      static_cast<double>(done) / 1000.0);
    }
    err_ << progressLine(reading, width_) << std::flush;
  }

  std::ostream& err_;
  std::function<WallClockReading()> clock_;
  double beta_;
  std::size_t width_;
  std::int64_t start_;
  std::int64_t drawn_ = 0;
  bool shown_ = false;
  bool learned_ = false;
  std::int32_t stages_ = 1;
  std::int64_t totalMoves_ = 0;
  std::int64_t moves_ = 0;
};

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
  const std::vector<std::string_view> positional(options.positional.begin(),
                                                 options.positional.end());
  std::optional<MovesPerCell> budget;
  std::optional<CommandLine> budgetedLine;
  if (const auto text = options.value("moves-per-cell")) {
    budget = parseMovesPerCell(*text);
    if (!budget) {
      return kCommand.usageError(io,
                                 "--moves-per-cell takes a positive number, such as 0.5 or 200");
    }
    std::string error;
    budgetedLine = budgetedCommandLine(positional, error);
    if (!budgetedLine) {
      return kCommand.usageError(io, error);
    }
  }
  const auto framesFolder = options.value("frames");
  std::int32_t every = 1;
  if (const auto text = options.value("every")) {
    if (!framesFolder) {
      return kCommand.usageError(io, "--every goes with --frames");
    }
    const auto value = parseWholeNumber(*text, 1, INT32_MAX);
    if (!value) {
      return kCommand.usageError(io, "--every takes a whole number from 1 to 2147483647");
    }
    every = static_cast<std::int32_t>(*value);
  }
  // The schedule as the command line gives it (M aside, which a budget may
  // choose), for the frames to expect and the progress to count.
  const std::optional<CommandLine> givenLine =
      budgetedLine ? budgetedLine : parseCommandLine(positional);
  // The outputs are checked before the annealing, which may take long.
  const std::string netlistPath = options.positional.empty() ? "" : options.positional[0];
  std::vector<NamedFile> outputs;
  for (const auto& [option, what] :
       {std::pair{"trace", "the trace"}, {"svg", "the SVG"}, {"curve", "the curve"}}) {
    if (const auto path = options.value(option)) {
      outputs.push_back({what, *path});
    }
  }
  if (framesFolder) {
    const auto stages = givenLine ? stageCount(givenLine->parameters.T0) : std::nullopt;
    for (const std::int32_t stage : keptStages(stages.value_or(0), every)) {
      const std::string name = frameFileName(stage);
      outputs.push_back({std::string("the frame ").append(name), inFolder(*framesFolder, name)});
    }
    outputs.push_back({"the frames index", inFolder(*framesFolder, kFrameIndexName)});
  }
  const NamedFile inputs[] = {{"the netlist", netlistPath}};
  if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
    return kCommand.failure(io, *problem);
  }
  std::uint32_t seedUsed = 0;  // for the pictures' titles
  const SeedSource seedSource = [&]() -> std::uint32_t {
    if (seed)
      return seedUsed = *seed;
    const std::uint32_t now = io.clocks.calendarSeconds();
    io.err << "orvalen-kit run: seed " << now << "\n";
    return seedUsed = now;
  };

  const bool progress = options.has("progress") && io.errIsTerminal;
  RunOptions watch;
  watch.recordStages = options.has("trace") || options.has("curve");
  std::optional<ProgressDisplay> display;
  if (progress) {
    display.emplace(io.err, io.clocks.wallClock,
                    givenLine ? givenLine->parameters.Beta : ScheduleParameters{}.Beta,
                    io.errColumns > 0 ? io.errColumns : standardErrorWidth());
    watch.observer = [&](const StageRecord& s) { display->see(s); };
    watch.tick = [&](const StageProgress& p) { display->tick(p); };
  }
  std::optional<FrameKeeper> frames;
  if (framesFolder) {
    frames.emplace(every);
    watch.placementObserver = [&](const StageRecord& s, const StageRows& rows) {
      frames->see(s, rows);
    };
  }
  std::vector<StageRecord> stages;
  std::optional<std::string> placementSvg;
  const bool drawsPlacement = options.has("svg");
  CurveView curveView;
  const RunFinished finished = [&](const Netlist& netlist, const RunResult& result) {
    stages = result.stages;
    if (result.outcome == RunOutcome::kFinished) {
      ScheduleParameters parameters = givenLine ? givenLine->parameters : ScheduleParameters{};
      if (budget) {
        chooseM(*budget, netlist, parameters);
      }
      curveView.design = netlistPath;
      curveView.subtitle = describeRun(seedUsed, parameters);
      if (options.has("curve")) {
        curveView.startCost = startingCost(netlist);
      }
    }
    if (drawsPlacement && result.outcome == RunOutcome::kFinished) {
      PlacementView view;
      view.design = curveView.design;
      view.subtitle = curveView.subtitle;
      placementSvg = drawPlacement(FinalReport{result.bestRows, result.bestCost}, netlist, view);
      requireWholeSvg(*placementSvg);
    }
  };
  std::ostringstream out;
  // A failed allocation inside the stream reaches the run, which reports it.
  out.exceptions(std::ios::badbit);
  const Clocks clocks{io.clocks.wallClock, seedSource};
  if (budget) {
    watch.prepare = [&](const Netlist& netlist, ScheduleParameters& parameters) {
      if (const auto chosen = chooseM(*budget, netlist, parameters)) {
        io.err << "orvalen-kit run: " << *chosen << "\n";
      }
    };
  }
  const int status = runCommandLine(positional, clocks, out, io.err, watch, finished);
  if (display && display->shown()) {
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
    const std::string picture = drawCurve(stages, curveView);
    requireWholeSvg(picture);
    if (auto problem = files.prepare(*curve, picture)) {
      return kCommand.failure(io, *problem);
    }
  }
  if (frames) {
    for (const auto& [name, content] : frames->files()) {
      if (auto problem = files.prepare(inFolder(*framesFolder, name), content)) {
        return kCommand.failure(io, *problem);
      }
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
