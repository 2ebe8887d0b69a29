#include "kit/sweep/sweep.h"

#include <malloc.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include "design/move_budget.h"
#include "kit/commands.h"
#include "kit/formats/stage_trace.h"
#include "kit/io/budgeted_command_line.h"
#include "kit/io/output_files.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/placement_picture.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {

// ---- The table and the summary ----

namespace {

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its
// quotes doubled.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

std::string secondsText(std::int64_t milliseconds) {
  const std::uint64_t magnitude = milliseconds < 0 ? 0 - static_cast<std::uint64_t>(milliseconds)
                                                   : static_cast<std::uint64_t>(milliseconds);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%03u", milliseconds < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude / 1000),
                static_cast<unsigned>(magnitude % 1000));
  return text;
}

class Digest {
 public:
  void add(std::int64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
      hash_ ^= static_cast<std::uint64_t>(value) >> (8 * byte) & 0xFF;
      hash_ *= 0x100000001b3ull;  // FNV-1a
    }
  }
  std::string text() const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash_));
    return hex;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// A whole number, or a half for the median of an even count.
std::string halfNumber(long double value) {
  char text[64];
  if (value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0Lf", value);
  } else {
    std::snprintf(text, sizeof text, "%.1Lf", value);
  }
  return text;
}

}  // namespace

std::string tableNumber(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::optional<double> parseTableNumber(std::string_view text) {
  double value = 0.0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (read.ec != std::errc{} || read.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string formatTable(const SweepTable& table) {
  const SweepSetting& s = table.setting;
  const std::string setting = csvField(s.netlist) + "," + s.digest + "," +
                              tableNumber(s.parameters.T0) + "," + std::to_string(s.parameters.M) +
                              "," + tableNumber(s.parameters.Beta) + "," +
                              csvField(s.seeds.text()) + "," + s.shard.text();
  std::string csv = std::string(kTableHeader) + "\n";
  for (const SweepRow& row : table.rows) {
    csv += std::to_string(row.seed) + "," + std::to_string(row.status) + "," +
           (row.cost ? std::to_string(*row.cost) : "") + "," + std::to_string(row.moves) + "," +
           std::to_string(row.accepted) + "," + secondsText(row.milliseconds) + "," +
           csvField(row.message) + "," + setting + "\n";
  }
  return csv;
}

std::string netlistDigest(const Netlist& netlist) {
  Digest digest;
  digest.add(netlist.columnCount());
  digest.add(netlist.netCount());
  digest.add(netlist.cellCount());
  digest.add(static_cast<std::int64_t>(netlist.netWeights().size()));
  for (const std::int32_t weight : netlist.netWeights()) {
    digest.add(weight);
  }
  digest.add(static_cast<std::int64_t>(netlist.cells().size()));
  for (const Cell& cell : netlist.cells()) {
    digest.add(cell.number);
    for (const std::int32_t net : cell.pins) {
      digest.add(net);
    }
  }
  return digest.text();
}

std::optional<std::size_t> bestRow(const std::vector<SweepRow>& rows) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SweepRow& row = rows[i];
    if (row.cost && (!best || *row.cost < *rows[*best].cost ||
                     (*row.cost == *rows[*best].cost && row.seed < rows[*best].seed))) {
      best = i;
    }
  }
  return best;
}

std::string formatSummary(const std::vector<SweepRow>& rows, std::uint64_t planned) {
  std::vector<const SweepRow*> placed;
  for (const SweepRow& row : rows) {
    if (row.cost) {
      placed.push_back(&row);
    }
  }
  std::string text = "runs: " + std::to_string(rows.size()) + " of " + std::to_string(planned) +
                     "\nfailures: " + std::to_string(rows.size() - placed.size()) + "\n";
  if (placed.empty()) {
    return text + "best: none\n";
  }
  // Lowest cost first, the lowest seed first among equals.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const SweepRow* a, const SweepRow* b) { return *a->cost < *b->cost; });
  const SweepRow* worst = placed.back();
  for (const SweepRow* row : placed) {
    if (*row->cost == *worst->cost && row->seed < worst->seed) {
      worst = row;
    }
  }
  const std::size_t n = placed.size();
  const long double median =
      n % 2 == 1 ? static_cast<long double>(*placed[n / 2]->cost)
                 : (static_cast<long double>(*placed[n / 2 - 1]->cost) + *placed[n / 2]->cost) / 2;
  long double sum = 0;
  for (const SweepRow* row : placed) {
    sum += static_cast<long double>(*row->cost);
  }
  const long double mean = sum / static_cast<long double>(n);
  long double squares = 0;
  for (const SweepRow* row : placed) {
    const long double d = static_cast<long double>(*row->cost) - mean;
    squares += d * d;
  }
  const long double deviation = n > 1 ? std::sqrt(squares / static_cast<long double>(n - 1)) : 0.0L;
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "mean: %.2Lf\nstandard deviation: %.2Lf\n", mean,
                deviation);
  return text + "best: " + std::to_string(*placed.front()->cost) + " (seed " +
         std::to_string(placed.front()->seed) + ")\nworst: " + std::to_string(*worst->cost) +
         " (seed " + std::to_string(worst->seed) + ")\nmedian: " + halfNumber(median) + "\n" +
         numbers;
}

