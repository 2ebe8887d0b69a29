// Measures the placer: the plain engine beside the fast one on one netlist and
// seed, then the fast program on netlists of growing size (time per move and
// peak memory of the orvalen executable itself).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "bench/bookshelf_generator.h"
#include "bench/move_stream.h"
#include "bench/netlist_generator.h"
#include "netlist/netlist_reader.h"
#include "oracle/plain_placement.h"

namespace {

using orvalen::ScheduleParameters;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSeed = 1735689600;  // 2025-01-01 00:00:00 UTC

std::string writeNetlist(const orvalen::bench::GeneratorShape& shape) {
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("orvalen-bench-" + std::to_string(::getpid()) + "-" + std::to_string(shape.cells) + ".net"))
          .string();
  std::ofstream(path) << orvalen::bench::generateNetlistText(shape);
  return path;
}

// The moves a run makes with these parameters: every stage at least one.
std::int64_t scheduledMoves(const ScheduleParameters& parameters) {
  return orvalen::Schedule(parameters).totalMoves().value_or(0);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void sideBySide(bool quick) {
  const orvalen::bench::GeneratorShape shape{300, 300, 40, 7};
  const ScheduleParameters parameters{};
  const std::int64_t moves = scheduledMoves(parameters);

  const orvalen::Netlist netlist = orvalen::bench::generateNetlist(shape);
  orvalen::RunResult fast;
  double fastSeconds = 1e300;
  const int repeats = quick ? 3 : 20;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    fast = orvalen::runPlacement(netlist, parameters, kSeed);
    fastSeconds = std::min(fastSeconds, secondsSince(start));
  }
  // The same runs with a stage observer, as orvalen-kit run --trace uses it.
  double watchedSeconds = 1e300;
  std::int64_t watchedStages = 0;
  orvalen::RunOptions watched;
  watched.observer = [&](const orvalen::StageRecord&) { ++watchedStages; };
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    orvalen::runPlacement(netlist, parameters, kSeed, watched);
    watchedSeconds = std::min(watchedSeconds, secondsSince(start));
  }
  const auto start = Clock::now();
  const orvalen::RunResult plain = orvalen::oracle::runPlainPlacement(netlist, parameters, kSeed);
  const double plainSeconds = secondsSince(start);

  std::printf(
      "Plain and fast engine, whole run: %d cells, %d nets, width %d, default parameters, %lld "
      "moves\n",
      shape.cells, shape.nets, shape.width, static_cast<long long>(moves));
  std::printf("| engine | run (s) | per move (us) |\n|---|---|---|\n");
  const auto perMove = [&](double seconds) { return 1e6 * seconds / static_cast<double>(moves); };
  std::printf("| plain | %.3f | %.2f |\n", plainSeconds, perMove(plainSeconds));
  std::printf("| fast | %.5f | %.3f |\n", fastSeconds, perMove(fastSeconds));
  std::printf("| fast, observed stage by stage | %.5f | %.3f |\n", watchedSeconds,
              perMove(watchedSeconds));
  std::printf("speed-up: %.0f x; identical output: %s\n\n", plainSeconds / fastSeconds,
              fast.bestRows == plain.bestRows && fast.bestCost == plain.bestCost &&
                      fast.moveCount == plain.moveCount
                  ? "yes"
                  : "NO");
}

// The outcome of one child process. The status is the raw one from wait4, which is 0 only for a
// normal exit with status 0.
struct ChildRun {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = 0;
};

