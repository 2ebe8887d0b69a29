#include "kit/commands/sweep.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>

#include "design/move_budget.h"
#include "design/number_format.h"
#include "kit/commands.h"
#include "kit/formats/stage_trace.h"
#include "kit/formats/sweep_table.h"
#include "kit/io/budgeted_command_line.h"
#include "kit/io/output_files.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/placement_picture.h"
#include "kit/sweep/interruption.h"
#include "kit/sweep/summary.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

constexpr OptionDefinition kOptions[] = {
    {"seeds", '\0', "LIST",
     "seeds and ranges of seeds, from 0 to 4294967295: 1-64,\n"
     "5,9,200-210"},
    {"jobs", '\0', "J",
     "runs at once, 1 to 1024 (default: the cores this process\n"
     "may use)"},
    {"shard", '\0', "K/N", "run only the K-th of N equal slices of the list"},
    {"table", '\0', "F", "write a CSV row per run to F, by seed"},
    {"best", '\0', "F",
     "write the best run's report to F (equal costs: the lowest\n"
     "seed)"},
    {"svg", '\0', "F", "draw the best run's placement to F"},
    {"trace-dir", '\0', "D", "write each run's trace to D/seed-S.csv"},
    {"moves-per-cell", '\0', "K",
     "choose M, once for every run, so that a run makes about K\n"
     "moves for each cell of the netlist (K: a positive number,\n"
     "0.5 or 200); leave M out, or write - in its place to give\n"
     "Beta. The M chosen is written on standard error and in the\n"
     "table"},
    kHelpOption,
};

}  // namespace

extern constinit const Command sweepCommand{
    .name = "sweep",
    .summary = "run many seeds at once on the cores of a machine, or a shard of them",
    .description =
        "usage: orvalen-kit sweep NETLIST [T0] [M] [Beta] --seeds LIST [OPTIONS]\n"
        "\n"
        "Runs the placer under every seed of LIST on a pool of threads that share one\n"
        "load of the netlist. Each seed's run is the run of 'orvalen-kit run --seed S'\n"
        "with the same arguments: the same report, the same message, the same status.\n"
        "Prints the number of runs and failures and the best, worst, median, mean and\n"
        "standard deviation of the cost. A run that fails is a row of the table with its\n"
        "status and message, and the sweep goes on.\n",
    .options = kOptions,
    .notes =
        "On a terminal a progress line shows on standard error. Ctrl-C starts no new\n"
        "run and lets the running ones finish; a second Ctrl-C, SIGTERM or SIGHUP\n"
        "abandons them at the end of their current stage. Either way the table and the\n"
        "traces of the runs that finished are written (not --best or --svg) and the\n"
        "status is 128 and the signal's number: 130, 143 or 129. The outputs are in\n"
        "place before the summary, and stay when standard output is closed.\n"
        "\n"
        "exit status: 0 when every run gave a placement and every output was written;\n"
        "1 when a run gave none or an output (standard output too) could not be\n"
        "written; 2 for a usage error; 130, 143 or 129 when stopped by a signal.\n",
    .run =
        [](std::span<const std::string_view> arguments, KitIo& io) {
          SweepControl control;
          return sweep(arguments, io, control);
        },
};

namespace {

const Command& kCommand = sweepCommand;

constexpr int kInterrupted = 130;
constexpr std::int64_t kMaxJobs = 1024;
// Rows are kept until the table is written; a longer list goes in shards.
constexpr std::uint64_t kMaxRuns = 1'000'000;

std::string traceFile(const std::string& folder, std::uint32_t seed) {
  return inFolder(folder, "seed-" + std::to_string(seed) + ".csv");
}

// The seed whose trace has this file name, if any.
std::optional<std::uint32_t> traceSeed(std::string_view name) {
  constexpr std::string_view kStart = "seed-";
  constexpr std::string_view kEnd = ".csv";
  if (name.size() <= kStart.size() + kEnd.size() || !name.starts_with(kStart) ||
      !name.ends_with(kEnd)) {
    return std::nullopt;
  }
  const std::string_view digits =
      name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
  std::uint32_t seed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seed);
  // Written as traceFile writes it: no sign, no leading zero.
  if (error != std::errc{} || end != digits.data() + digits.size() ||
      (digits.size() > 1 && digits.front() == '0')) {
    return std::nullopt;
  }
  return seed;
}

