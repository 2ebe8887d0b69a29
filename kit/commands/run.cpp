#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "design/bookshelf.h"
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

int run(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"seed", '\0', "S", "the seed, a whole number from 0 to 4294967295"},
    {"moves-per-cell", '\0', "K",
     "choose M so that the run makes about K moves for each cell\n"
     "of the netlist (K: a positive number, 0.5 or 200); leave M\n"
     "out, or write - in its place to give Beta. The M chosen is\n"
     "written on standard error"},
    {"trace", '\0', "F", "write one CSV row per temperature stage to F"},
    {"svg", '\0', "F", "draw the final placement to F"},
    {"curve", '\0', "F", "draw cost and best cost by stage to F"},
    {"frames", '\0', "DIR",
     "keep the working placement at the end of every stage in the\n"
     "folder DIR: DIR/frame-0001.txt and on, each with its stage,\n"
     "temperature and costs, and DIR/frames.txt naming them"},
    {"every", '\0', "K",
     "with --frames, keep only every K-th stage (and the first and\n"
     "the last)"},
    {"progress", '\0', "",
     "show the stage, the moves, the best cost and the time left\n"
     "on standard error when it is a terminal, redrawn as stages end"},
    kHelpOption,
};

}  // namespace

extern constinit const Command runCommand{
    .name = "run",
    .summary = "run the placer with a chosen seed, with a trace and pictures",
    .description =
        "usage: orvalen-kit run [OPTIONS] NETLIST [T0] [M] [Beta]\n"
        "\n"
        "Runs the placer as orvalen does, with a seed of your choice: standard output,\n"
        "standard error and exit status are those of orvalen seeded with the same value.\n"
        "Without --seed the seed is the calendar time, written on standard error so that\n"
        "the run can be repeated. A netlist orvalen cannot use fails the command (status\n"
        "1, no file written) when --trace, --svg, --curve or --frames asks for files,\n"
        "and so does the .aux file of a Bookshelf design given as the netlist\n"
        "(import-bookshelf converts a design into a netlist; place places it).\n",
    .options = kOptions,
    .run = run,
};

namespace {

const Command& kCommand = runCommand;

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

std::int64_t millisecondsOf(WallClockReading reading) {
  return reading.seconds * 1000 + reading.milliseconds;
}

// The progress line, redrawn as stages end and every few thousand moves of a
// long stage: at most ten times a second, and always for the last stage.
class ProgressDisplay {
 public:
  ProgressDisplay(std::ostream& err, std::function<WallClockReading()> clock, double beta,
                  std::function<std::size_t(bool)> measureWidth)
      : err_(err),
        clock_(std::move(clock)),
        beta_(beta),
        width_(std::move(measureWidth)),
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
    // Wider than the terminal, the line would wrap and each redraw leave a
    // line behind: the width is measured again after a resize.
    err_ << progressLine(reading, width_.width()) << std::flush;
  }

  std::ostream& err_;
  std::function<WallClockReading()> clock_;
  double beta_;
  FollowedWidth width_;
  std::int64_t start_;
  std::int64_t drawn_ = 0;
  bool shown_ = false;
  bool learned_ = false;
  std::int32_t stages_ = 1;
  std::int64_t totalMoves_ = 0;
  std::int64_t moves_ = 0;
};

// What the command line asks of a run.
struct RunRequest {
  ParsedOptions options;
  std::vector<std::string_view> positional;  // in `options`
  std::string netlistPath;
  std::optional<std::uint32_t> seed;
  std::optional<MovesPerCell> budget;
  // The schedule as the command line gives it (M aside, which a budget may
  // choose), for the frames to expect and the progress to count.
  std::optional<CommandLine> givenLine;
  std::optional<std::string> framesFolder;
  std::int32_t every = 1;
};

std::optional<int> readRequest(std::span<const std::string_view> arguments, KitIo& io,
                               RunRequest& request) {
  ParsedOptions& options = request.options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (const auto text = options.value("seed")) {
    request.seed = parseSeed(*text);
    if (!request.seed)
      return kCommand.usageError(io, "--seed takes a whole number from 0 to 4294967295");
  }
  request.positional.assign(options.positional.begin(), options.positional.end());
  std::optional<CommandLine> budgetedLine;
  if (const auto text = options.value("moves-per-cell")) {
    request.budget = parseMovesPerCell(*text);
    if (!request.budget) {
      return kCommand.usageError(io,
                                 "--moves-per-cell takes a positive number, such as 0.5 or 200");
    }
    std::string error;
    budgetedLine = budgetedCommandLine(request.positional, error);
    if (!budgetedLine) {
      return kCommand.usageError(io, error);
    }
  }
  request.framesFolder = options.value("frames");
  if (const auto text = options.value("every")) {
    if (!request.framesFolder) {
      return kCommand.usageError(io, "--every goes with --frames");
    }
    const auto value = parseWholeNumber(*text, 1, INT32_MAX);
    if (!value) {
      return kCommand.usageError(io, "--every takes a whole number from 1 to 2147483647");
    }
    request.every = static_cast<std::int32_t>(*value);
  }
  request.givenLine = budgetedLine ? budgetedLine : parseCommandLine(request.positional);
  request.netlistPath = options.positional.empty() ? "" : options.positional[0];
  return std::nullopt;
}

