// orvalen-kit sweep and sweep-merge: each row against a separate run of the
// same seed, seed lists against lists written out by hand, shards against the
// whole list, merged tables against one sweep of all the seeds.
//
// The suites named KitSweepThreads run sweeps on several threads; CI runs
// them under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
#include "design/report.h"
#include "kit/commands.h"
#include "kit/commands/sweep.h"
#include "kit/formats/sweep_table.h"
#include "kit/sweep/seed_list.h"
#include "kit_support.h"
#include "kit_sweep_fixtures.h"
#include "netlist/netlist_reader.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// ---- Fixtures ----

// The running-time line, whose milliseconds depend on the machine.
std::string withoutRunningTime(const std::string& report) {
  // The cut runs from this line to the end of the text, so anything a report holds after it is
  // left out of the comparison too. A report without the line comes back whole and so differs from
  // one that has it.
  const std::size_t at = report.find("\nRunning time of Orvalen: ");
  return at == std::string::npos ? report : report.substr(0, at) + "\n<running time>\n";
}

// getline drops the line ends, and a newline at the very end adds no empty line: "a\nb\n" and
// "a\nb" both give two lines, and an empty text gives none. Tests that count rows rely on this, as
// a table of n runs must give n + 1 lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Fields of a line holding no quoted field.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // find and the step past the comma keep empty fields, which matter here because a failed run has
  // an empty cost: "3,0,,0" gives four fields. What follows the last comma is added after the
  // loop, so an empty line gives one empty field.
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Counted from 0: seed, status, cost, moves and accepted come before it, then the message at 6,
// the netlist at 7 and its digest at 8.
constexpr std::size_t kSecondsColumn = 5;

// The table with its seconds column blanked: the one column that depends on
// the machine.
std::string withoutSeconds(const std::string& table) {
  // Quoted fields may be split here at their inner commas without harm. The fields that can be
  // quoted stand after the seconds, so the seconds keep their place, and joining with commas again
  // restores the rest of the line as it was.
  std::string result;
  for (const std::string& line : linesOf(table)) {
    std::vector<std::string> fields = fieldsOf(line);
    // The header is passed over so that its column name is still compared. Lines too short to have
    // a seconds column also go through as they are, and so show up as differences.
    if (fields.size() > kSecondsColumn && line.rfind("seed,", 0) != 0) {
      fields[kSecondsColumn] = "-";
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      result += (i > 0 ? "," : "") + fields[i];
    }
    result += "\n";
  }
  return result;
}

std::string read(const std::string& path) {
  const auto content = readFile(path);
  // An unreadable file gives a text with its path in it instead of an empty string. Two files
  // under different paths that are both absent therefore compare as different, and a test that
  // expects equal files cannot pass because neither was written.
  return content ? *content : "<unreadable " + path + ">";
}

// What `orvalen-kit run --seed S` gives, with the moves and accepted moves of
// the same seed's run through the library.
struct SeparateRun {
  std::uint32_t seed = 0;
  int status = 0;  // as a shell sees it
  std::string report;
  std::string message;
  // Empty when the output holds no final report that can be parsed. This, and not the status, is
  // what the helpers below take as the mark of a failed run.
  std::optional<std::int64_t> cost;
  std::int64_t moves = 0;
  std::int64_t accepted = 0;
};

// The seed is run twice. The command gives the status, report and message; a second run through
// the library gives the counts of moves and accepted moves, which are not taken from the command's
// output. The two agree only because a seed fixes the whole run. The numbers must be ones that
// parseCommandLine accepts, since its result is used without a check.
SeparateRun runAlone(const std::string& netlist, const std::vector<std::string>& numbers,
                     std::uint32_t seed) {
  std::vector<std::string> arguments = {"run", "--seed", std::to_string(seed), netlist};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  const Result r = kit(arguments);
  SeparateRun alone;
  alone.seed = seed;
  // A shell keeps only the low eight bits of an exit status, so -1 is seen as 255. The table is
  // compared with that value.
  alone.status = r.status == -1 ? 255 : r.status;
  alone.report = r.out;
  // The last character, the line end of the message, is dropped because a table's message field
  // has none.
  alone.message = r.err.empty() ? "" : r.err.substr(0, r.err.size() - 1);
  if (const auto report = parseFinalReport(r.out)) {
    alone.cost = report->cost;
  }
  // These views point into netlist and numbers, which outlive the parsing below.
  std::vector<std::string_view> line = {netlist};
  line.insert(line.end(), numbers.begin(), numbers.end());
  const auto parameters = parseCommandLine(line)->parameters;
  std::ostringstream warnings;
  const Netlist loaded = loadNetlist(netlist, warnings);
  RunOptions options;
  // Without the recorded stages the sum of accepted moves below would have nothing to add up and
  // would stay 0.
  options.recordStages = true;
  const RunResult result = runPlacement(loaded, parameters, seed, options);
  alone.moves = result.moveCount;
  for (const StageRecord& stage : result.stages) {
    alone.accepted += stage.accepted;
  }
  return alone;
}

std::vector<SeparateRun> runEachAlone(const std::string& netlist,
                                      const std::vector<std::string>& numbers,
                                      const std::vector<std::uint32_t>& seeds) {
  // The runs keep the order of seeds. Callers compare them by position with the rows of a table,
  // so they must pass the seeds in ascending order, as a table has them, even where the text of
  // the list is in another order.
  std::vector<SeparateRun> runs;
  for (const std::uint32_t seed : seeds) {
    runs.push_back(runAlone(netlist, numbers, seed));
  }
  return runs;
}

// The lowest cost, the lowest seed among equals.
const SeparateRun* bestOf(const std::vector<SeparateRun>& runs) {
  // The result points into runs, so the vector must outlive it. It stays null when no run has a
  // cost, which callers check or rule out before they use it.
  const SeparateRun* best = nullptr;
  for (const SeparateRun& run : runs) {
    // Strictly less keeps the earlier of two equal costs. That is the lowest seed only because the
    // runs come in ascending order of seed.
    if (run.cost && (!best || *run.cost < *best->cost)) {
      best = &run;
    }
  }
  return best;
}

// "name: value" lines of a summary.
std::map<std::string, std::string> summaryOf(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : linesOf(out)) {
    // The split is at the first colon followed by a space, so a value may hold further colons.
    // Lines without one are skipped, and a name that comes twice keeps its last value. The callers
    // read with at(), which throws if a name is absent and so fails the test.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      values[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return values;
}