std::string progressLine(const SweepProgress& p, double elapsedSeconds, std::size_t width) {
  std::vector<std::string> fields{std::to_string(p.finished) + "/" + std::to_string(p.total) +
                                  " runs"};
  if (p.bestCost) {
    fields.push_back("best " + std::to_string(*p.bestCost) + " (seed " +
                     std::to_string(p.bestSeed) + ")");
  }
  if (p.interrupts >= 2) {
    fields.emplace_back("abandoning the running runs");
  } else if (p.interrupts == 1) {
    fields.emplace_back("stopping: the running runs finish (Ctrl-C again to abandon them)");
  } else if (p.finished > 0 && p.finished < p.total) {
    const double perRun = elapsedSeconds / static_cast<double>(p.finished);
    fields.push_back("about " +
                     durationInWords(perRun * static_cast<double>(p.total - p.finished)) + " left");
  }
  return fittedLine(fields, width);
}

// The failed seeds, one line per message: a netlist that fails every run
// says so once.
void reportFailures(const std::vector<SweepRow>& rows, KitIo& io) {
  std::map<std::string, std::vector<SeedRange>> seedsOf;
  for (const SweepRow& row : rows) {
    if (!row.cost) {
      seedsOf[row.message].push_back(SeedRange{row.seed, row.seed});
    }
  }
  for (auto& [message, seeds] : seedsOf) {
    const SeedList list = SeedList::ofRanges(std::move(seeds));
    io.err << "orvalen-kit sweep: seed" << (list.size() > 1 ? "s " : " ") << list.text() << ": "
           << message << "\n";
  }
}

// The traces' names are known only as the runs end, so the netlist must not
// be able to bear one of them.
bool mayBeATrace(const std::string& netlistPath, const std::string& traceDir) {
  const std::filesystem::path netlist(netlistPath);
  const std::string name = netlist.filename().string();
  std::error_code ignored;
  return name.starts_with("seed-") && name.ends_with(".csv") &&
         std::filesystem::equivalent(
             netlist.has_parent_path() ? netlist.parent_path() : std::filesystem::path("."),
             traceDir, ignored);
}

// What the command line asks for.
struct SweepRequest {
  CommandLine line;
  SeedList seeds;
  Shard shard;
  std::vector<std::uint32_t> seedsToRun;  // the shard's
  unsigned jobs = 1;
  std::optional<std::string> table, best, svg, traceDir;
  std::optional<MovesPerCell> budget;  // M is chosen once the netlist is read

  bool wantsBest() const { return best || svg; }
};

// Reads the arguments into `request`. Answers the status when the command
// is already done (its help shown, or a usage error written).
std::optional<int> readRequest(std::span<const std::string_view> arguments, KitIo& io,
                               SweepRequest& request) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return done;
  }
  const std::vector<std::string_view> positional(options.positional.begin(),
                                                 options.positional.end());
  if (const auto text = options.value("moves-per-cell")) {
    request.budget = parseMovesPerCell(*text);
    if (!request.budget) {
      return kCommand.usageError(io,
                                 "--moves-per-cell takes a positive number, such as 0.5 or 200");
    }
    std::string error;
    const std::optional<CommandLine> line = budgetedCommandLine(positional, error);
    if (!line) {
      return kCommand.usageError(io, error);
    }
    request.line = *line;
  } else {
    const std::optional<CommandLine> line = parseCommandLine(positional);
    if (!line) {
      return kCommand.usageError(io, "give NETLIST [T0] [M] [Beta], the arguments of orvalen");
    }
    request.line = *line;
  }
  const auto seedText = options.value("seeds");
  if (!seedText) {
    return kCommand.usageError(io, "give the seeds with --seeds LIST, such as 1-64 or 5,9,200-210");
  }
  std::string error;
  const std::optional<SeedList> seeds = parseSeedList(*seedText, error);
  if (!seeds) {
    return kCommand.usageError(io, "--seeds: " + error);
  }
  request.seeds = *seeds;
  if (const auto text = options.value("shard")) {
    const auto shard = parseShard(*text, error);
    if (!shard) {
      return kCommand.usageError(io, error);
    }
    request.shard = *shard;
  }
  // A slice without a seed would be a table that says nothing of its shard.
  if (request.shard.count > seeds->size()) {
    return kCommand.usageError(io, "--shard " + request.shard.text() + ": the list holds " +
                                       std::to_string(seeds->size()) +
                                       " seeds, so there can be at most that many slices");
  }
  const SeedList slice = shardOf(*seeds, request.shard);
  if (slice.size() > kMaxRuns) {
    return kCommand.usageError(io,
                               "a sweep runs at most 1000000 seeds: split the list with "
                               "--shard K/N, and the tables with sweep-merge");
  }
  request.seedsToRun = slice.seeds();
  request.jobs = availableCores();
  if (const auto text = options.value("jobs")) {
    const auto jobs = parseWholeNumber(*text, 1, kMaxJobs);
    if (!jobs) {
      return kCommand.usageError(io, "--jobs takes a whole number from 1 to 1024");
    }
    request.jobs = static_cast<unsigned>(*jobs);
  }
  request.table = options.value("table");
  request.best = options.value("best");
  request.svg = options.value("svg");
  request.traceDir = options.value("trace-dir");
  if (request.traceDir && request.traceDir->empty()) {
    // An empty name (an unset variable in a script) would put the traces
    // at the root of the file system.
    return kCommand.usageError(io, "--trace-dir takes a folder");
  }
  return std::nullopt;
}