// Runs a program to its end with its output discarded, and measures it from outside. The time
// therefore includes starting the process and loading its input. The program is given as a path;
// PATH is not searched.
ChildRun runProgram(const char* program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const std::string& a : arguments) {
    // execv takes char* but does not write to the strings. The pointers lead into `arguments`,
    // which outlives the call.
    argv.push_back(const_cast<char*>(a.c_str()));
  }
  argv.push_back(nullptr);
  // Text still buffered here would be copied into the child by fork and written a second time when
  // the child reopens stdout.
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    // Reached only when execv fails. _Exit skips the exit handlers and stream buffers inherited
    // from the parent; 127 is the shell's status for a command that could not be run.
    std::_Exit(127);
  }
  int status = 0;
  // wait4 reports this one child. getrusage would give the largest peak of all children so far, so
  // a small run after a big one would show the big one's memory.
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  // Linux gives ru_maxrss in kilobytes.
  return ChildRun{secondsSince(start), usage.ru_maxrss, status};
}

ChildRun runOrvalen(const std::vector<std::string>& arguments) {
  return runProgram(ORVALEN_BINARY, arguments);
}

// A generated standard-cell design of about 12,000 cells (rows, pads, nets of
// every size a real circuit has), imported as orvalen-kit imports a design.
orvalen::Netlist importedDesignNetlist() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("orvalen-bench-design-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  orvalen::bench::DesignShape shape;
  shape.rows = 130;
  shape.sitesPerRow = 700;
  shape.fill = 0.66;
  shape.seed = 7;
  shape.macros = 4;
  const orvalen::bench::DesignFiles files = orvalen::bench::generateDesign(shape, "d12k");
  const std::pair<const char*, const std::string*> parts[] = {
      {".aux", &files.aux}, {".nodes", &files.nodes}, {".nets", &files.nets},
      {".wts", &files.wts}, {".pl", &files.pl},       {".scl", &files.scl}};
  for (const auto& [extension, text] : parts) {
    std::ofstream(folder / (std::string("d12k") + extension)) << *text;
  }
  const std::string netlist = (folder / "d12k.net").string();
  const ChildRun imported =
      runProgram(ORVALEN_KIT_BINARY, {"import-bookshelf", (folder / "d12k.aux").string(), "-o",
                                      netlist, "--map", (folder / "d12k.map").string()});
  orvalen::Netlist read;
  if (imported.status == 0) {
    std::ostringstream warnings;
    read = orvalen::loadNetlist(netlist, warnings);
  }
  std::filesystem::remove_all(folder);
  return read;
}

// Every size runs the same schedule and so the same number of moves, which leaves the size of the
// netlist as the only thing that changes from row to row. The time per move is the whole process's
// time shared out over the moves, loading included.
void series(bool quick) {
  const ScheduleParameters parameters{65536.0, 2000, 1.05};
  const std::int64_t moves = scheduledMoves(parameters);
  std::printf("The orvalen executable: width 800, M = 2000, %lld moves per run\n",
              static_cast<long long>(moves));
  std::printf("| cells | run (s) | per move (us) | peak memory (MB) |\n|---|---|---|---|\n");
  // Both lists must hold 3000, the base of the ratio printed last; without it the division would
  // be by zero.
  std::vector<std::int32_t> sizes = {1000, 3000, 10000, 30000};
  if (quick) {
    sizes = {1000, 3000};
  }
  double perMove3000 = 0;
  double perMoveLast = 0;
  for (const std::int32_t cells : sizes) {
    const std::string path = writeNetlist({cells, cells, 800, 11});
    const ChildRun run = runOrvalen({path, "65536", "2000", "1.05"});
    std::filesystem::remove(path);
    const double perMove = 1e6 * run.seconds / static_cast<double>(moves);
    if (cells == 3000)
      perMove3000 = perMove;
    perMoveLast = perMove;
    std::printf("| %d | %.2f | %.2f | %.1f |%s\n", cells, run.seconds, perMove,
                static_cast<double>(run.peakKilobytes) / 1024.0,
                run.status == 0 ? "" : " (failed)");
  }
  std::printf("per move, %d cells against 3000: %.2f x\n", sizes.back(), perMoveLast / perMove3000);
}