// The summary's numbers worked out from the separate runs.
void expectSummaryOf(const std::vector<SeparateRun>& runs, const std::string& out) {
  // Works the statistics out anew from the separate runs, so the sweep's own arithmetic is not
  // used to check itself. The runs given must be all those of the sweep, as the first check
  // expects "N of N".
  const auto summary = summaryOf(out);
  std::vector<double> costs;
  for (const SeparateRun& run : runs) {
    if (run.cost) {
      costs.push_back(static_cast<double>(*run.cost));
    }
  }
  EXPECT_EQ(summary.at("runs"), std::to_string(runs.size()) + " of " + std::to_string(runs.size()));
  EXPECT_EQ(summary.at("failures"), std::to_string(runs.size() - costs.size()));
  const SeparateRun* best = bestOf(runs);
  // With no cost at all there is no worst run to point to and nothing to average, so the rest must
  // not be reached.
  if (best == nullptr) {
    EXPECT_EQ(summary.at("best"), "none");
    return;
  }
  EXPECT_EQ(summary.at("best"),
            std::to_string(*best->cost) + " (seed " + std::to_string(best->seed) + ")");
  const SeparateRun* worst = nullptr;
  for (const SeparateRun& run : runs) {
    // Strictly greater gives the lowest seed among equal worst costs, the same rule as for the
    // best.
    if (run.cost && (!worst || *run.cost > *worst->cost)) {
      worst = &run;
    }
  }
  EXPECT_EQ(summary.at("worst"),
            std::to_string(*worst->cost) + " (seed " + std::to_string(worst->seed) + ")");
  // The median is read by position, so the costs must be sorted first.
  std::sort(costs.begin(), costs.end());
  const std::size_t n = costs.size();
  // With 8 costs this is the mean of those at 3 and 4, the two in the middle; with 7 it is the one
  // at 3.
  const double median = n % 2 == 1 ? costs[n / 2] : (costs[n / 2 - 1] + costs[n / 2]) / 2;
  const double mean = std::accumulate(costs.begin(), costs.end(), 0.0) / static_cast<double>(n);
  double squares = 0;
  for (const double cost : costs) {
    squares += (cost - mean) * (cost - mean);
  }
  // The divisor is n - 1, the sample deviation. A single cost would divide 0 by 0, so it is given
  // a deviation of 0 instead.
  const double deviation = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : 0.0;
  // Costs are whole numbers, so the median is whole or ends in .5 and can be compared as exact.
  // The mean and the deviation may have endless decimals; 0.005 is the most that rounding to two
  // places can move them.
  EXPECT_DOUBLE_EQ(std::stod(summary.at("median")), median);
  EXPECT_NEAR(std::stod(summary.at("mean")), mean, 0.005);
  EXPECT_NEAR(std::stod(summary.at("standard deviation")), deviation, 0.005);
}

// The first seven columns of a row for a separate run (seconds blanked).
std::string rowOf(const SeparateRun& run) {
  // The dash stands where firstColumns puts one for the seconds. The message is joined without
  // quotes, so this fits only messages with no comma or quote in them, which a CSV writes in
  // another form.
  return std::to_string(run.seed) + "," + std::to_string(run.status) + "," +
         (run.cost ? std::to_string(*run.cost) : "") + "," + std::to_string(run.moves) + "," +
         std::to_string(run.accepted) + ",-," + run.message;
}

std::string firstColumns(const std::string& line, std::size_t count) {
  std::vector<std::string> fields = fieldsOf(line);
  // Only shortens. A line with fewer fields than asked for is not filled up, so it fails the
  // comparison instead of passing as a row with empty fields.
  fields.resize(std::min(count, fields.size()));
  // Checked after the cut, so with a count of 5 or less there is no seconds field left to blank.
  if (fields.size() > kSecondsColumn) {
    fields[kSecondsColumn] = "-";
  }
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text += (i > 0 ? "," : "") + fields[i];
  }
  return text;
}

// ---- Seed lists and shards ----

TEST(KitSeedList, ReadsListsAsPeopleWriteThem) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> seeds;
    const char* canonical;
  };
  // The canonical text is in ascending order, joins neighbours into ranges and drops leading
  // zeros: "3-3,4,5-6" becomes "3-6" and "007,08" becomes "7-8". The range that ends at 4294967295
  // matters because a 32-bit counter that steps past this seed wraps to 0, so a plain loop up to
  // and including it would not end.
  const Case cases[] = {
      {"7", {7}, "7"},
      {"1-5", {1, 2, 3, 4, 5}, "1-5"},
      {"5,9,200-210", {5, 9, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210}, "5,9,200-210"},
      {"10-12,1-2", {1, 2, 10, 11, 12}, "1-2,10-12"},
      {"3-3,4,5-6", {3, 4, 5, 6}, "3-6"},
      {"0,4294967295", {0, 4294967295u}, "0,4294967295"},
      {"4294967293-4294967295", {4294967293u, 4294967294u, 4294967295u}, "4294967293-4294967295"},
      {"007,08", {7, 8}, "7-8"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto list = parseSeedList(c.text, error);
    // The list is dereferenced next, so a failure to parse has to end the test here.
    ASSERT_TRUE(list) << c.text << ": " << error;
    EXPECT_EQ(list->seeds(), c.seeds) << c.text;
    EXPECT_EQ(list->size(), c.seeds.size()) << c.text;
    EXPECT_EQ(list->text(), c.canonical) << c.text;
  }
}