std::string traceName(std::uint32_t seed) {
  return "the trace of seed " + std::to_string(seed);
}

// Up to this many seeds, the names of their traces are looked up one by one;
// beyond, the folder is listed, which costs as many looks as it holds files.
constexpr std::size_t kSeedsLookedUpByName = 65536;

// The traces of a sweep are outputs like the others, one for every seed it
// runs. Those still to come go to names of their own in the folder; a file
// already under a trace's name may be another output or an input, as itself
// or through a link, and a link may lead to another trace still to come.
std::optional<std::string> refuseTraces(const SweepRequest& request, const KitIo& io,
                                        const NamedFile& netlist, std::vector<NamedFile>& outputs) {
  const std::string& folder = *request.traceDir;
  const auto toRun = [&](std::uint32_t seed) {
    return std::binary_search(request.seedsToRun.begin(), request.seedsToRun.end(), seed);
  };
  // The first trace tells of the folder, also when it is not there yet.
  const std::uint32_t first = request.seedsToRun.front();
  outputs.push_back({traceName(first), traceFile(folder, first)});
  const std::size_t traced = outputs.size();

  // What a plain file of one name could be the same file as (an empty path:
  // standard output).
  std::vector<std::pair<NamedFile, struct stat>> others;
  if (struct stat status{}; ::stat(netlist.path.c_str(), &status) == 0) {
    others.emplace_back(netlist, status);
  }
  for (std::size_t k = 0; k + 1 < traced; ++k) {
    if (struct stat status{}; ::stat(outputs[k].path.c_str(), &status) == 0) {
      others.emplace_back(outputs[k], status);
    }
  }
  if (struct stat status{}; io.outDescriptor >= 0 && ::fstat(io.outDescriptor, &status) == 0) {
    others.emplace_back(NamedFile{"standard output", ""}, status);
  }
  // Each file under a trace's name: a plain file of one name is that trace
  // alone unless it is one of the others; anything else (a link, a file of
  // several names) is checked as an output of its own.
  std::optional<std::string> refused;
  const auto lookAt = [&](std::uint32_t seed) {
    const std::string path = traceFile(folder, seed);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      return true;  // still to come
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
      outputs.push_back({traceName(seed), path});
      return true;
    }
    for (const auto& [other, otherStatus] : others) {
      if (otherStatus.st_dev == status.st_dev && otherStatus.st_ino == status.st_ino) {
        refused = other.path.empty()
                      ? traceName(seed) + " and standard output are the same file: " + path
                      : sameFileMessage({traceName(seed), path}, other);
        return false;
      }
    }
    if (::access(path.c_str(), W_OK) != 0) {
      refused = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  };
  bool listed = false;
  if (request.seedsToRun.size() > kSeedsLookedUpByName) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entry != end;
         entry.increment(error)) {
      const auto seed = traceSeed(entry->path().filename().native());
      if (seed && *seed != first && toRun(*seed) && !lookAt(*seed)) {
        return refused;
      }
    }
    listed = !error;
    if (!listed) {
      outputs.resize(traced);  // looked up by name instead
    }
  }
  if (!listed) {
    for (const std::uint32_t seed : request.seedsToRun) {
      if (seed != first && !lookAt(seed)) {
        return refused;
      }
    }
  }
  if (auto problem = checkOutputs(std::span(&netlist, 1), outputs, io.outDescriptor)) {
    return problem;
  }
  // An output that would be written where the trace of a seed to run goes,
  // other than that trace itself: a trace still to come, or one of a single
  // name that a link leads to.
  struct stat folderStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0) {
    return std::nullopt;  // the first trace said why, had it mattered
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const auto place = outputPlace(outputs[k].path);
    const auto seed = place ? traceSeed(place->name) : std::nullopt;
    if (seed && place->folderDevice == folderStatus.st_dev &&
        place->folderInode == folderStatus.st_ino && toRun(*seed) &&
        !(k + 1 >= traced && outputs[k].what == traceName(*seed))) {
      return sameFileMessage(outputs[k], {traceName(*seed), traceFile(folder, *seed)});
    }
  }
  return std::nullopt;
}