// ---- The runs ----

namespace {

std::string withoutLineEnd(std::string_view message) {
  return std::string(message.substr(0, message.size() - (message.ends_with('\n') ? 1 : 0)));
}

// A run a second Ctrl-C abandons unwinds from its stage observer: the core
// has no other way in, and every run frees its own placement.
struct RunAbandoned {};

class SweepRunner {
 public:
  SweepRunner(const SweepJob& job, SweepControl& control)
      : job_(job), control_(control), rows_(job.seeds.size()) {}

  SweepResult run() {
    const std::size_t threads = std::min<std::size_t>(job_.jobs, job_.seeds.size());
    std::exception_ptr failure;
    if (control_.progress) {
      // The line stands there from the start, before any run can finish.
      control_.progress(SweepProgress{0, job_.seeds.size(), 0, std::nullopt, 0});
    }
    {
      std::vector<std::jthread> pool;
      pool.reserve(threads);
      for (std::size_t t = 0; t < threads; ++t) {
        try {
          std::unique_lock lock(mutex_);
          ++working_;
          lock.unlock();
          pool.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
          std::lock_guard lock(mutex_);
          --working_;
          if (pool.empty()) {
            throw;
          }
          break;  // fewer threads than asked for still finish every run
        }
      }
      try {
        watch();
      } catch (...) {
        // The workers start no new run; the pool waits for the running ones.
        stopped_.store(true);
        failure = std::current_exception();
      }
    }
    if (failure) {
      std::rethrow_exception(failure);
    }
    SweepResult result;
    for (std::optional<SweepRow>& row : rows_) {
      if (row) {
        result.rows.push_back(std::move(*row));
      }
    }
    result.best = std::move(best_);
    result.error =
        outOfStorage_.load() ? withoutLineEnd(messages::kOutOfMemory) : std::move(error_);
    result.interrupted = result.error.empty() && result.rows.size() < job_.seeds.size();
    return result;
  }

 private:
  // Tells the caller of each run that finished and each Ctrl-C, on its own
  // thread, until every worker is done. A signal cannot wake a condition
  // variable, so the wait also looks at the counter now and then.
  void watch() {
    std::unique_lock lock(mutex_);
    std::size_t toldFinished = 0;
    int toldInterrupts = 0;
    for (;;) {
      const int interrupts = control_.interrupts.load();
      if (control_.progress && (finished_ != toldFinished || interrupts != toldInterrupts)) {
        SweepProgress progress{finished_, job_.seeds.size(), interrupts, std::nullopt, 0};
        if (best_) {
          progress.bestCost = best_->cost;
          progress.bestSeed = best_->seed;
        }
        toldFinished = finished_;
        toldInterrupts = interrupts;
        lock.unlock();
        control_.progress(progress);
        lock.lock();
        continue;
      }
      if (working_ == 0) {
        return;
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }

  void work() {
    while (control_.interrupts.load() == 0 && !stopped_.load()) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= job_.seeds.size()) {
        break;
      }
      try {
        runSeed(index);
      } catch (const RunAbandoned&) {
        break;
      } catch (const std::bad_alloc&) {
        // The run itself turns a failed allocation into its failure; this one
        // came from keeping its result, and nothing here may allocate.
        outOfStorage_.store(true);
        stopped_.store(true);
        break;
      } catch (const std::exception& e) {
        stop("seed " + std::to_string(job_.seeds[index]) + ": " + e.what());
        break;
      }
    }
    std::lock_guard lock(mutex_);
    --working_;
    changed_.notify_all();
  }

  WallClockReading readClock() {
    std::lock_guard lock(mutex_);
    return job_.wallClock();
  }