TEST(KitSeedList, RefusesWhatIsNoListWithClearMessages) {
  // The messages may be parts of the full text, as they are searched for and not compared whole.
  // Overlapping items are refused, though neighbouring ones may be joined, and the seed named is
  // the lowest that repeats: "2-9,1-3" repeats 2 and 3 and names 2.
  const std::pair<const char*, const char*> cases[] = {
      {"5-1", "the range 5-1 runs backwards: write 1-5"},
      {"a", "'a' is not a seed or a range of seeds"},
      {"", "the seed list is empty"},
      {"4294967296", "4294967296 is beyond the largest seed, 4294967295"},
      {"1-4294967296", "4294967296 is beyond the largest seed"},
      {"99999999999999999999999", "is beyond the largest seed"},
      {"1,,2", "has an empty item"},
      {"1,", "has an empty item"},
      {",1", "has an empty item"},
      {"-5", "'-5' is not a seed"},
      {"1-", "'1-' is not a seed"},
      {"1-2-3", "'1-2-3' is not a seed"},
      {" 1", "' 1' is not a seed"},
      {"+1", "'+1' is not a seed"},
      {"1.5", "'1.5' is not a seed"},
      {"1-5,3", "seed 3 is listed twice"},
      {"2-9,1-3", "seed 2 is listed twice"},
      {"1-100,50-60", "seed 50 is listed twice"},
      {"4,4", "seed 4 is listed twice"},
  };
  for (const auto& [text, message] : cases) {
    std::string error;
    EXPECT_FALSE(parseSeedList(text, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
  }
}

TEST(KitSeedList, ShardsTakeEverySeedOnce) {
  // Written out by hand: slice K of N starts at floor((K-1) L / N).
  struct Case {
    const char* list;
    std::uint64_t count;
    std::vector<const char*> shards;
  };
  // For "1-10" in 3 the slices start at positions 0, floor(10 / 3) = 3 and floor(20 / 3) = 6,
  // which gives 3, 3 and 4 seeds. Positions count seeds and not their values: the 13 seeds of
  // "5,9,200-210" in 4 start at 0, 3, 6 and 9, so the first slice is 5, 9 and 200.
  const Case cases[] = {
      {"1-10", 3, {"1-3", "4-6", "7-10"}},
      {"5,9,200-210", 4, {"5,9,200", "201-203", "204-206", "207-210"}},
      {"1-4", 4, {"1", "2", "3", "4"}},
      {"8", 1, {"8"}},
      // 2^32 seeds: positions beyond 32 bits must not overflow.
      {"0-4294967295", 3, {"0-1431655764", "1431655765-2863311529", "2863311530-4294967295"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto list = parseSeedList(c.list, error);
    ASSERT_TRUE(list);
    for (std::uint64_t k = 1; k <= c.count; ++k) {
      EXPECT_EQ(shardOf(*list, Shard{k, c.count}).text(), c.shards[k - 1])
          << c.list << " shard " << k << "/" << c.count;
    }
  }
  // One slice per seed of all 2^32: K L reaches 2^64.
  const std::tuple<std::uint64_t, const char*> slicesOfAll[] = {
      {1, "0"}, {2147483648u, "2147483647"}, {4294967296u, "4294967295"}};
  // With as many slices as seeds, slice K holds just the seed at position K - 1, which here is K -
  // 1 itself. For the last slice K times L is 2^32 times 2^32, one more than an unsigned 64-bit
  // number can hold. Multiplied plainly it would wrap to 0 and the slice would lose its end.
  for (const auto& [k, seed] : slicesOfAll) {
    EXPECT_EQ(shardOf(SeedList::ofRanges({{0, 4294967295u}}), Shard{k, 4294967296u}).text(), seed)
        << k;
  }
  // Any N: the slices in order give back the list, and differ by one at most.
  for (const char* text : {"1-10", "5,9,200-210", "1-1000", "3,1000-1002,70-75", "0-0"}) {
    std::string error;
    const auto list = parseSeedList(text, error);
    // No more slices than seeds are tried, since some would then be empty, and a sweep refuses
    // such a shard. For "0-0" this leaves only the split into one.
    for (std::uint64_t n = 1; n <= std::min<std::uint64_t>(list->size(), 12); ++n) {
      std::vector<std::uint32_t> joined;
      // Smallest starts at the size of the whole list, which no slice exceeds, and largest at 0,
      // so the first slice sets both. After it largest is at least smallest, and the unsigned
      // difference below cannot wrap.
      std::uint64_t smallest = list->size(), largest = 0;
      for (std::uint64_t k = 1; k <= n; ++k) {
        const std::vector<std::uint32_t> piece = shardOf(*list, Shard{k, n}).seeds();
        joined.insert(joined.end(), piece.begin(), piece.end());
        smallest = std::min<std::uint64_t>(smallest, piece.size());
        largest = std::max<std::uint64_t>(largest, piece.size());
      }
      // Equality in order shows at once that no seed is lost, repeated or moved between slices.
      EXPECT_EQ(joined, list->seeds()) << text << " in " << n;
      EXPECT_LE(largest - smallest, 1u) << text << " in " << n;
    }
  }
}

TEST(KitSeedList, ShardsAreKOfN) {
  // N may go up to 4294967296, the number of different seeds; the refused 1/4294967297 is one
  // beyond it. K runs from 1 to N, so 0/4 and 5/4 are refused from either side.
  for (const char* good : {"1/1", "3/4", "4294967296/4294967296"}) {
    std::string error;
    EXPECT_TRUE(parseShard(good, error)) << good;
  }
  for (const char* bad :
       {"0/4", "5/4", "4", "a/b", "1/0", "/3", "3/", "1/4294967297", "1/2/3", "-1/2", "1 /2", ""}) {
    std::string error;
    EXPECT_FALSE(parseShard(bad, error)) << bad;
    EXPECT_NE(error.find("--shard takes K/N"), std::string::npos) << bad;
  }
}

// ---- Sweeps against separate runs ----

struct SweepCase {
  // Names the case in the failure messages, as several cases run within one test.
  const char* name;
  std::optional<std::string> netlist;  // none: a file that is not there
  std::vector<std::string> numbers;    // T0 M Beta
  const char* seeds;
  std::vector<std::uint32_t> seedList;  // the same, written out
  // With the CSV's quotes where the list has a comma, because it is compared with the raw text of
  // the row.
  const char* canonical;                // the same, as the table's CSV has it
  const char* arguments;                // T0,M,Beta as the table has them
};

const std::vector<SweepCase>& sweepCases() {
  // Built at the first call and kept until the program ends, so the reference handed out stays
  // valid. The cases cover a list given out of order, a mix of failed and placed runs, and two
  // sweeps in which no run gives a cost and so no best report may appear. Where T0, M or Beta are
  // not given, the table has the defaults: 65536, 10 and 1.05.
  static const std::vector<SweepCase> cases = {
      {"varied costs",
       variedNetlist(),
       {"500", "10", "1.1"},
       "40-41,1-6",
       {1, 2, 3, 4, 5, 6, 40, 41},
       "\"1-6,40-41\"",
       "500,10,1.1"},
      {"some runs fail",
       netlistWithAGap(),
       {"10", "5", "1"},
       "1-12",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "1-12",
       "10,5,1"},
      {"no such file", std::nullopt, {}, "3-5", {3, 4, 5}, "3-5", "65536,10,1.05"},
      {"infinite T0", variedNetlist(), {"1e999"}, "1,2", {1, 2}, "1-2", "inf,10,1.05"},
  };
  return cases;
}

// Sweeps the case with `jobs` threads, checks every row, the best report
// and the summary against separate runs, and gives the table.
// The case's netlist in the folder (unless the case has none), and its seeds
// run alone.
std::vector<SeparateRun> prepare(const Folder& folder, const SweepCase& c) {
  // A case without a netlist still gets the path n.net below, where no file then stands.
  if (c.netlist) {
    folder.write("n.net", *c.netlist);
  }
  return runEachAlone(folder.file("n.net"), c.numbers, c.seedList);
}

std::string sweepAgainstSeparateRuns(const Folder& folder, const SweepCase& c,
                                     const std::vector<SeparateRun>& alone, unsigned jobs) {
  // The names carry the number of jobs, so several sweeps can share one folder. A file of an
  // earlier sweep then cannot be taken for the output of this one.
  const std::string table = folder.file("t" + std::to_string(jobs) + ".csv");
  const std::string bestReport = folder.file("b" + std::to_string(jobs) + ".report");
  const std::string netlist = folder.file("n.net");
  std::vector<std::string> arguments = {"sweep", netlist};
  arguments.insert(arguments.end(), c.numbers.begin(), c.numbers.end());
  arguments.insert(arguments.end(), {"--seeds", c.seeds, "--jobs", std::to_string(jobs), "--table",
                                     table, "--best", bestReport});
  const Result swept = kit(arguments);
  const SeparateRun* best = bestOf(alone);
  const bool allPlaced = std::all_of(alone.begin(), alone.end(),
                                     [](const SeparateRun& run) { return run.cost.has_value(); });
  // One run without a placement is enough for status 1, even though the table and the best report
  // are still written.
  EXPECT_EQ(swept.status, allPlaced ? 0 : 1) << c.name << "\n" << swept.err;
  const std::string written = read(table);
  const std::vector<std::string> lines = linesOf(written);
  EXPECT_EQ(lines.size(), alone.size() + 1) << c.name;
  // The checks below index the lines by run, so a table of another length must not reach them. The
  // EXPECT above has already marked the test as failed.
  if (lines.size() != alone.size() + 1) {
    return written;
  }
  EXPECT_EQ(lines[0], kTableHeader);
  // Taken from the first row and then expected in each of the others, as all of them are runs on
  // the same netlist. Reading it by position needs a message and a path without commas.
  const std::string digest = fieldsOf(lines[1])[8];
  EXPECT_EQ(digest.size(), 16u);
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_EQ(firstColumns(line, 7), rowOf(alone[i])) << c.name;
    // The search with a comma on either side finds the netlist column even if the message before
    // it names the same path, since there the path follows a space. The rest of the row is
    // compared from that point to its end; 1/1 is the shard of a sweep that was given none.
    EXPECT_EQ(line.substr(line.find("," + netlist + ",")),
              "," + netlist + "," + digest + "," + c.arguments + "," + c.canonical + ",1/1")
        << c.name;
  }
  if (best != nullptr) {
    // One job reads the clocks as a lone run does: the running time agrees too.
    const std::string report = read(bestReport);
    if (jobs == 1) {
      EXPECT_EQ(report, best->report) << c.name;
    } else {
      EXPECT_EQ(withoutRunningTime(report), withoutRunningTime(best->report)) << c.name;
    }
  } else {
    EXPECT_FALSE(std::filesystem::exists(bestReport)) << c.name;
  }
  expectSummaryOf(alone, swept.out);
  // Returned without seconds so that a caller can compare whole tables made with different numbers
  // of jobs.
  return withoutSeconds(written);
}

TEST(KitSweep, RowsAreThoseOfSeparateRuns) {
  for (const SweepCase& c : sweepCases()) {
    // The arguments are evaluated before the call begins, so prepare has put the netlist in the
    // folder by the time the sweep looks for it. Each case has a folder of its own, as they all
    // use the name n.net.
    const Folder folder;
    sweepAgainstSeparateRuns(folder, c, prepare(folder, c), 1);
  }
}

// Guards the cases above. If a change to the annealing made the runs on the netlist with a gap all
// fail or all succeed, or gave the varied netlist equal costs, the other tests would still pass
// but would no longer test a mix of outcomes or the choice of a best run.
TEST(KitSweep, FixturesHoldWhatTheCasesNeed) {
  Folder folder;
  folder.write("gap.net", netlistWithAGap());
  folder.write("varied.net", variedNetlist());
  const auto gap = runEachAlone(folder.file("gap.net"), {"10", "5", "1"},
                                {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const auto placed = std::count_if(gap.begin(), gap.end(),
                                    [](const SeparateRun& run) { return run.cost.has_value(); });
  EXPECT_GT(placed, 0);
  EXPECT_LT(placed, 12);
  std::vector<std::int64_t> costs;
  for (const SeparateRun& run :
       runEachAlone(folder.file("varied.net"), {"500", "10", "1.1"}, {1, 2, 3, 4, 5, 6, 40, 41})) {
    costs.push_back(*run.cost);
  }
  std::sort(costs.begin(), costs.end());
  // unique only drops equal neighbours, hence the sort before it. At least four different costs
  // are needed among the eight seeds.
  EXPECT_GT(std::unique(costs.begin(), costs.end()) - costs.begin(), 3);
}

TEST(KitSweepThreads, RowsAreThoseOfSeparateRunsWhateverTheJobs) {
  for (const SweepCase& c : sweepCases()) {
    const Folder folder;
    // Run once per case and used for all four sweeps, as the separate runs do not depend on the
    // number of jobs.
    const std::vector<SeparateRun> alone = prepare(folder, c);
    const std::string oneJob = sweepAgainstSeparateRuns(folder, c, alone, 1);
    // 64 is more than the seeds of the longest case, 12, so some threads have no run to take. 2
    // and 5 leave the threads of the longer cases several runs each, which may end out of order
    // while the rows must not.
    for (const unsigned jobs : {2u, 5u, 64u}) {
      EXPECT_EQ(sweepAgainstSeparateRuns(folder, c, alone, jobs), oneJob)
          << c.name << " with " << jobs << " jobs";
    }
  }
}

// ---- What a sweep writes beside its table ----

// The command with a control of the test's, and clocks that read the same
// every time.
Result sweepWith(SweepControl& control, const std::vector<std::string>& arguments,
                 bool terminal = false, std::size_t columns = 200) {
  // The views point into arguments, which lives until this function returns. sweep is called
  // directly and not through kitMain, so the arguments do not begin with the command's name.
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, fixedClocks(7), terminal};
  io.errColumns = columns;
  const int status = sweep(views, io, control);
  return {status, out.str(), err.str()};
}

TEST(KitSweep, TracesAndPictureAreThoseOfRun) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  // The sweep does not make this folder: it refuses a --trace-dir that is not there.
  std::filesystem::create_directory(folder.file("traces"));
  const std::vector<std::string> numbers = {"500", "10", "1.1"};
  const Result swept =
      kit({"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", "2,5,9", "--jobs", "2",
           "--trace-dir", folder.file("traces"), "--svg", folder.file("best.svg")});
  ASSERT_EQ(swept.status, 0) << swept.err;
  const auto alone = runEachAlone(folder.file("n.net"), numbers, {2, 5, 9});
  for (const std::uint32_t seed : {2u, 5u, 9u}) {
    const std::string trace = folder.file("run-" + std::to_string(seed) + ".csv");
    ASSERT_EQ(kit({"run", "--seed", std::to_string(seed), "--trace", trace, folder.file("n.net"),
                   "500", "10", "1.1"})
                  .status,
              0);
    // Both paths are different texts, so if neither file had been written, read would give two
    // different results and this would fail.
    EXPECT_EQ(read(folder.file("traces/seed-" + std::to_string(seed) + ".csv")), read(trace));
  }
  // The seed to draw is chosen from the separate runs and not read from the sweep's summary, so a
  // sweep that picked the wrong best run would give another picture.
  const SeparateRun* best = bestOf(alone);
  ASSERT_EQ(kit({"run", "--seed", std::to_string(best->seed), "--svg", folder.file("run.svg"),
                 folder.file("n.net"), "500", "10", "1.1"})
                .status,
            0);
  // The same drawing, titled with the same design, seed and parameters.
  EXPECT_EQ(read(folder.file("best.svg")), read(folder.file("run.svg")));
}

TEST(KitSweep, ShowsProgressOnlyOnATerminal) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  for (const bool terminal : {false, true}) {
    // A new control for each sweep, so that no count of interrupts or callback carries over from
    // one to the next.
    SweepControl control;
    const Result r = sweepWith(
        control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3", "--jobs", "1"},
        terminal);
    EXPECT_EQ(r.status, 0);
    if (terminal) {
      // The line stands there before the first run ends.
      EXPECT_TRUE(r.err.starts_with("\r0/3 runs\033[K")) << r.err;
      EXPECT_NE(r.err.find("\r3/3 runs  best "), std::string::npos) << r.err;
      EXPECT_TRUE(r.err.ends_with("\r\033[K")) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// Wider than the terminal, the line would wrap, and every redraw would leave
// a line behind.
TEST(KitSweep, ProgressFitsTheTerminal) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  SweepControl control;
  // Acts as a Ctrl-C after the first run, so the sweep stops at 1 of 3 and has its note on
  // stopping to show, the longest the line can get here.
  control.runFinished = [&](const SweepRow&) { control.interrupts.store(1); };
  const Result r = sweepWith(
      control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3", "--jobs", "1"}, true,
      24);
  // 130 is what a shell reports for a program ended by Ctrl-C: 128 plus 2, the number of SIGINT.
  EXPECT_EQ(r.status, 130);
  // "1/3 runs  best N (seed 1)" and the note on stopping do not fit in 23.
  EXPECT_NE(r.err.find("\r1/3 runs\033[K"), std::string::npos) << r.err;
  std::size_t lines = 0;
  for (std::size_t at = r.err.find('\r'); at != std::string::npos; at = r.err.find('\r', at + 1)) {
    // Each redraw lies between a carriage return and the next clearing sequence. The text is end -
    // at - 1 characters long, as the return itself takes no column. At 24 columns it may be 23
    // long, which leaves the last column free.
    const std::size_t end = r.err.find("\033[K", at);
    ASSERT_NE(end, std::string::npos) << r.err;
    EXPECT_LE(end - at - 1, 23u) << r.err.substr(at, end - at);
    ++lines;
  }
  // Without this the loop could pass on an output with no redraw in it at all.
  EXPECT_GE(lines, 2u);
}

TEST(KitSweep, RefusesArgumentsItCannotRunWith) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  const std::string n = folder.file("n.net");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Status 2 is for a command line that makes no sense, status 1 for one that is well formed but
  // names files that cannot be used. Several values lie just past a limit: 0-1000000 holds 1000001
  // seeds, 1025 jobs is one too many, and 1/5 asks for more shards than the 4 seeds of the list.
  const Case cases[] = {
      {{n}, 2, "give the seeds with --seeds LIST"},
      {{"--seeds", "1-3"}, 2, "give NETLIST [T0] [M] [Beta]"},
      {{n, "1", "2", "3", "4", "--seeds", "1"}, 2, "give NETLIST [T0] [M] [Beta]"},
      {{n, "--seeds", "5-1"}, 2, "--seeds: the range 5-1 runs backwards: write 1-5"},
      {{n, "--seeds", "a"}, 2, "--seeds: 'a' is not a seed"},
      {{n, "--seeds", ""}, 2, "--seeds: the seed list is empty"},
      {{n, "--seeds", "4294967296"}, 2, "beyond the largest seed"},
      {{n, "--seeds", "1", "--seeds", "2"}, 2, "given twice"},
      {{n, "--seeds", "0-1000000"}, 2, "at most 1000000 seeds"},
      {{n, "--seeds", "1-4", "--shard", "5/4"}, 2, "--shard takes K/N"},
      {{n, "--seeds", "1-4", "--shard", "1/5"}, 2, "the list holds 4 seeds"},
      {{n, "--seeds", "1-4", "--jobs", "0"}, 2, "--jobs takes a whole number from 1 to 1024"},
      {{n, "--seeds", "1-4", "--jobs", "1025"}, 2, "--jobs takes a whole number"},
      {{n, "--seeds", "1-4", "--jobs", "two"}, 2, "--jobs takes a whole number"},
      {{n, "--seeds", "1-4", "--jobs", "-1"}, 2, "--jobs takes a whole number"},
      {{n, "--seeds", "1", "--table", n}, 1, n},
      {{n, "--seeds", "1", "--table", folder.file("x"), "--best", folder.file("x")},
       1,
       folder.file("x")},
      {{n, "--seeds", "1", "--table", folder.file("no/t.csv")}, 1, folder.file("no/t.csv")},
      {{n, "--seeds", "1", "--trace-dir", folder.file("no")}, 1, folder.file("no")},
      {{n, "--seeds", "1", "--trace-dir", ""}, 2, "--trace-dir takes a folder"},
      {{folder.file("seed-1.csv"), "--seeds", "1", "--trace-dir", folder.file("")},
       1,
       "under a name of the traces"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"sweep"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, c.status) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.message;  // refused before any run
    // Checked after each case because some name the netlist itself as an output, and a refusal
    // that came after opening the file would already have emptied it.
    EXPECT_EQ(read(n), variedNetlist());
  }
}

TEST(KitSweepFiles, AFailedOutputLeavesTheFilesThatWere) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  folder.write("t.csv", "old table\n");
  folder.write("b.report", "old report\n");
  const std::vector<std::string> arguments = {"sweep",
                                              folder.file("n.net"),
                                              "500",
                                              "10",
                                              "1.1",
                                              "--seeds",
                                              "1-3",
                                              "--table",
                                              folder.file("t.csv"),
                                              "--best",
                                              folder.file("b.report")};
  // Standard output that takes nothing: the summary is lost, so no file may
  // claim the sweep happened.
  std::ostream broken(nullptr);
  // A stream made without a buffer has its bad bit set from the start, so everything written to it
  // fails. kitMain is called directly here so that the test can hand it this stream.
  std::ostringstream err;
  KitIo io{broken, err, fixedClocks(7), false};
  EXPECT_EQ(kitMain(std::vector<std::string_view>(arguments.begin(), arguments.end()), io), 1);
  EXPECT_NE(err.str().find("standard output"), std::string::npos) << err.str();
  EXPECT_EQ(read(folder.file("t.csv")), "old table\n");
  EXPECT_EQ(read(folder.file("b.report")), "old report\n");
  // The three are n.net, t.csv and b.report. An output prepared under another name and not removed
  // after the failure would make it four.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                          std::filesystem::directory_iterator()),
            3);  // no temporary file left behind
  // A table that cannot be written fails the sweep and names the file.
  const Result full = kit({"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3",
                           "--table", "/dev/full"});
  // On Linux /dev/full can be opened, but each write to it fails as if the disk were full. The
  // error therefore comes only when the table is written, not when its path is checked.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
}

// Every seed's trace is an output, not only the first: a later seed's trace
// may not be the netlist under another name, nor another output.
TEST(KitSweepFiles, NoTraceIsAnotherFile) {
  struct Case {
    const char* name;
    std::function<void(const Folder&)> arrange;  // in a folder holding n.net and tr/
    // Pairs of an option and a file name, the name taken within the folder of the test.
    std::vector<std::string> outputs;            // beside --trace-dir tr
    std::string refusal;                         // empty: the sweep runs
  };
  namespace fs = std::filesystem;
  const auto nothing = [](const Folder&) {};
  // A relative symlink is resolved from the folder it stands in, so "../n.net" in tr/ is the
  // netlist. A hard link has no target to follow, so comparing resolved paths would not find it;
  // the files themselves must be compared. In the last two cases seed 11 lies outside 1-10, and
  // seed-05 is not how a trace of seed 5 is named, so those links concern no output and the sweep
  // runs.
  const Case cases[] = {
      {"a later seed's trace links to the netlist",
       [](const Folder& f) { fs::create_symlink("../n.net", f.file("tr/seed-5.csv")); },
       {},
       "the trace of seed 5 and the netlist are the same file: "},
      {"a later seed's trace is a hard link of the netlist",
       [](const Folder& f) { fs::create_hard_link(f.file("n.net"), f.file("tr/seed-10.csv")); },
       {},
       "the trace of seed 10 and the netlist are the same file: "},
      {"a later seed's trace links to another later seed's, still to come",
       [](const Folder& f) { fs::create_symlink("seed-7.csv", f.file("tr/seed-5.csv")); },
       {},
       "the trace of seed 5 and the trace of seed 7 are the same file: "},
      {"a later seed's trace links to another later seed's, already there",
       [](const Folder& f) {
         // Written before the link to it, so that the link leads to a file that exists. In the
         // case before this one it leads nowhere until seed 7 has been run.
         f.write("tr/seed-7.csv", "old trace\n");
         fs::create_symlink("seed-7.csv", f.file("tr/seed-5.csv"));
       },
       {},
       "the trace of seed 5 and the trace of seed 7 are the same file: "},
      {"the table is a later seed's trace",
       nothing,
       {"--table", "tr/seed-3.csv"},
       "the table and the trace of seed 3 are the same file: "},
      {"the best report is a later seed's trace, spelt another way",
       nothing,
       {"--best", "tr/./seed-7.csv"},
       "the best report and the trace of seed 7 are the same file: "},
      {"the picture links to a later seed's trace",
       [](const Folder& f) { fs::create_symlink("tr/seed-4.csv", f.file("pic.svg")); },
       {"--svg", "pic.svg"},
       "the SVG and the trace of seed 4 are the same file: "},
      {"the table is a later seed's trace, already there under another spelling",
       [](const Folder& f) { f.write("tr/seed-6.csv", "old trace\n"); },
       {"--table", "tr/../tr/seed-6.csv"},
       "the trace of seed 6 and the table are the same file: "},
      {"a link under the name of a seed not run",
       [](const Folder& f) { fs::create_symlink("../n.net", f.file("tr/seed-11.csv")); },
       {},
       ""},
      {"a link under a name no trace has",
       [](const Folder& f) { fs::create_symlink("../n.net", f.file("tr/seed-05.csv")); },
       {"--table", "tr/seed-3.txt"},
       ""},
  };
  for (const Case& c : cases) {
    const Folder folder;
    folder.write("n.net", variedNetlist());
    fs::create_directory(folder.file("tr"));
    c.arrange(folder);
    std::vector<std::string> arguments = {
        "sweep",       folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-10", "--jobs", "2",
        "--trace-dir", folder.file("tr")};
    // Steps by two, the option as it stands and then its file in this case's folder.
    for (std::size_t k = 0; k < c.outputs.size(); k += 2) {
      arguments.push_back(c.outputs[k]);
      arguments.push_back(folder.file(c.outputs[k + 1]));
    }
    const Result r = kit(arguments);
    // Several of these links lead to the netlist, and writing a trace through one would replace
    // its content. It must be unchanged whether the sweep ran or was refused.
    EXPECT_EQ(read(folder.file("n.net")), variedNetlist()) << c.name;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
      // The trace of the last seed shows that the sweep went through to its end.
      EXPECT_TRUE(fs::exists(folder.file("tr/seed-10.csv"))) << c.name;
    } else {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.name << "\n" << r.err;
      EXPECT_EQ(r.out, "") << c.name;  // refused before any run
      // No case puts a file under this name, so its absence shows that not even the first run
      // wrote its trace.
      EXPECT_FALSE(fs::exists(folder.file("tr/seed-1.csv"))) << c.name;
    }
  }
}

