/*
 * Runs the placer under a chosen or announced seed and can add a trace, a drawing and a cost
 * curve. Options and output paths are checked first, then the run writes its report into memory
 * while callbacks collect its stages and picture. With a move budget runOnBudget does the run,
 * otherwise runCommandLine does, and both get the same clocks, stream and callbacks. Afterwards
 * the files are prepared, the report is written and the files are committed, in that order, so a
 * failure on the way leaves the files uncommitted.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include "kit/commands.h"
#include "kit/move_budget.h"
#include "kit/options.h"
#include "kit/output_files.h"
#include "kit/placement_files.h"
#include "kit/stage_trace.h"
#include "kit/svg_drawing.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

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
    "  --progress       show the progress on standard error when it is a terminal\n"
    "  -h, --help       show this help\n";

// The entries marked true carry a value, which run fetches with value(); the two marked false are
// plain flags. A '\0' stands where an option has no short letter.
constexpr OptionDefinition kOptions[] = {{"seed", '\0', true},  {"moves-per-cell", '\0', true},
                                         {"trace", '\0', true}, {"svg", '\0', true},
                                         {"curve", '\0', true}, {"progress", '\0', false},
                                         {"help", 'h', false}};

// Accepts digits only, so signs and spaces are refused. The limit of ten characters keeps
// std::stoull from overflowing, as 9999999999 fits in 64 bits; the range check then refuses what
// 32 bits cannot hold, such as 4294967296. Leading zeros count towards the ten.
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

// orvalen's status for a failed run.
constexpr int kRunFailed = -1;

// The run of runCommandLine, with the netlist read before the run so that
// its cells can choose M: the same report, messages and status.
int runOnBudget(CommandLine line, const MovesPerCell& budget, const Clocks& clocks,
                std::ostream& out, std::ostream& err, const RunOptions& watch,
                const RunFinished& finished) {
  try {
    // The clock is read before the netlist, so the running time covers the reading too.
    const WallClockReading start = clocks.wallClock();
    RunResult result;
    // As orvalen, a T0 no run can finish with is refused before the reading.
    if (refuseParameters(line.parameters)) {
      // An empty netlist stands in here: the file is not opened, and finished is not called on
      // this path.
      result = runPlacement(Netlist{}, line.parameters, clocks.calendarSeconds, watch);
    } else {
      const Netlist netlist = readNetlist(line.path, err);
      // This has to stand between the reading and the run, since the choice depends on the
      // netlist's cells and the run takes the parameters right after it.
      if (const auto chosen = chooseM(budget, netlist, line.parameters)) {
        err << "orvalen-kit run: " << *chosen << "\n";
      }
      result = runPlacement(netlist, line.parameters, clocks.calendarSeconds, watch);
      // The netlist lives only in this branch, so the callback must copy what it wants to keep.
      if (finished) {
        finished(netlist, result);
      }
    }
    // Clearing errno keeps an older error from being blamed for a failed flush below; if it is
    // still 0 then, the message says "write error".
    errno = 0;
    if (const int status = writeRunResult(result, line.path, out, err); status != 0) {
      return status;
    }
    out << runningTimeLine(start, clocks.wallClock());
    if (!out.flush()) {
      err << messages::unwritableOutput(errno != 0 ? std::strerror(errno) : "write error");
      return kRunFailed;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    err << messages::kOutOfMemory;
    return kRunFailed;
  }
}

}  // namespace

// Returns orvalen's own status when the run fails, and the kit's failure or usage status when an
// option, a drawing or an output file is at fault.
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
  // These are views into the strings of options, which must stay alive and unchanged until the run
  // is over.
  const std::vector<std::string_view> positional(options.positional.begin(),
                                                 options.positional.end());
  // Both are set or neither is, because a line that cannot be parsed returns at once. The choice
  // of run below relies on that when it tests budget alone and dereferences both.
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
  // With --seed the calendar is not consulted and nothing is printed. Otherwise the seconds are
  // printed as they are handed over, so the number shown is the one the run gets.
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
    // Each stage overwrites the last on one terminal line: the carriage return goes back to its
    // start, and the closing escape sequence clears what a longer earlier text left behind.
    watch.observer = [&](const StageRecord& s) {
      progressShown = true;
      io.err << "\rstage " << s.stage << "  T " << shortNumber(s.temperature).substr(0, 10)
             << "  cost " << s.endCost << "  best " << s.bestCost << "\033[K" << std::flush;
    };
  }
  std::vector<StageRecord> stages;
  std::optional<std::string> placementSvg;
  const bool drawsPlacement = options.has("svg");
  // The result is gone once the run returns, so the stages are copied and the picture is drawn
  // here, while the netlist is still at hand. A run with another outcome leaves placementSvg
  // empty, which is tested after the run.
  const RunFinished finished = [&](const Netlist& netlist, const RunResult& result) {
    stages = result.stages;
    if (drawsPlacement && result.outcome == RunOutcome::kFinished) {
      placementSvg =
          drawPlacement(FinalReport{result.bestRows, result.bestCost}, netlist, std::nullopt);
      requireWholeSvg(*placementSvg);
    }
  };
  // The report is held back in memory so that the files can be prepared before any of it reaches
  // standard output.
  std::ostringstream out;
  // A failed allocation inside the stream reaches the run, which reports it.
  out.exceptions(std::ios::badbit);
  const Clocks clocks{io.clocks.wallClock, seedSource};
  const int status = budget
                         ? runOnBudget(*budgetedLine, *budget, clocks, out, io.err, watch, finished)
                         : runCommandLine(positional, clocks, out, io.err, watch, finished);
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
  // A run can end with status 0 and still have placed nothing. This comes before the first
  // prepare, so a trace or curve asked for alongside the drawing is not written either.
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