// Every file the run will write, against the netlist and standard output.
std::optional<std::string> checkRunOutputs(const RunRequest& request, const KitIo& io) {
  std::vector<NamedFile> outputs;
  for (const auto& [option, what] :
       {std::pair{"trace", "the trace"}, {"svg", "the SVG"}, {"curve", "the curve"}}) {
    if (const auto path = request.options.value(option)) {
      outputs.push_back({what, *path});
    }
  }
  if (request.framesFolder) {
    const auto stages =
        request.givenLine ? stageCount(request.givenLine->parameters.T0) : std::nullopt;
    for (const std::int32_t stage : keptStages(stages.value_or(0), request.every)) {
      const std::string name = frameFileName(stage);
      outputs.push_back(
          {std::string("the frame ").append(name), inFolder(*request.framesFolder, name)});
    }
    outputs.push_back({"the frames index", inFolder(*request.framesFolder, kFrameIndexName)});
  }
  const NamedFile inputs[] = {{"the netlist", request.netlistPath}};
  return checkOutputs(inputs, outputs, io.outDescriptor);
}

// What a run leaves for the files: orvalen's status and report, the stages,
// and what was drawn of the netlist while the run had it.
struct RunProducts {
  int status = 0;
  bool placed = false;  // the netlist was usable and annealed
  std::string report;
  std::vector<StageRecord> stages;
  std::optional<std::string> placementSvg;
  CurveView curveView;
  std::optional<FrameKeeper> frames;
};

// As the run ends, while its netlist is at hand: keeps the stages, and takes
// from the netlist what the pictures need. `seedUsed` is known by then.
RunFinished keepWhenFinished(const RunRequest& request, const std::uint32_t& seedUsed,
                             RunProducts& products) {
  return [&request, &seedUsed, &products](const Netlist& netlist, const RunResult& result) {
    products.stages = result.stages;
    products.placed = result.outcome == RunOutcome::kFinished;
    CurveView& curveView = products.curveView;
    if (result.outcome == RunOutcome::kFinished) {
      ScheduleParameters parameters =
          request.givenLine ? request.givenLine->parameters : ScheduleParameters{};
      if (request.budget) {
        chooseM(*request.budget, netlist, parameters);
      }
      curveView.design = request.netlistPath;
      curveView.subtitle = describeRun(seedUsed, parameters);
      if (request.options.has("curve")) {
        curveView.startCost = startingCost(netlist);
      }
    }
    if (request.options.has("svg") && result.outcome == RunOutcome::kFinished) {
      PlacementView view;
      view.design = curveView.design;
      view.subtitle = curveView.subtitle;
      products.placementSvg =
          drawPlacement(FinalReport{result.bestRows, result.bestCost}, netlist, view);
      requireWholeSvg(*products.placementSvg);
    }
  };
}

// Loads the netlist and anneals it as orvalen does, watched for the outputs
// asked for and the progress line.
RunProducts runPlacer(const RunRequest& request, KitIo& io) {
  const ParsedOptions& options = request.options;
  RunProducts products;
  std::uint32_t seedUsed = 0;  // for the pictures' titles
  const SeedSource seedSource = [&]() -> std::uint32_t {
    if (request.seed)
      return seedUsed = *request.seed;
    const std::uint32_t now = io.clocks.calendarSeconds();
    io.err << "orvalen-kit run: seed " << now << "\n";
    return seedUsed = now;
  };

  const bool progress = options.has("progress") && io.errIsTerminal;
  RunOptions watch;
  watch.recordStages = options.has("trace") || options.has("curve");
  std::optional<ProgressDisplay> display;
  if (progress) {
    display.emplace(
        io.err, io.clocks.wallClock,
        request.givenLine ? request.givenLine->parameters.Beta : ScheduleParameters{}.Beta,
        progressWidthMeasure(io.errColumns, io.measureErrColumns));
    watch.observer = [&](const StageRecord& s) { display->see(s); };
    watch.tick = [&](const StageProgress& p) { display->tick(p); };
  }
  if (request.framesFolder) {
    products.frames.emplace(request.every);
    watch.placementObserver = [&](const StageRecord& s, const StageRows& rows) {
      products.frames->see(s, rows);
    };
  }
  const RunFinished finished = keepWhenFinished(request, seedUsed, products);
  std::ostringstream out;
  // A failed allocation inside the stream reaches the run, which reports it.
  out.exceptions(std::ios::badbit);
  const Clocks clocks{io.clocks.wallClock, seedSource};
  if (request.budget) {
    watch.prepare = [&](const Netlist& netlist, ScheduleParameters& parameters) {
      if (const auto chosen = chooseM(*request.budget, netlist, parameters)) {
        io.err << "orvalen-kit run: " << *chosen << "\n";
      }
    };
  }
  products.status = runCommandLine(request.positional, clocks, out, io.err, watch, finished);
  if (display && display->shown()) {
    io.err << "\r\033[K" << std::flush;
  }
  products.report = out.str();
  return products;
}