// A long list of seeds has the folder listed instead of each name looked up:
// the same files are found.
TEST(KitSweepFiles, TracesOfALongListAreFoundInTheirFolder) {
  namespace fs = std::filesystem;
  struct Case {
    std::function<void(const Folder&)> arrange;
    std::vector<std::string> outputs;
    std::string refusal;
  };
  // The seeds that clash lie far into the list, so a check limited to its beginning would miss
  // them. In the last case the link of seed 2 leads to a trace that does not exist yet, so the
  // listing of the folder shows only the link and not its target.
  const Case cases[] = {
      {[](const Folder& f) { fs::create_symlink("../n.net", f.file("tr/seed-69999.csv")); },
       {},
       "the trace of seed 69999 and the netlist are the same file: "},
      {[](const Folder& f) { f.write("tr/seed-65537.csv", "old trace\n"); },
       {"--best", "tr/./seed-65537.csv"},
       "the trace of seed 65537 and the best report are the same file: "},
      {[](const Folder& f) { fs::create_symlink("seed-70000.csv", f.file("tr/seed-2.csv")); },
       {},
       "the trace of seed 2 and the trace of seed 70000 are the same file: "},
  };
  for (const Case& c : cases) {
    const Folder folder;
    folder.write("n.net", variedNetlist());
    fs::create_directory(folder.file("tr"));
    // Two entries that must not be taken for outputs: a name no trace has, and the trace name of a
    // seed one past the end of the list.
    folder.write("tr/unrelated.txt", "not a trace\n");
    folder.write("tr/seed-70001.csv", "a seed not run\n");
    c.arrange(folder);
    // An infinite T0 fails every run at once, and a failed run writes no
    // trace: were a refusal missed, the sweep would still end in a second.
    std::vector<std::string> arguments = {
        "sweep",   folder.file("n.net"), "1e999",          "--seeds",
        "1-70000", "--trace-dir",        folder.file("tr")};
    for (std::size_t k = 0; k < c.outputs.size(); k += 2) {
      arguments.push_back(c.outputs[k]);
      arguments.push_back(folder.file(c.outputs[k + 1]));
    }
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, 1) << c.refusal;
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.refusal << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.refusal;  // refused before any run
    EXPECT_EQ(read(folder.file("n.net")), variedNetlist());
  }
}