// Before any long work: no output may stand for an input or another output.
std::optional<std::string> refuseOutputs(const SweepRequest& request, const KitIo& io) {
  std::vector<NamedFile> outputs;
  for (const auto& [path, what] : {std::pair{&request.table, "the table"},
                                   {&request.best, "the best report"},
                                   {&request.svg, "the SVG"}}) {
    if (*path) {
      outputs.push_back({what, **path});
    }
  }
  const NamedFile netlist{"the netlist", request.line.path};
  if (!request.traceDir) {
    return checkOutputs(std::span(&netlist, 1), outputs, io.outDescriptor);
  }
  if (mayBeATrace(request.line.path, *request.traceDir)) {
    return "the netlist " + request.line.path + " stands in --trace-dir under a name of the traces";
  }
  return refuseTraces(request, io, netlist, outputs);
}

// As orvalen: parameters no run can finish with are refused before the
// netlist is read; storage that cannot be had fails every run.
Netlist loadSweptNetlist(const CommandLine& line, KitIo& io, std::optional<RunFailure>& failure) {
  if (refuseParameters(line.parameters)) {
    return Netlist{};
  }
  try {
    return loadNetlist(line.path, io.err);
  } catch (const std::bad_alloc&) {
    failure = RunFailure{RunFailure::Kind::kOutOfMemory, 0, 0};
    return Netlist{};
  }
}

// The table, and the best report and picture of a sweep that ran every seed.
std::optional<std::string> prepareOutputs(const SweepRequest& request, const SweepResult& result,
                                          const Netlist& netlist, OutputFiles& files) {
  std::optional<std::string> refused;
  if (request.table) {
    const SweepSetting setting{.netlist = request.line.path,
                               .digest = netlistDigest(netlist),
                               .parameters = request.line.parameters,
                               .seeds = request.seeds,
                               .shard = request.shard,
                               .seedsDigest = std::nullopt};
    refused = files.prepare(*request.table, [&](const OutputFiles::PieceWriter& write) {
      writeTable(setting, result.rows, write);
    });
  }
  // The best of a sweep cut short is not the best of its seeds.
  if (!refused && !result.interrupted && result.best) {
    if (request.best) {
      refused = files.prepare(*request.best, result.best->report);
    }
    if (!refused && request.svg) {
      // As run --svg draws it under the best seed.
      PlacementView view;
      view.design = request.line.path;
      view.subtitle = describeRun(result.best->seed, request.line.parameters);
      const std::string svg =
          drawPlacement(FinalReport{result.best->rows, result.best->cost}, netlist, view);
      requireWholeSvg(svg);
      refused = files.prepare(*request.svg, svg);
    }
  }
  return refused;
}