// The engine against the inherent work of its own move stream: the same run
// recorded move by move, then replayed doing only what no engine can avoid.
constexpr int kTurns = 5;
// A run of a few milliseconds takes many more turns: a handful of them is
// spoilt by the machine as easily as one.
constexpr int kShortRunTurns = 100;
constexpr std::size_t kShortRunMoves = 100000;

// One row of the inherent-work table: a label, a netlist and a schedule. When `imported` is set
// the shape is ignored and the label is rewritten once the netlist's size is known.
struct InherentCase {
  std::string what;
  orvalen::bench::GeneratorShape shape;
  ScheduleParameters parameters;
  bool imported = false;  // the generated design instead of the shape
};

// The two replays of one stream left every cell in the same slot and every
// net the shifted cells carry with the same box.
bool replaysAgree(const orvalen::Netlist& netlist, const orvalen::CellLattice& first,
                  const orvalen::bench::InherentReplay& present,
                  const orvalen::bench::LeanReplay& lean) {
  std::vector<char> carried(static_cast<std::size_t>(netlist.netCount()), 0);
  for (std::size_t id = 0; id < static_cast<std::size_t>(first.placedCells()); ++id) {
    const auto cell = static_cast<orvalen::CellId>(id);
    if (present.position(cell) != lean.position(cell)) {
      return false;
    }
    netlist.forEachNetOf(netlist.cells()[id], orvalen::WeightlessNets::kLeftOut,
                         [&](std::int32_t net) { carried[static_cast<std::size_t>(net - 1)] = 1; });
  }
  for (std::size_t net = 0; net < carried.size(); ++net) {
    if (carried[net] != 0 && !(present.box(net) == lean.box(net))) {
      return false;
    }
  }
  return true;
}

