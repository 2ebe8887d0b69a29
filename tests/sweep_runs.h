/*
 * Runs a placement for one seed at a time and works out from those runs the rows and the summary
 * that a sweep over the same seeds has to give. A seed is run twice, through the kit's command for
 * status, report, message and cost, then through the library for the move counts. Text from a
 * sweep is split into lines and fields, and its timing column is replaced by a dash on both sides,
 * so that the rest can be compared as plain strings. The sweep command itself is called in
 * process, with its streams captured.
 */
#pragma once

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

// What the tests of sweeps share: runs of orvalen-kit run, each alone, to
// hold a sweep's rows against, and readers of what a sweep writes.
namespace orvalen::kit {

// The running-time line, whose milliseconds depend on the machine.
inline std::string withoutRunningTime(const std::string& report) {
  // The search includes the line feed before the line, and everything from there to the end of the
  // report is dropped, not just the one line.
  const std::size_t at = report.find("\nRunning time of Orvalen: ");
  return at == std::string::npos ? report : report.substr(0, at) + "\n<running time>\n";
}

// A line feed at the end of the text adds no empty last line, but an empty line in the middle is
// kept.
inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Fields of a line holding no quoted field.
inline std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  // What follows the last comma is a field even when empty, so "a,,b," gives four fields and an
  // empty line gives one.
  fields.push_back(line.substr(start));
  return fields;
}

// Counted from zero: seconds come sixth, after the accepted moves and before the message.
inline constexpr std::size_t kSecondsColumn = 5;

// The table with its seconds column blanked: the one column that depends on
// the machine.
inline std::string withoutSeconds(const std::string& table) {
  std::string result;
  for (const std::string& line : linesOf(table)) {
    std::vector<std::string> fields = fieldsOf(line);
    // The header keeps its column name. A quoted message with commas is split too, but it lies
    // past the seconds, and joining the pieces with commas restores it.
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

// An unreadable file gives a text naming its path, so a comparison with the expected content fails
// and shows which file it was.
inline std::string read(const std::string& path) {
  const auto content = readFile(path);
  return content ? *content : "<unreadable " + path + ">";
}

// What `orvalen-kit run --seed S` gives, with the moves and accepted moves of
// the same seed's run through the library.
struct SeparateRun {
  std::uint32_t seed = 0;
  int status = 0;  // as a shell sees it
  std::string report;
  std::string message;
  // Empty when the output of the run does not read as a final report; the helpers below count such
  // a run as failed.
  std::optional<std::int64_t> cost;
  std::int64_t moves = 0;
  std::int64_t accepted = 0;
};

inline SeparateRun runAlone(const std::string& netlist, const std::vector<std::string>& numbers,
                            std::uint32_t seed) {
  std::vector<std::string> arguments = {"run", "--seed", std::to_string(seed), netlist};
  arguments.insert(arguments.end(), numbers.begin(), numbers.end());
  const Result r = kit(arguments);
  SeparateRun alone;
  alone.seed = seed;
  // A shell sees only the low eight bits of an exit status, so -1 shows as 255.
  alone.status = r.status == -1 ? 255 : r.status;
  alone.report = r.out;
  // The last character, the line feed ending the message, is cut off, as a table row holds the
  // message on one line.
  alone.message = r.err.empty() ? "" : r.err.substr(0, r.err.size() - 1);
  if (const auto report = parseFinalReport(r.out)) {
    alone.cost = report->cost;
  }
  std::vector<std::string_view> line = {netlist};
  line.insert(line.end(), numbers.begin(), numbers.end());
  // The seed is not among these arguments; it goes to runPlacement directly.
  const auto parameters = parseCommandLine(line)->parameters;
  std::ostringstream warnings;
  const Netlist loaded = loadNetlist(netlist, warnings);
  RunOptions options;
  // The accepted moves are summed from the stage records below, so the stages have to be recorded.
  options.recordStages = true;
  const RunResult result = runPlacement(loaded, parameters, seed, options);
  alone.moves = result.moveCount;
  for (const StageRecord& stage : result.stages) {
    alone.accepted += stage.accepted;
  }
  return alone;
}

inline std::vector<SeparateRun> runEachAlone(const std::string& netlist,
                                             const std::vector<std::string>& numbers,
                                             const std::vector<std::uint32_t>& seeds) {
  std::vector<SeparateRun> runs;
  for (const std::uint32_t seed : seeds) {
    runs.push_back(runAlone(netlist, numbers, seed));
  }
  return runs;
}

// The lowest cost, the lowest seed among equals.
inline const SeparateRun* bestOf(const std::vector<SeparateRun>& runs) {
  // Points into `runs`, so it is good only as long as that vector is; null when no run has a cost.
  const SeparateRun* best = nullptr;
  for (const SeparateRun& run : runs) {
    // The strict comparison keeps the earliest of equal costs, so the runs must come in rising
    // order of seed for the lowest seed to win.
    if (run.cost && (!best || *run.cost < *best->cost)) {
      best = &run;
    }
  }
  return best;
}

// "name: value" lines of a summary.
inline std::map<std::string, std::string> summaryOf(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : linesOf(out)) {
    // Split at the first ": " only, so a value may hold another one. A name that comes twice keeps
    // its last value.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      values[line.substr(0, colon)] = line.substr(colon + 2);
    }
  }
  return values;
}