// The status of a sweep whose outputs are in place.
int statusOf(const SweepRequest& request, const SweepResult& result, int stoppedBy, KitIo& io) {
  if (result.interrupted) {
    // As a shell tells a process the signal ended: 128 and its number.
    const bool other = stoppedBy == SIGTERM || stoppedBy == SIGHUP;
    io.err << "orvalen-kit sweep: "
           << (stoppedBy == SIGTERM  ? "stopped by SIGTERM"
               : stoppedBy == SIGHUP ? "stopped by SIGHUP"
                                     : "interrupted")
           << ": " << result.rows.size() << " of " << request.seedsToRun.size() << " runs finished"
           << (request.table ? "; the table holds them" : "")
           << (request.wantsBest() ? "; --best and --svg were not written" : "") << "\n";
    return other ? 128 + stoppedBy : kInterrupted;
  }
  const std::size_t failures = static_cast<std::size_t>(std::count_if(
      result.rows.begin(), result.rows.end(), [](const SweepRow& row) { return !row.cost; }));
  if (failures == 0) {
    return 0;
  }
  if (request.wantsBest() && !result.best) {
    io.err << "orvalen-kit sweep: no run gave a placement: --best and --svg were not written\n";
  }
  return kCommand.failure(io, std::to_string(failures) + " of " +
                                  std::to_string(result.rows.size()) +
                                  " runs gave no placement; their rows say why");
}

}  // namespace

int sweep(std::span<const std::string_view> arguments, KitIo& io, SweepControl& control) {
  SweepRequest request;
  if (const auto done = readRequest(arguments, io, request)) {
    return *done;
  }
  if (const auto refused = refuseOutputs(request, io)) {
    return kCommand.failure(io, *refused);
  }
  const InterruptCounter counter(control.interrupts, control.stoppedBy);
  keepLargeBlocksApart();
  std::optional<RunFailure> loadFailure;
  const Netlist netlist = loadSweptNetlist(request.line, io, loadFailure);
  if (request.budget) {
    // Every run, and the table, take the one M chosen here.
    if (const auto chosen = chooseM(*request.budget, netlist, request.line.parameters)) {
      io.err << "orvalen-kit sweep: " << *chosen << "\n";
    }
  }

  OutputFiles files;
  std::mutex filesMutex;
  SweepJob job;
  job.netlist = &netlist;
  job.loadFailure = loadFailure;
  job.path = request.line.path;
  job.parameters = request.line.parameters;
  job.seeds = request.seedsToRun;
  job.jobs = request.jobs;
  job.wallClock = io.clocks.wallClock;
  if (request.traceDir) {
    job.recordStages = true;
    job.keepStages = [&](std::uint32_t seed, const std::vector<StageRecord>& stages) {
      const std::string trace = traceOf(stages);
      std::lock_guard lock(filesMutex);
      return files.prepare(traceFile(*request.traceDir, seed), trace);
    };
  }
  const auto started = std::chrono::steady_clock::now();
  bool progressShown = false;
  std::optional<FollowedWidth> width;
  if (io.errIsTerminal) {
    // Wider than the terminal, the line would wrap and each redraw leave a
    // line behind: the width is measured again after a resize.
    width.emplace(progressWidthMeasure(io.errColumns, io.measureErrColumns));
    control.progress = [&](const SweepProgress& p) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      io.err << progressLine(p, elapsed, width->width()) << std::flush;
      progressShown = true;
    };
  }
  SweepResult result;
  try {
    result = runSweep(job, control);
  } catch (const std::system_error& e) {
    return kCommand.failure(io, std::string("cannot start the runs: ") + e.what());
  }
  if (progressShown) {
    io.err << "\r\033[K" << std::flush;
  }
  if (!result.error.empty()) {
    return kCommand.failure(io, result.error);
  }
  reportFailures(result.rows, io);
  if (const auto refused = prepareOutputs(request, result, netlist, files)) {
    return kCommand.failure(io, *refused);
  }
  // The table of the runs that finished stays, whatever becomes of standard
  // output: a pipe whose reader a Ctrl-C ended closes with the sweep.
  if (const auto unplaced = files.commit()) {
    return kCommand.failure(io, *unplaced);
  }
  const std::string summary = formatSummary(result.rows, request.seedsToRun.size());
  const auto unwritten = writeStandardOutput(io.out, summary);
  if (unwritten) {
    kCommand.failure(io, *unwritten);
  }
  const int status = statusOf(request, result, control.stoppedBy.load(), io);
  return unwritten ? kFailure : status;
}

}  // namespace orvalen::kit