void inherentWork(bool quick) {
  std::vector<InherentCase> cases = {
      {"300 cells, width 40, default schedule", {300, 300, 40, 7}, ScheduleParameters{}},
      {"300 cells, width 40, M 2000", {300, 300, 40, 7}, ScheduleParameters{65536.0, 2000, 1.05}},
      {"3000 cells, width 800, M 2000", {3000, 3000, 800, 11}, {65536.0, 2000, 1.05}},
      {"12000 cells, width 800, M 1000", {12000, 12000, 800, 11}, {65536.0, 1000, 1.05}},
      {"imported design, M 1000", {}, {65536.0, 1000, 1.05}, true},
      {"30000 cells, width 800, M 2000", {30000, 30000, 800, 11}, {65536.0, 2000, 1.05}},
      {"300000 cells, width 800, M 2000", {300000, 300000, 800, 11}, {65536.0, 2000, 1.05}},
  };
  if (quick) {
    cases.resize(3);
  }
  std::printf(
      "Engine against the inherent work of its own moves (best of %d turns, %d for runs of under "
      "%zu moves; annealing only)\n",
      kTurns, kShortRunTurns, kShortRunMoves);
  std::printf(
      "| run | moves | shifted cells per move | engine (s) | inherent, present replay (s) | "
      "inherent, lean replay (s) | ratio to the faster | ratio, no exponential in either |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (InherentCase& c : cases) {
    orvalen::Netlist netlist;
    if (c.imported) {
      netlist = importedDesignNetlist();
      c.what = "imported design of " + std::to_string(netlist.cells().size()) + " cells, width " +
               std::to_string(4 * netlist.columnCount()) + ", M 1000";
      if (netlist.cells().empty()) {
        std::printf("| %s | (the design could not be imported) |\n", c.what.c_str());
        continue;
      }
    } else {
      netlist = orvalen::bench::generateNetlist(c.shape);
    }
    const orvalen::CellLattice first = orvalen::placeInFileOrder(netlist);
    orvalen::bench::MoveStream stream;
    {
      orvalen::Placement placement(netlist, first);
      orvalen::bench::CountingRandom random(kSeed);
      orvalen::bench::RecordingPlacement recorder(placement, random, stream);
      orvalen::anneal(recorder, random, c.parameters, [&](const orvalen::StageRecord& stage) {
        recorder.endStage(stage.temperature);
      });
      recorder.closeMove();
    }
    // The engine and the replays take turns, so that a busy spell of the
    // machine falls on all alike; the best time of each counts.
    double engineSeconds = 1e300;
    double inherentSeconds = 1e300;
    double floorSeconds = 1e300;
    double leanSeconds = 1e300;
    double leanFloorSeconds = 1e300;
    std::int64_t checksum = 0;
    bool agree = true;
    bool leanUsable = true;
    const int turns = stream.moves.size() < kShortRunMoves ? kShortRunTurns : kTurns;
    for (int i = 0; i < turns; ++i) {
      {
        orvalen::Placement placement(netlist, first);
        orvalen::RandomSource random;
        random.seedRandom(kSeed);
        const auto start = Clock::now();
        orvalen::anneal(placement, random, c.parameters);
        engineSeconds = std::min(engineSeconds, secondsSince(start));
      }
      orvalen::bench::InherentReplay present(netlist, first, stream);
      {
        const auto start = Clock::now();
        checksum += present.run(stream);
        inherentSeconds = std::min(inherentSeconds, secondsSince(start));
      }
      {
        orvalen::bench::InherentReplay replay(netlist, first, stream);
        const auto start = Clock::now();
        checksum += replay.runWithoutBounds(stream);
        floorSeconds = std::min(floorSeconds, secondsSince(start));
      }
      orvalen::bench::LeanReplay lean(netlist, first, stream);
      leanUsable = lean.usable();
      if (!leanUsable) {
        continue;
      }
      {
        const auto start = Clock::now();
        checksum += lean.run(stream);
        leanSeconds = std::min(leanSeconds, secondsSince(start));
      }
      if (i == 0) {
        agree = replaysAgree(netlist, first, present, lean);
      }
      orvalen::bench::LeanReplay leanFloor(netlist, first, stream);
      const auto start = Clock::now();
      checksum += leanFloor.runWithoutBounds(stream);
      leanFloorSeconds = std::min(leanFloorSeconds, secondsSince(start));
    }
    const double moves = static_cast<double>(stream.moves.size());
    const double inherent = std::min(inherentSeconds, leanSeconds);
    const double below = std::min(floorSeconds, leanFloorSeconds);
    std::printf("| %s | %.0f | %.1f | %.4g | %.4g | %s | %.2f | %.2f |%s%s\n", c.what.c_str(),
                moves, static_cast<double>(stream.shifts.size()) / moves, engineSeconds,
                inherentSeconds, leanUsable ? std::to_string(leanSeconds).c_str() : "-",
                engineSeconds / inherent, engineSeconds / below, checksum == 42 ? " " : "",
                agree ? "" : " (THE REPLAYS DISAGREE)");
  }
}

// One pass that reads a file in blocks and splits it into tokens, handing each
// on whole (a token cut by the end of a block is put together first): the
// least any reader of the format must do. The tokens and a checksum of them.
std::pair<std::size_t, std::uint64_t> splitIntoTokens(const std::string& path) {
  // A file that cannot be opened gives zero tokens and a zero checksum.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {0, 0};
  }
  std::size_t tokens = 0;
  std::uint64_t checksum = 0;
  const auto take = [&](std::string_view token) {
    ++tokens;
    // Uses each token's length and first character, so the splitting cannot be optimised away:
    // "c12" adds 3 + 99 = 102. front() needs a token that is not empty, and one is handed on only
    // after at least one character of it was seen.
    checksum += token.size() + static_cast<unsigned char>(token.front());
  };
  std::vector<char> block(1 << 16);
  std::string cut;  // the start of a token the last block ended in
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), file)) > 0;) {
    std::size_t start = 0;
    // A token cut by the last block goes on at position 0 of this one. With "ab c" split after
    // "a", `cut` holds "a", and the space in the next block completes it to "ab". If this block
    // begins with a separator, nothing is added and `cut` is taken as it is.
    bool inToken = !cut.empty();
    for (std::size_t b = 0; b < got; ++b) {
      const char c = block[b];
      const bool separator = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      if (separator && inToken) {
        if (cut.empty()) {
          take(std::string_view(block.data() + start, b - start));
        } else {
          cut.append(block.data() + start, b - start);
          take(cut);
          cut.clear();
        }
      } else if (!separator && !inToken) {
        start = b;
      }
      inToken = !separator;
    }
    // Keeps the unfinished tail, since the next read overwrites the block. A token longer than a
    // whole block grows here block by block.
    if (inToken) {
      cut.append(block.data() + start, got - start);
    }
  }
  // The file may end without a separator after its last token.
  if (!cut.empty()) {
    take(cut);
  }
  std::fclose(file);
  return {tokens, checksum};
}