// Why a run that placed nothing fails, when it does: orvalen ends such a run
// with status 0, but files asked for and not made are a failure, and a
// Bookshelf design given for a netlist is a mistake worth a hint.
std::optional<std::string> unplacedFailure(const RunRequest& request) {
  const std::string& path = request.netlistPath;
  std::string notAux;
  std::error_code unknown;
  // Only a regular file is read again: a pipe, read once, would wait.
  if (std::filesystem::is_regular_file(path, unknown) && filesFromAux(path, notAux)) {
    return path +
           " is the .aux file of a Bookshelf design, not an orvalen netlist: convert the "
           "design with 'orvalen-kit import-bookshelf " +
           path + "' and run the netlist it writes, or place it with 'orvalen-kit place " + path +
           " -o PLACEMENT.pl'";
  }
  const ParsedOptions& options = request.options;
  std::string unmade;
  if (const auto svg = options.value("svg")) {
    unmade = "cannot draw " + *svg;
  } else if (const auto trace = options.value("trace")) {
    unmade = "cannot write the trace " + *trace;
  } else if (const auto curve = options.value("curve")) {
    unmade = "cannot draw the curve " + *curve;
  } else if (request.framesFolder) {
    unmade = "cannot keep the frames in " + *request.framesFolder;
  } else {
    return std::nullopt;
  }
  return unmade + ": the netlist " + path + " gave no placement";
}

// The report on standard output and every file asked for, or none of them.
int writeRunOutputs(const RunRequest& request, const RunProducts& products, KitIo& io) {
  const ParsedOptions& options = request.options;
  const std::string& report = products.report;
  if (products.status != 0) {
    // orvalen failed and said why: its output alone, and no file beside it.
    kCommand.writeOut(io, report);
    return products.status;
  }
  const auto svgPath = options.value("svg");
  if (!products.placed) {
    // orvalen said why it placed nothing; its output stays as it is.
    if (!kCommand.writeOut(io, report)) {
      return kFailure;
    }
    if (const auto unmade = unplacedFailure(request)) {
      return kCommand.failure(io, *unmade);
    }
    return 0;
  }
  // Every file or none. They go in place before the report, so that a file
  // that fails keeps the report from standard output, and are put back
  // when the report cannot be written.
  OutputFiles files;
  if (const auto trace = options.value("trace")) {
    if (auto problem = files.prepare(*trace, traceOf(products.stages))) {
      return kCommand.failure(io, *problem);
    }
  }
  if (svgPath) {
    if (auto problem = files.prepare(*svgPath, *products.placementSvg)) {
      return kCommand.failure(io, *problem);
    }
  }
  if (const auto curve = options.value("curve")) {
    const std::string picture = drawCurve(products.stages, products.curveView);
    requireWholeSvg(picture);
    if (auto problem = files.prepare(*curve, picture)) {
      return kCommand.failure(io, *problem);
    }
  }
  if (products.frames) {
    for (const auto& [name, content] : products.frames->files()) {
      if (auto problem = files.prepare(inFolder(*request.framesFolder, name), content)) {
        return kCommand.failure(io, *problem);
      }
    }
  }
  if (auto problem = files.place()) {
    return kCommand.failure(io, *problem);
  }
  if (!kCommand.writeOut(io, report)) {
    return kFailure;
  }
  files.keep();
  return 0;
}

int run(std::span<const std::string_view> arguments, KitIo& io) {
  RunRequest request;
  if (const auto done = readRequest(arguments, io, request)) {
    return *done;
  }
  // The outputs are checked before the annealing, which may take long.
  if (const auto problem = checkRunOutputs(request, io)) {
    return kCommand.failure(io, *problem);
  }
  const RunProducts products = runPlacer(request, io);
  return writeRunOutputs(request, products, io);
}

}  // namespace
}  // namespace orvalen::kit