  void runSeed(std::size_t index) {
    const std::uint32_t seed = job_.seeds[index];
    std::int64_t accepted = 0;
    RunOptions options;
    options.recordStages = job_.recordStages;
    options.observer = [&](const StageRecord& stage) {
      accepted += stage.accepted;
      if (control_.stageEnded) {
        control_.stageEnded(seed, stage);
      }
      if (control_.interrupts.load() >= 2) {
        throw RunAbandoned{};
      }
    };
    const WallClockReading start = readClock();
    RunResult result;
    if (job_.loadFailure) {
      result.outcome = RunOutcome::kFailed;
      result.failure = job_.loadFailure;
    } else {
      result = runPlacement(*job_.netlist, job_.parameters, seed, options);
    }
    const WallClockReading end = readClock();
    // What `orvalen-kit run --seed S` writes: the same function, the same
    // text. Only a report that may be the best is kept: a report takes
    // about as much memory as the placement it lists.
    const bool mayBeBest =
        result.outcome == RunOutcome::kFinished && mayBeTheBest(result.bestCost, seed);
    std::ostringstream report, err;
    std::ostream unkept(nullptr);
    const int status = writeRunResult(result, job_.path, mayBeBest ? report : unkept, err);
    if (status == 0) {
      report << runningTimeLine(start, end);
    }
    SweepRow row;
    row.seed = seed;
    row.status = status & 0xFF;
    if (result.outcome == RunOutcome::kFinished) {
      row.cost = result.bestCost;
    }
    row.moves = result.moveCount;
    row.accepted = accepted;
    row.milliseconds =
        (end.seconds - start.seconds) * 1000 + (end.milliseconds - start.milliseconds);
    row.message = withoutLineEnd(err.str());
    // As run --trace: a run that failed leaves no trace.
    if (job_.keepStages && status == 0) {
      if (auto refused = job_.keepStages(seed, result.stages)) {
        stop(std::move(*refused));
        return;
      }
    }
    keep(index, std::move(row), std::move(result.bestRows), report.str());
  }

  bool mayBeTheBest(std::int64_t cost, std::uint32_t seed) {
    std::lock_guard lock(mutex_);
    return isBetter(cost, seed);
  }

  // Lower than the best so far, or as low with a lower seed.
  bool isBetter(std::int64_t cost, std::uint32_t seed) const {
    return !best_ || cost < best_->cost || (cost == best_->cost && seed < best_->seed);
  }

  void keep(std::size_t index, SweepRow row, std::vector<std::vector<std::int32_t>> placement,
            std::string report) {
    {
      std::lock_guard lock(mutex_);
      // Another run may have become the best since this one's report was
      // left unwritten, but never by a cost this one beats.
      if (row.cost && isBetter(*row.cost, row.seed)) {
        best_ = BestRun{row.seed, std::move(placement), *row.cost, std::move(report)};
      }
      rows_[index] = row;
      ++finished_;
      changed_.notify_all();
    }
    if (control_.runFinished) {
      control_.runFinished(row);
    }
  }

  void stop(std::string why) {
    std::lock_guard lock(mutex_);
    if (error_.empty()) {
      error_ = std::move(why);
    }
    stopped_.store(true);
    changed_.notify_all();
  }

  const SweepJob& job_;
  SweepControl& control_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> outOfStorage_{false};
  std::mutex mutex_;  // guards what follows, and the wall clock
  std::condition_variable changed_;
  std::vector<std::optional<SweepRow>> rows_;  // by the position of the seed
  std::size_t finished_ = 0;
  std::size_t working_ = 0;
  std::optional<BestRun> best_;
  std::string error_;
};

}  // namespace

SweepResult runSweep(const SweepJob& job, SweepControl& control) {
  return SweepRunner(job, control).run();
}

void keepLargeBlocksApart() {
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

unsigned availableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// ---- Ctrl-C ----

namespace {

// Where the handler counts; lock-free, so a signal handler may touch it.
std::atomic<std::atomic<int>*> interruptTarget{nullptr};
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void countInterrupt(int) {
  if (std::atomic<int>* target = interruptTarget.load()) {
    target->fetch_add(1);
  }
}

}  // namespace

InterruptCounter::InterruptCounter(std::atomic<int>& interrupts)
    : previousTarget_(interruptTarget.exchange(&interrupts)) {
  struct sigaction action {};
  action.sa_handler = countInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a read or write the signal lands in goes on.
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previousAction_) == 0;
}

InterruptCounter::~InterruptCounter() {
  if (installed_) {
    sigaction(SIGINT, &previousAction_, nullptr);
  }
  interruptTarget.store(previousTarget_);
}

// ---- orvalen-kit sweep ----