// The integers of a file: how many and their sum (wrapping).
struct Integers {
  std::size_t count = 0;
  std::uint64_t sum = 0;
  friend bool operator==(const Integers&, const Integers&) = default;
};

// The digits that begin the eight bytes at `bytes`: how many (1 to 8, the
// first being a digit) and their value, eight bytes at a time, so that no
// branch waits on where a number of mixed length ends.
std::uint64_t leadingDigitValue(const unsigned char* bytes, std::size_t& digits) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  const std::uint64_t values = word - 0x3030303030303030;
  const std::uint64_t others = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
  digits = others == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(others)) / 8;
  std::uint64_t n = values << (64 - 8 * digits);
  n = (n * 10 + (n >> 8)) & 0x00FF00FF00FF00FF;
  n = (n * 100 + (n >> 16)) & 0x0000FFFF0000FFFF;
  n = (n * 10000 + (n >> 32)) & 0x00000000FFFFFFFF;
  return n;
}

constexpr std::array<std::uint64_t, 9> kPowersOfTen = {1,      10,      100,      1000,     10000,
                                                       100000, 1000000, 10000000, 100000000};

// One pass that reads a file in blocks and parses every integer in it (a run
// of digits, with the minus sign before it), a number cut by the end of a
// block carried into the next: the least a reader of the format must do, as
// every token of it is a number or a letter before one.
Integers parseIntegers(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {};
  }
  Integers integers;
  constexpr std::size_t kBlock = 1 << 16;
  constexpr std::size_t kPadding = 16;  // eight bytes read past any digit
  std::vector<unsigned char> block(kBlock + kPadding, 0);
  const auto isDigit = [](unsigned char c) { return static_cast<unsigned>(c - '0') < 10; };
  // The numbers of block[0, end): each ends before `end`, or at the file's end.
  const auto parse = [&](std::size_t end) {
    const unsigned char* p = block.data();
    const unsigned char* const last = p + end;
    while (p < last) {
      if (!isDigit(*p)) {
        ++p;
        continue;
      }
      const bool negative = p > block.data() && p[-1] == '-';
      std::size_t digits = 0;
      std::uint64_t value = leadingDigitValue(p, digits);
      p += digits;
      while (digits == 8) {  // a long number: rare
        const std::uint64_t part = leadingDigitValue(p, digits);
        value = value * kPowersOfTen[digits] + part;
        p += digits;
      }
      integers.sum += negative ? 0 - value : value;
      ++integers.count;
    }
  };
  std::size_t carried = 0;
  for (;;) {
    const std::size_t got = std::fread(block.data() + carried, 1, kBlock - carried, file);
    const std::size_t held = carried + got;
    if (got == 0) {
      std::fill_n(block.begin() + static_cast<std::ptrdiff_t>(held), kPadding, 0);
      parse(held);
      break;
    }
    // Up to the last byte that is no digit nor a sign; the rest may go on
    // in the next block.
    std::size_t cut = held;
    while (cut > 0 && (isDigit(block[cut - 1]) || block[cut - 1] == '-')) {
      --cut;
    }
    parse(cut);
    std::copy(block.begin() + static_cast<std::ptrdiff_t>(cut),
              block.begin() + static_cast<std::ptrdiff_t>(held), block.begin());
    carried = held - cut;
  }
  std::fclose(file);
  return integers;
}