// A run that fails writes no trace, as run --trace writes none.
TEST(KitSweep, TracesOnlyOfTheRunsRunWouldTrace) {
  Folder folder;
  folder.write("gap.net", netlistWithAGap());
  std::filesystem::create_directory(folder.file("traces"));
  const Result swept = kit({"sweep", folder.file("gap.net"), "10", "5", "1", "--seeds", "1-12",
                            "--jobs", "3", "--trace-dir", folder.file("traces")});
  EXPECT_EQ(swept.status, 1) << swept.err;
  int traced = 0;
  int failed = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    // Outside the traces folder, so that the two sets of files cannot be mixed up.
    const std::string alone = folder.file("run-" + std::to_string(seed) + ".csv");
    const Result run = kit({"run", "--seed", std::to_string(seed), "--trace", alone,
                            folder.file("gap.net"), "10", "5", "1"});
    const std::string inSweep = folder.file("traces/seed-" + std::to_string(seed) + ".csv");
    // Compares whether the two files exist before their content is read. A trace on one side only
    // ends the test at that seed.
    ASSERT_EQ(std::filesystem::exists(inSweep), std::filesystem::exists(alone)) << seed;
    if (run.status == 0) {
      ++traced;
      EXPECT_EQ(read(inSweep), read(alone)) << seed;
    } else {
      ++failed;
      EXPECT_FALSE(std::filesystem::exists(inSweep)) << seed;
    }
  }
  EXPECT_GT(traced, 0);  // the fixture holds both kinds
  EXPECT_GT(failed, 0);
}