namespace {

constexpr std::string_view kHelp =
    "usage: orvalen-kit sweep NETLIST [T0] [M] [Beta] --seeds LIST [OPTIONS]\n"
    "\n"
    "Runs the placer under every seed of LIST on a pool of threads that share one\n"
    "load of the netlist. Each seed's run is the run of 'orvalen-kit run --seed S'\n"
    "with the same arguments: the same report, the same message, the same status.\n"
    "Prints the number of runs and failures and the best, worst, median, mean and\n"
    "standard deviation of the cost. A run that fails is a row of the table with its\n"
    "status and message, and the sweep goes on.\n"
    "\n"
    "options:\n"
    "  --seeds LIST     seeds and ranges of seeds, from 0 to 4294967295: 1-64,\n"
    "                   5,9,200-210\n"
    "  --jobs J         runs at once, 1 to 1024 (default: the cores this process\n"
    "                   may use)\n"
    "  --shard K/N      run only the K-th of N equal slices of the list\n"
    "  --table F        write a CSV row per run to F, by seed\n"
    "  --best F         write the best run's report to F (equal costs: the lowest\n"
    "                   seed)\n"
    "  --svg F          draw the best run's placement to F\n"
    "  --trace-dir D    write each run's trace to D/seed-S.csv\n"
    "  --moves-per-cell K\n"
    "                   choose M, once for every run, so that a run makes about K\n"
    "                   moves for each cell of the netlist (K: a positive number,\n"
    "                   0.5 or 200); leave M out, or write - in its place to give\n"
    "                   Beta. The M chosen is written on standard error and in the\n"
    "                   table\n"
    "  -h, --help       show this help\n"
    "\n"
    "On a terminal a progress line shows on standard error. Ctrl-C starts no new\n"
    "run and lets the running ones finish; a second Ctrl-C abandons them at the end\n"
    "of their current stage. Either way the table and the traces of the runs that\n"
    "finished are written (not --best or --svg) and the status is 130.\n"
    "\n"
    "exit status: 0 when every run gave a placement and every output was written;\n"
    "1 when a run gave none or an output could not be written; 2 for a usage error;\n"
    "130 when interrupted.\n";

constexpr OptionDefinition kOptions[] = {
    {"seeds", '\0', true},     {"jobs", '\0', true},           {"shard", '\0', true},
    {"table", '\0', true},     {"best", '\0', true},           {"svg", '\0', true},
    {"trace-dir", '\0', true}, {"moves-per-cell", '\0', true}, {"help", 'h', false}};

const Subcommand kCommand{"sweep", kHelp, kOptions};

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

std::string timeLeft(double seconds) {
  const long long whole = std::llround(seconds);
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld h %02lld min", whole / 3600, whole / 60 % 60);
  } else if (whole >= 60) {
    std::snprintf(text, sizeof text, "%lld min %02lld s", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld s", whole);
  }
  return text;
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
    fields.push_back("about " + timeLeft(perRun * static_cast<double>(p.total - p.finished)) +
                     " left");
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
    const SweepTable table{SweepSetting{request.line.path, netlistDigest(netlist),
                                        request.line.parameters, request.seeds, request.shard},
                           result.rows};
    refused = files.prepare(*request.table, formatTable(table));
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
int statusOf(const SweepRequest& request, const SweepResult& result, KitIo& io) {
  if (result.interrupted) {
    io.err << "orvalen-kit sweep: interrupted: " << result.rows.size() << " of "
           << request.seedsToRun.size() << " runs finished"
           << (request.table ? "; the table holds them" : "")
           << (request.wantsBest() ? "; --best and --svg were not written" : "") << "\n";
    return kInterrupted;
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

int sweep(std::span<const std::string_view> arguments, KitIo& io) {
  SweepControl control;
  return sweep(arguments, io, control);
}

int sweep(std::span<const std::string_view> arguments, KitIo& io, SweepControl& control) {
  SweepRequest request;
  if (const auto done = readRequest(arguments, io, request)) {
    return *done;
  }
  if (const auto refused = refuseOutputs(request, io)) {
    return kCommand.failure(io, *refused);
  }
  const InterruptCounter counter(control.interrupts);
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
  if (io.errIsTerminal) {
    // Wider than the terminal, the line would wrap and each redraw leave a
    // line behind.
    const std::size_t width = io.errColumns > 0 ? io.errColumns : standardErrorWidth();
    control.progress = [&, width](const SweepProgress& p) {
      const double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      io.err << progressLine(p, elapsed, width) << std::flush;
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
  const std::string summary = formatSummary(result.rows, request.seedsToRun.size());
  if (const auto unwritten = writeStandardOutput(io.out, summary)) {
    return kCommand.failure(io, *unwritten);
  }
  if (const auto unplaced = files.commit()) {
    return kCommand.failure(io, *unplaced);
  }
  return statusOf(request, result, io);
}

}  // namespace orvalen::kit