// The summary's numbers worked out from the separate runs.
inline void expectSummaryOf(const std::vector<SeparateRun>& runs, const std::string& out) {
  // A line missing from the summary makes at() throw, which fails the test.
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
  // With no cost at all there are no statistics to compare, and `worst` below would stay null.
  if (best == nullptr) {
    EXPECT_EQ(summary.at("best"), "none");
    return;
  }
  EXPECT_EQ(summary.at("best"),
            std::to_string(*best->cost) + " (seed " + std::to_string(best->seed) + ")");
  const SeparateRun* worst = nullptr;
  for (const SeparateRun& run : runs) {
    if (run.cost && (!worst || *run.cost > *worst->cost)) {
      worst = &run;
    }
  }
  EXPECT_EQ(summary.at("worst"),
            std::to_string(*worst->cost) + " (seed " + std::to_string(worst->seed) + ")");
  std::sort(costs.begin(), costs.end());
  const std::size_t n = costs.size();
  // For an even count, the mean of the middle two: 10, 20, 40, 50 gives (20 + 40) / 2 = 30.
  const double median = n % 2 == 1 ? costs[n / 2] : (costs[n / 2 - 1] + costs[n / 2]) / 2;
  const double mean = std::accumulate(costs.begin(), costs.end(), 0.0) / static_cast<double>(n);
  double squares = 0;
  for (const double cost : costs) {
    squares += (cost - mean) * (cost - mean);
  }
  // Divides by n - 1, as for a sample: 10, 20, 30 have squares summing to 200, so sqrt(200 / 2) =
  // 10. A single run would divide by zero and counts as 0.
  const double deviation = n > 1 ? std::sqrt(squares / static_cast<double>(n - 1)) : 0.0;
  EXPECT_DOUBLE_EQ(std::stod(summary.at("median")), median);
  // Half a unit of the second decimal, the most that rounding to two decimals can move a value.
  EXPECT_NEAR(std::stod(summary.at("mean")), mean, 0.005);
  EXPECT_NEAR(std::stod(summary.at("standard deviation")), deviation, 0.005);
}

// The first seven columns of a row for a separate run (seconds blanked).
inline std::string rowOf(const SeparateRun& run) {
  // A failed run leaves its cost empty but keeps the comma, so the later columns stay in place.
  return std::to_string(run.seed) + "," + std::to_string(run.status) + "," +
         (run.cost ? std::to_string(*run.cost) : "") + "," + std::to_string(run.moves) + "," +
         std::to_string(run.accepted) + ",-," + run.message;
}

inline std::string firstColumns(const std::string& line, std::size_t count) {
  std::vector<std::string> fields = fieldsOf(line);
  // Cut before blanking, so the dash appears only if `count` reaches past the seconds; a shorter
  // line is not padded.
  fields.resize(std::min(count, fields.size()));
  if (fields.size() > kSecondsColumn) {
    fields[kSecondsColumn] = "-";
  }
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    text += (i > 0 ? "," : "") + fields[i];
  }
  return text;
}

// The command with a control of the test's, and clocks that read the same
// every time.
inline Result sweepWith(SweepControl& control, const std::vector<std::string>& arguments,
                        bool terminal = false, std::size_t columns = 200) {
  // These views point into `arguments`, which outlives the call.
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, fixedClocks(7), terminal};
  io.errColumns = columns;
  const int status = sweep(views, io, control);
  return {status, out.str(), err.str()};
}

}  // namespace orvalen::kit