// ---- Stopping ----

TEST(KitSweepStop, AFirstCtrlCLetsTheRunningRunFinishAndStartsNoOther) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  folder.write("b.report", "old report\n");
  SweepControl control;
  // The value is the number of Ctrl-C presses the sweep believes it has seen. Setting it as the
  // first run ends, with one job, leaves no other run under way, so just seed 7 is finished.
  control.runFinished = [&](const SweepRow&) { control.interrupts.store(1); };
  const Result r =
      sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "7-11", "--jobs",
                          "1", "--table", folder.file("t.csv"), "--best", folder.file("b.report")});
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("interrupted: 1 of 5 runs finished"), std::string::npos) << r.err;
  EXPECT_EQ(summaryOf(r.out).at("runs"), "1 of 5");
  const auto lines = linesOf(read(folder.file("t.csv")));
  // The header and the row of seed 7. The table is written even though the sweep was interrupted,
  // while the best report below is left alone.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(firstColumns(lines[1], 7),
            rowOf(runAlone(folder.file("n.net"), {"500", "10", "1.1"}, 7)));
  // The best of the runs that finished is not the best of the seeds.
  EXPECT_EQ(read(folder.file("b.report")), "old report\n");
}

TEST(KitSweepStop, ASecondCtrlCAbandonsTheRunningRunAtTheEndOfItsStage) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  SweepControl control;
  int stagesOfSeed9 = 0;
  control.stageEnded = [&](std::uint32_t seed, const StageRecord& stage) {
    if (seed == 9) {
      ++stagesOfSeed9;
      if (stage.stage == 2) {
        // Goes straight to two presses while seed 9 is running. A single press would let this run
        // finish; two make it stop at the end of the stage in hand.
        control.interrupts.store(2);
      }
    }
  };
  const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "7-11",
                                       "--jobs", "1", "--table", folder.file("t.csv")});
  EXPECT_EQ(r.status, 130);
  // Stage 2 was the last to end, so the run did not go on to a third after the second press.
  EXPECT_EQ(stagesOfSeed9, 2);  // a run takes 28 stages
  const auto lines = linesOf(read(folder.file("t.csv")));
  // The header and seeds 7 and 8. The abandoned run of seed 9 has no row, not even one marked as
  // failed.
  ASSERT_EQ(lines.size(), 3u);
  for (const std::uint32_t seed : {7u, 8u}) {
    EXPECT_EQ(firstColumns(lines[seed - 6], 7),
              rowOf(runAlone(folder.file("n.net"), {"500", "10", "1.1"}, seed)));
  }
}