// The same integers, a byte at a time: the plain twin that checks the pass.
Integers parseIntegersPlainly(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {};
  }
  Integers integers;
  std::uint64_t value = 0;
  bool inNumber = false;
  bool negative = false;
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      inNumber = true;
      continue;
    }
    if (inNumber) {
      integers.sum += negative ? 0 - value : value;
      ++integers.count;
      value = 0;
      inNumber = false;
    }
    negative = c == '-';
  }
  if (inNumber) {
    integers.sum += negative ? 0 - value : value;
    ++integers.count;
  }
  std::fclose(file);
  return integers;
}

// Loading and set-up of a large netlist against one pass that reads the file
// and parses every integer (and, as before, one that only splits it into
// tokens).
void loading(bool quick) {
  const std::int32_t cells = quick ? 30000 : 300000;
  const std::string path = writeNetlist({cells, cells, 800, 11});
  double tokenSeconds = 1e300;
  double integerSeconds = 1e300;
  double readSeconds = 1e300;
  double setUpSeconds = 1e300;
  std::size_t tokens = 0;
  Integers integers;
  for (int i = 0; i < kTurns; ++i) {
    auto start = Clock::now();
    tokens = splitIntoTokens(path).first;
    tokenSeconds = std::min(tokenSeconds, secondsSince(start));

    start = Clock::now();
    integers = parseIntegers(path);
    integerSeconds = std::min(integerSeconds, secondsSince(start));

    start = Clock::now();
    std::ostringstream warnings;
    const orvalen::Netlist netlist = orvalen::loadNetlist(path, warnings);
    readSeconds = std::min(readSeconds, secondsSince(start));
    start = Clock::now();
    const orvalen::Placement placement(netlist, orvalen::placeInFileOrder(netlist));
    setUpSeconds = std::min(setUpSeconds, secondsSince(start));
  }
  const bool agree = parseIntegersPlainly(path) == integers;
  std::filesystem::remove(path);
  std::printf("\nLoading %d cells (%zu tokens, %zu integers summing to %llu%s), best of %d\n",
              cells, tokens, integers.count, static_cast<unsigned long long>(integers.sum),
              agree ? "" : "; THE INTEGER PASSES DISAGREE", kTurns);
  std::printf("| step | s | against the integer pass |\n|---|---|---|\n");
  const auto row = [&](const char* step, double seconds) {
    std::printf("| %s | %.4f | %.2f |\n", step, seconds, seconds / integerSeconds);
  };
  row("one pass that reads the file and parses every integer", integerSeconds);
  row("one pass that reads and splits the file into tokens", tokenSeconds);
  row("reading the netlist", readSeconds);
  row("first placement, cell index and cost", setUpSeconds);
  row("both", readSeconds + setUpSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  // --quick: fewer and smaller runs. --series, --engines, --inherent, --loading:
  // only those parts (all of them without any).
  bool quick = false;
  std::vector<std::string> parts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else {
      // Drops the two dashes, so "--series" and "series" ask for the same part. Any name, even an
      // unknown one, ends the default of running everything; an unknown one alone runs nothing.
      parts.emplace_back(argv[i] + (std::strncmp(argv[i], "--", 2) == 0 ? 2 : 0));
    }
  }
  const auto wanted = [&](const char* part) {
    return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
  };
  // The parts run in this fixed order, whatever the order of the arguments.
  if (wanted("series")) {
    series(quick);
    std::printf("\n");
  }
  if (wanted("engines")) {
    sideBySide(quick);
  }
  if (wanted("inherent")) {
    inherentWork(quick);
  }
  if (wanted("loading")) {
    loading(quick);
  }
  return 0;
}