TEST(KitSweepSignal, CtrlCReachesTheSweepThroughItsHandler) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  struct sigaction before {};
  // With no new action given, sigaction only reads the present one. It is kept to compare with the
  // state after the sweeps.
  ASSERT_EQ(sigaction(SIGINT, nullptr, &before), 0);
  {
    // One Ctrl-C as the first run ends: that run is kept, no other starts.
    SweepControl control;
    // raise returns only after the signal's handler has run, so the press is counted before the
    // sweep decides on its next run. If the sweep had not set a handler of its own, the default
    // action of SIGINT would end the whole test program here.
    control.runFinished = [](const SweepRow&) { raise(SIGINT); };
    const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4",
                                         "--jobs", "1", "--table", folder.file("a.csv")});
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(linesOf(read(folder.file("a.csv"))).size(), 2u);
  }
  {
    // Two within the first run: it is abandoned.
    SweepControl control;
    control.stageEnded = [](std::uint32_t, const StageRecord& stage) {
      // One signal at the end of stage 1 and one at the end of stage 2, so the second press comes
      // within the first run.
      if (stage.stage <= 2) {
        raise(SIGINT);
      }
    };
    const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4",
                                         "--jobs", "1", "--table", folder.file("b.csv")});
    EXPECT_EQ(r.status, 130);
    // No run was finished, yet the table is still written, with its header alone.
    EXPECT_EQ(read(folder.file("b.csv")), std::string(kTableHeader) + "\n");
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
  // Were the sweep's handler left in place, a Ctrl-C later in the same process would go to a sweep
  // that is over.
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // put back
}

// ---- Merging ----

TEST(KitSweepThreads, ShardsMergeIntoTheWholeSweep) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  const std::vector<std::string> common = {
      folder.file("n.net"), "500", "10", "1.1", "--seeds", "20,1-9"};
  // All the sweeps of this test share the netlist, parameters and seeds and differ only in the
  // options added here, as the tables would not join otherwise.
  const auto sweepOf = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"sweep"};
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return kit(arguments);
  };
  const Result whole = sweepOf(
      {"--jobs", "3", "--table", folder.file("whole.csv"), "--best", folder.file("whole.report")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  // The ten seeds do not divide evenly by 3 or 4: the slices hold 3, 3 and 4 seeds, or 2, 3, 2 and
  // 3. The joined table must still be that of the whole list.
  for (const int n : {2, 3, 4}) {
    std::vector<std::string> merge = {"sweep-merge"};
    // Counts down, so the tables are handed over last shard first. The merge has to put the rows
    // in order by itself.
    for (int k = n; k >= 1; --k) {
      const std::string table = folder.file(std::to_string(n) + "-" + std::to_string(k) + ".csv");
      ASSERT_EQ(sweepOf({"--shard", std::to_string(k) + "/" + std::to_string(n), "--jobs", "2",
                         "--table", table})
                    .status,
                0);
      merge.push_back(table);
    }
    const std::string joined = folder.file("joined" + std::to_string(n) + ".csv");
    const std::string best = folder.file("joined" + std::to_string(n) + ".report");
    // The shards were swept without --best, so the merge has no report to copy and must run the
    // best seed again.
    merge.insert(merge.end(), {"--table", joined, "--best", best});
    const Result merged = kit(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(withoutSeconds(read(joined)), withoutSeconds(read(folder.file("whole.csv"))));
    EXPECT_EQ(withoutRunningTime(read(best)),
              withoutRunningTime(read(folder.file("whole.report"))));
    // The summary must match the whole sweep's to the letter, apart from the one line about the
    // tables that comes first.
    EXPECT_EQ(merged.out, "tables: " + std::to_string(n) + "\n" + whole.out);
  }
}

TEST(KitSweepMerge, RefusesTablesThatDoNotJoin) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  // Differs from n.net only in the weight of its first net, so the two have the same cells and
  // connections but not the same content.
  folder.write("other.net", variedNetlist(5));
  const auto table = [&](const std::string& name, const std::string& netlist, const char* t0,
                         const char* seeds, const char* shard) {
    const Result r = kit({"sweep", folder.file(netlist), t0, "5", "1.1", "--seeds", seeds,
                          "--shard", shard, "--jobs", "1", "--table", folder.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return folder.file(name);
  };
  const std::string a1 = table("a1.csv", "n.net", "100", "1-6", "1/2");
  const std::string a2 = table("a2.csv", "n.net", "100", "1-6", "2/2");
  // Seeds 7-8 here and in the next table are in neither a1 nor a2, so the refusal must come from
  // the arguments or the netlist and not from a seed that stands twice.
  const std::string hotter = table("t0.csv", "n.net", "200", "7-8", "1/1");
  const std::string other = table("other.csv", "other.net", "100", "7-8", "1/1");
  const std::string overlap = table("overlap.csv", "n.net", "100", "3-4", "1/1");
  // Edited copies of a1 and a2.
  const auto edited = [&](const std::string& name, const std::string& from,
                          const std::function<void(std::vector<std::string>&)>& edit) {
    std::vector<std::string> lines = linesOf(read(from));
    edit(lines);
    std::string text;
    for (const std::string& line : lines) {
      text += line + "\n";
    }
    folder.write(name, text);
    return folder.file(name);
  };
  // Shard 2/2 of seeds 1-6 holds 4, 5 and 6, so without its last row it has 2 of 3 runs.
  const std::string cut = edited("cut.csv", a2, [](auto& lines) { lines.pop_back(); });
  const std::string header =
      edited("header.csv", a1, [](auto& lines) { lines[0].replace(0, 4, "Seed"); });
  const std::string short_ = edited(
      "short.csv", a1, [](auto& lines) { lines[1] = lines[1].substr(lines[1].find(',') + 1); });
  const std::string contradictory = edited("contradictory.csv", a1, [](auto& lines) {
    // In the row of a placed run the first empty field is the message, as the six fields before it
    // are filled. The first ",," is therefore the place to put one in.
    lines[1].replace(lines[1].find(",,"), 2, ",why,");  // a cost and a message
  });
  const std::string empty = edited("empty.csv", a1, [](auto& lines) { lines.resize(1); });
  const std::string mixed =
      edited("mixed.csv", a1, [&](auto& lines) { lines.push_back(linesOf(read(a2))[1]); });
  const std::string twice = edited("twice.csv", a1, [](auto& lines) { lines.push_back(lines[1]); });

  // If the two tables did not join as they are, the refusals below would prove nothing about the
  // changes made to them.
  ASSERT_EQ(kit({"sweep-merge", a1, a2}).status, 0);  // the fixtures do join
  struct Case {
    std::vector<std::string> tables;
    std::string message;
  };
  const Case cases[] = {
      {{a1}, "shard 2/2 of seeds 1-6 is missing"},
      {{a1, a2, hotter},
       "are sweeps with different arguments (T0 M Beta 100 5 1.1 against 200 5 1.1)"},
      {{a1, a2, other}, "are sweeps of different netlists"},
      {{a1, a2, overlap}, "seed 3 stands in " + a1 + " and in " + overlap},
      {{a1, cut}, cut + " does not hold every run of its shard 2/2 of seeds 1-6 (2 of 3 runs)"},
      {{header, a2}, header + " line 1: not the header"},
      {{short_, a2}, short_ + " line 2: a row has 13 fields, not 14"},
      {{contradictory, a2}, contradictory + " line 2: the status, cost, moves and message"},
      {{empty, a2}, empty + ": a table without rows"},
      {{mixed, a2}, mixed + " line 5: a row of another sweep"},
      {{twice, a2}, twice + ": seed 1 stands twice"},
      {{a1, folder.file("none.csv")}, "cannot read " + folder.file("none.csv")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"sweep-merge"};
    arguments.insert(arguments.end(), c.tables.begin(), c.tables.end());
    // The output path is given in each case, so that the check below can show a refused merge
    // writes nothing.
    arguments.insert(arguments.end(), {"--table", folder.file("joined.csv")});
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder.file("joined.csv"))) << c.message;
  }
  // Its output may not take the place of an input.
  const std::string before = read(a1);
  const Result r = kit({"sweep-merge", a1, a2, "--table", a1});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read(a1), before);
}

TEST(KitSweepMerge, RunsTheBestAgainOnlyOnTheNetlistOfTheTables) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  folder.write("other.net", variedNetlist(5));
  ASSERT_EQ(kit({"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4", "--jobs", "1",
                 "--table", folder.file("t.csv"), "--best", folder.file("b.report")})
                .status,
            0);
  // The table still names n.net, where no file stands now, so a merge that needs the netlist finds
  // it only through --netlist.
  std::filesystem::rename(folder.file("n.net"), folder.file("moved.net"));
  struct Case {
    std::vector<std::string> netlist;  // --netlist F, or none
    int status;
    std::string message;
  };
  // The netlist is judged by what it holds and not by its name: other.net can be read but is
  // refused, while moved.net, the same content under a new name, is accepted.
  const Case cases[] = {
      {{}, 1, "cannot read " + folder.file("n.net") + ": No such file or directory"},
      {{"--netlist", folder.file("other.net")}, 1, "is not the netlist of the tables"},
      {{"--netlist", folder.file("")}, 1, ": Is a directory"},
      {{"--netlist", folder.file("moved.net")}, 0, ""},
  };
  for (const Case& c : cases) {
    // Clears the report an earlier case may have left, so that the checks below see only what this
    // merge wrote. remove does not fail when there is no such file.
    std::filesystem::remove(folder.file("m.report"));
    std::vector<std::string> arguments = {"sweep-merge", folder.file("t.csv"), "--best",
                                          folder.file("m.report")};
    arguments.insert(arguments.end(), c.netlist.begin(), c.netlist.end());
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.status == 0) {
      // One run reads the clocks as the sweep's did: the running time agrees too.
      EXPECT_EQ(read(folder.file("m.report")), read(folder.file("b.report")));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder.file("m.report")));
    }
  }
}

TEST(KitSweepMerge, ReadsBackFieldsWithCommasAndQuotes) {
  Folder folder;
  // The comma forces the field to be quoted, and the quotes within it have to be doubled.
  // Splitting at commas would break such a row, so it tests the reader of the merge as well as the
  // writer of the sweep.
  const std::string netlist = folder.file("we,ird \"name\".net");  // not there: every run unusable
  std::string quoted;                                              // as CSV writes the path
  for (const char c : netlist) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  const Result swept =
      kit({"sweep", netlist, "--seeds", "3,1", "--jobs", "1", "--table", folder.file("t.csv")});
  EXPECT_EQ(swept.status, 1);
  // Runs that fail with the same message are told of together, with their seeds in ascending order
  // though the list was given as 3,1.
  EXPECT_NE(swept.err.find("seeds 1,3: Unable to glean useful information from file: " + netlist),
            std::string::npos)
      << swept.err;
  const std::string table = read(folder.file("t.csv"));
  const auto lines = linesOf(table);
  ASSERT_EQ(lines.size(), 3u);
  for (const int i : {1, 2}) {
    const std::string seed = i == 1 ? "1" : "3";
    // The status is 0 although the run gave no placement; the empty cost and the message are what
    // mark it as failed. The message and the path are both quoted, each with its inner quotes
    // doubled.
    const std::string expected =
        seed + ",0,,0,0,1.200,\"Unable to glean useful information from file: " + quoted + "\",\"" +
        quoted + "\",";
    // Compares the row up to the comma after the netlist, and the next check its end. The digest
    // between the two is left out.
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(0, expected.size()), expected);
    EXPECT_TRUE(lines[static_cast<std::size_t>(i)].ends_with(",65536,10,1.05,\"1,3\",1/1"))
        << lines[static_cast<std::size_t>(i)];
  }
  // As the sweep: no best report, but the table and summary all the same.
  const Result merged = kit({"sweep-merge", folder.file("t.csv"), "--table", folder.file("m.csv"),
                             "--best", folder.file("m.report")});
  EXPECT_EQ(merged.status, 1);  // its runs gave no placement
  // Merging a single table must give back the same text, seconds included, which shows that each
  // field is read and written again without change.
  EXPECT_EQ(read(folder.file("m.csv")), table);
  EXPECT_FALSE(std::filesystem::exists(folder.file("m.report")));
  EXPECT_NE(merged.out.find("failures: 2\n"), std::string::npos) << merged.out;
  EXPECT_NE(merged.err.find("--best was not written"), std::string::npos) << merged.err;
}

}  // namespace
}  // namespace orvalen::kit
