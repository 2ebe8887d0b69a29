// orvalen-kit sweep: each row against a separate run of the same seed, the
// tables of shards merged against one sweep of all the seeds, the files it
// writes beside its table, stopping, and one M for every seed under a budget.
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
#include "move_budget_fixtures.h"
#include "netlist/netlist_reader.h"
#include "sweep_runs.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// ---- Sweeps against separate runs ----

struct SweepCase {
  const char* name;
  std::optional<std::string> netlist;  // none: a file that is not there
  std::vector<std::string> numbers;    // T0 M Beta
  // As typed on the command line, in whatever order. The next two fields hold what it must become:
  // ascending seeds, and the text with neighbours folded into ranges, so 1,2 turns into 1-2. A
  // list that still has a comma is quoted.
  const char* seeds;
  std::vector<std::uint32_t> seedList;  // the same, written out
  const char* canonical;                // the same, as the table's CSV has it
  // Defaults are filled in here: a case without numbers expects 65536,10,1.05, and a T0 of 1e999
  // overflows to inf.
  const char* arguments;                // T0,M,Beta as the table has them
};

const std::vector<SweepCase>& sweepCases() {
  // Built at the first call and shared by the one-job and the many-job tests, which therefore
  // check the same cases.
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
  // Without a netlist nothing is written, yet the same path is still run, which gives the runs of
  // a missing file to compare with.
  if (c.netlist) {
    folder.write("n.net", *c.netlist);
  }
  return runEachAlone(folder.file("n.net"), c.numbers, c.seedList);
}

// Expects prepare to have filled the same folder and produced `alone`, in ascending order of seed.
// The result leaves out the seconds column, so tables made with different numbers of jobs can be
// compared as text.
std::string sweepAgainstSeparateRuns(const Folder& folder, const SweepCase& c,
                                     const std::vector<SeparateRun>& alone, unsigned jobs) {
  // The number of jobs is part of both file names, so several calls can share one folder and a
  // best report left by an earlier call is not mistaken for this one's.
  const std::string table = folder.file("t" + std::to_string(jobs) + ".csv");
  const std::string bestReport = folder.file("b" + std::to_string(jobs) + ".report");
  const std::string netlist = folder.file("n.net");
  std::vector<std::string> arguments = {"sweep", netlist};
  arguments.insert(arguments.end(), c.numbers.begin(), c.numbers.end());
  arguments.insert(arguments.end(), {"--seeds", c.seeds, "--jobs", std::to_string(jobs), "--table",
                                     table, "--best", bestReport});
  const Result swept = kit(arguments);
  // Points into `alone`, and is null when no seed gave a placement.
  const SeparateRun* best = bestOf(alone);
  // One failed run is enough for status 1, even though the other rows and the best report are
  // still written.
  const bool allPlaced = std::all_of(alone.begin(), alone.end(),
                                     [](const SeparateRun& run) { return run.cost.has_value(); });
  EXPECT_EQ(swept.status, allPlaced ? 0 : 1) << c.name << "\n" << swept.err;
  const std::string written = read(table);
  const std::vector<std::string> lines = linesOf(written);
  EXPECT_EQ(lines.size(), alone.size() + 1) << c.name;
  // EXPECT does not stop the function, and the loop below would index past the end of a short
  // table.
  if (lines.size() != alone.size() + 1) {
    return written;
  }
  EXPECT_EQ(lines[0], kTableHeader);
  // The digest is not predicted, only taken from the first row. Every other row must then repeat
  // it, since all of them ran on the same netlist.
  const std::string digest = fieldsOf(lines[1])[8];
  EXPECT_EQ(digest.size(), 16u);
  for (std::size_t i = 0; i < alone.size(); ++i) {
    const std::string& line = lines[i + 1];
    EXPECT_EQ(firstColumns(line, 7), rowOf(alone[i])) << c.name;
    // The commas around the path matter: the message of an unusable netlist ends with the same
    // path, but after a space, so the search skips it and finds the netlist column.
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
      // With several threads the clock readings interleave differently from those of a lone run,
      // so the running time is left out of the comparison.
      EXPECT_EQ(withoutRunningTime(report), withoutRunningTime(best->report)) << c.name;
    }
  } else {
    // With no placed run there is no best, and the report must not be created, not even empty.
    EXPECT_FALSE(std::filesystem::exists(bestReport)) << c.name;
  }
  expectSummaryOf(alone, swept.out);
  return withoutSeconds(written);
}

TEST(KitSweep, RowsAreThoseOfSeparateRuns) {
  for (const SweepCase& c : sweepCases()) {
    // A new folder for each case, so that the case without a netlist does not find the n.net of
    // the one before.
    const Folder folder;
    sweepAgainstSeparateRuns(folder, c, prepare(folder, c), 1);
  }
}

// Guards the other tests against fixtures that prove nothing. If every run of the gap netlist
// placed, or none did, mixed sweeps would go untested, and if the varied costs were all alike, a
// row with another seed's cost could pass.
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
    // Reads the cost without a check: every seed of this netlist is expected to place with these
    // numbers.
    costs.push_back(*run.cost);
  }
  std::sort(costs.begin(), costs.end());
  // unique only drops neighbours that are equal, hence the sort before it. At least four different
  // costs among the eight seeds are required.
  EXPECT_GT(std::unique(costs.begin(), costs.end()) - costs.begin(), 3);
}

TEST(KitSweepThreads, RowsAreThoseOfSeparateRunsWhateverTheJobs) {
  for (const SweepCase& c : sweepCases()) {
    const Folder folder;
    // The separate runs do not depend on the number of jobs, so they are made once and reused for
    // all four sweeps of the case.
    const std::vector<SeparateRun> alone = prepare(folder, c);
    const std::string oneJob = sweepAgainstSeparateRuns(folder, c, alone, 1);
    // The longest case has 12 seeds, so 64 jobs always outnumber the runs, while 2 and 5 make
    // threads take several runs each in the longer cases.
    for (const unsigned jobs : {2u, 5u, 64u}) {
      EXPECT_EQ(sweepAgainstSeparateRuns(folder, c, alone, jobs), oneJob)
          << c.name << " with " << jobs << " jobs";
    }
  }
}

// ---- What a sweep writes beside its table ----

TEST(KitSweep, TracesAndPictureAreThoseOfRun) {
  // Each file a sweep leaves is compared with the one that run writes for the same seed and
  // numbers, so the two commands cannot drift apart.
  Folder folder;
  folder.write("n.net", variedNetlist());
  // The sweep does not create the trace folder: a missing one is refused, as
  // RefusesArgumentsItCannotRunWith checks.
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
    EXPECT_EQ(read(folder.file("traces/seed-" + std::to_string(seed) + ".csv")), read(trace));
  }
  const SeparateRun* best = bestOf(alone);
  // The status 0 above means every seed placed, so there is a best run to dereference.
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
    // A new control for each sweep, as nothing resets the interrupts it counts.
    SweepControl control;
    const Result r = sweepWith(
        control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3", "--jobs", "1"},
        terminal);
    EXPECT_EQ(r.status, 0);
    if (terminal) {
      // The line stands there before the first run ends.
      EXPECT_TRUE(r.err.starts_with("\r0/3 runs\033[K")) << r.err;
      EXPECT_NE(r.err.find("\r3/3 runs  best "), std::string::npos) << r.err;
      // The last thing written goes back to the start of the line and erases it, so the shell
      // prompt does not land on leftover progress.
      EXPECT_TRUE(r.err.ends_with("\r\033[K")) << r.err;
    } else {
      // Without a terminal the error output must stay empty, or redirected logs would fill with
      // control sequences.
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
  // Interrupting after the first run makes the sweep add its note on stopping, which lengthens the
  // line it has to fit.
  control.runFinished = [&](const SweepRow&) { control.interrupts.store(1); };
  const Result r = sweepWith(
      control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3", "--jobs", "1"}, true,
      24);
  // 130 is the shell's convention for a program ended by Ctrl-C: 128 plus signal number 2.
  EXPECT_EQ(r.status, 130);
  // "1/3 runs  best N (seed 1)" and the note on stopping do not fit in 23.
  EXPECT_NE(r.err.find("\r1/3 runs\033[K"), std::string::npos) << r.err;
  std::size_t lines = 0;
  // Each redraw starts with a carriage return and ends with the erase sequence, so the text
  // between them is what the terminal shows. It may take 23 of the 24 columns.
  for (std::size_t at = r.err.find('\r'); at != std::string::npos; at = r.err.find('\r', at + 1)) {
    const std::size_t end = r.err.find("\033[K", at);
    ASSERT_NE(end, std::string::npos) << r.err;
    EXPECT_LE(end - at - 1, 23u) << r.err.substr(at, end - at);
    ++lines;
  }
  // Keeps the loop from passing for lack of any line to measure.
  EXPECT_GE(lines, 2u);
}

// The terminal narrows as the first run ends: the next redraw measures it
// again, and every line from then on fits it.
TEST(KitSweep, ProgressFollowsATerminalThatNarrows) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  SweepControl control;
  // The signal is raised once, after seed 1, so that redraws both before and after the change of
  // width are recorded.
  control.runFinished = [](const SweepRow& row) {
    if (row.seed == 1) {
      ::raise(SIGWINCH);
    }
  };
  const std::vector<std::string> arguments = {
      folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3", "--jobs", "1"};
  // The views point into the strings of `arguments`, which must outlive the sweep.
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, fixedClocks(7), true};
  // Measured on the thread that draws, so the marks stand among the lines.
  io.measureErrColumns = [&](bool resized) -> std::size_t {
    err << (resized ? "|resized|" : "|measured|");
    // 200 columns leave the line whole at first. 5 columns leave room for 4 characters, which cuts
    // "3/3 runs" down to "3/3 ".
    return resized ? 5 : 200;
  };
  ASSERT_EQ(sweep(views, io, control), 0) << err.str();
  const std::string shown = err.str();
  ASSERT_TRUE(shown.starts_with("|measured|\r0/3 runs\033[K")) << shown;
  const std::size_t resized = shown.find("|resized|");
  ASSERT_NE(resized, std::string::npos) << shown;
  // The width is measured again once for the signal, not at each redraw.
  EXPECT_EQ(testing::countOf(shown, "|resized|"), 1);
  std::size_t lines = 0;
  // Starts at the mark, because the lines drawn before it were made for 200 columns and may be
  // longer.
  for (std::size_t at = shown.find('\r', resized); at != std::string::npos;
       at = shown.find('\r', at + 1)) {
    const std::size_t end = shown.find("\033[K", at);
    ASSERT_NE(end, std::string::npos) << shown;
    EXPECT_LE(end - at - 1, 4u) << shown.substr(resized);
    ++lines;
  }
  EXPECT_GE(lines, 2u);  // "3/3 " and the wipe at least
  EXPECT_NE(shown.find("\r3/3 \033[K"), std::string::npos) << shown;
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
  // Status 2 stands for a command line that makes no sense, status 1 for files that cannot be used
  // together. Several cases sit just past a limit: 4294967296 is one more than 32 bits hold,
  // 0-1000000 is 1,000,001 seeds, 1025 is one job too many, and 1/5 asks for more shards than
  // there are seeds.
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
    // Checked after every case, since one of them names the netlist itself as the table.
    EXPECT_EQ(read(n), variedNetlist());
  }
}

TEST(KitSweepFiles, AClosedStandardOutputKeepsTheTableAndAFailedFileFails) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  const std::vector<std::string> arguments = {"sweep",
                                              folder.file("n.net"),
                                              "500",
                                              "10",
                                              "1.1",
                                              "--seeds",
                                              "1-3",
                                              "--jobs",
                                              "1",
                                              "--table",
                                              folder.file("t.csv"),
                                              "--best",
                                              folder.file("b.report")};
  // A first sweep with a working output gives the contents that the second, with the same
  // arguments and clocks, has to reproduce.
  const Result whole = kit(arguments);
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string table = read(folder.file("t.csv"));
  const std::string best = read(folder.file("b.report"));
  ASSERT_EQ(linesOf(table).size(), 4u);
  // Overwriting both files with old text shows that the second sweep really replaced them, and did
  // not just leave the first one's results in place.
  folder.write("t.csv", "old table\n");
  folder.write("b.report", "old report\n");
  // Standard output that takes nothing (a pipe whose reader is gone): the
  // summary is lost and the status says so, but the runs' table stays.
  std::ostream broken(nullptr);
  std::ostringstream err;
  KitIo io{broken, err, fixedClocks(7), false};
  // Calls kitMain directly because the test has to supply its own output stream. A stream built
  // without a buffer is bad from the start, so every write to it fails.
  EXPECT_EQ(kitMain(std::vector<std::string_view>(arguments.begin(), arguments.end()), io), 1);
  EXPECT_EQ(err.str(), "orvalen-kit sweep: cannot write standard output: write error\n");
  EXPECT_EQ(read(folder.file("t.csv")), table);
  EXPECT_EQ(read(folder.file("b.report")), best);
  // The three are the netlist, the table and the best report.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("")),
                          std::filesystem::directory_iterator()),
            3);  // no temporary file left behind
  // A table that cannot be written fails the sweep and names the file.
  const Result full = kit({"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-3",
                           "--table", "/dev/full"});
  // On Linux /dev/full can be opened but fails each write as if the disk were full, so the failure
  // comes from writing and not from opening.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
}

// Every seed's trace is an output, not only the first: a later seed's trace
// may not be the netlist under another name, nor another output.
TEST(KitSweepFiles, NoTraceIsAnotherFile) {
  struct Case {
    const char* name;
    std::function<void(const Folder&)> arrange;  // in a folder holding n.net and tr/
    // Pairs of an option and a path relative to the folder, which the loop below completes.
    std::vector<std::string> outputs;            // beside --trace-dir tr
    std::string refusal;                         // empty: the sweep runs
  };
  namespace fs = std::filesystem;
  const auto nothing = [](const Folder&) {};
  // Link targets are relative to the folder that holds the link, hence ../n.net from inside tr.
  // The wording depends on what is already there: a trace file that exists is named before the
  // table, one still to come is named after it.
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
         // The file exists before the link to it, unlike in the previous case, where the link
         // dangles. Two names for one file must be noticed either way.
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
    // Steps by two over option and path, so the list must have an even length.
    for (std::size_t k = 0; k < c.outputs.size(); k += 2) {
      arguments.push_back(c.outputs[k]);
      arguments.push_back(folder.file(c.outputs[k + 1]));
    }
    const Result r = kit(arguments);
    // Checked for the accepted cases too: their links lead to the netlist, and a trace written
    // through one would destroy it.
    EXPECT_EQ(read(folder.file("n.net")), variedNetlist()) << c.name;
    if (c.refusal.empty()) {
      EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
      // Seed 10 is the last of the list, so its trace shows that the sweep went through to the
      // end.
      EXPECT_TRUE(fs::exists(folder.file("tr/seed-10.csv"))) << c.name;
    } else {
      EXPECT_EQ(r.status, 1) << c.name;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << c.name << "\n" << r.err;
      EXPECT_EQ(r.out, "") << c.name;  // refused before any run
      // No case creates this file itself, so finding it would mean the sweep had started writing
      // before it refused.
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
  // The clashes involve seeds far down a list of 70000, and in the last case the link dangles,
  // because the trace of seed 70000 does not exist yet.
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
    // Two entries that must not disturb the search: a name no trace has, and the trace of a seed
    // one past the end of the list.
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
  // Some seeds fail, so the sweep ends with 1, but the traces of the others must still be there.
  EXPECT_EQ(swept.status, 1) << swept.err;
  int traced = 0;
  int failed = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    const std::string alone = folder.file("run-" + std::to_string(seed) + ".csv");
    const Result run = kit({"run", "--seed", std::to_string(seed), "--trace", alone,
                            folder.file("gap.net"), "10", "5", "1"});
    const std::string inSweep = folder.file("traces/seed-" + std::to_string(seed) + ".csv");
    // The run command decides which seeds should have a trace. The sweep has to agree on each
    // seed, whether the file is there or not.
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
  // Setting the count to 1 stands in for the first Ctrl-C. With one job it happens as seed 7 ends,
  // so seeds 8 to 11 are never started.
  control.runFinished = [&](const SweepRow&) { control.interrupts.store(1); };
  const Result r =
      sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "7-11", "--jobs",
                          "1", "--table", folder.file("t.csv"), "--best", folder.file("b.report")});
  EXPECT_EQ(r.status, 130);
  EXPECT_NE(r.err.find("interrupted: 1 of 5 runs finished"), std::string::npos) << r.err;
  EXPECT_EQ(summaryOf(r.out).at("runs"), "1 of 5");
  const auto lines = linesOf(read(folder.file("t.csv")));
  // The header and the row of seed 7. Seeds that never ran leave no row, not even an empty one.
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
  // Called for every seed, but it only acts on seed 9, so seeds 7 and 8 finish normally first. A
  // count of 2 asks the sweep to give up the run in progress.
  control.stageEnded = [&](std::uint32_t seed, const StageRecord& stage) {
    if (seed == 9) {
      ++stagesOfSeed9;
      if (stage.stage == 2) {
        control.interrupts.store(2);
      }
    }
  };
  const Result r = sweepWith(control, {folder.file("n.net"), "500", "10", "1.1", "--seeds", "7-11",
                                       "--jobs", "1", "--table", folder.file("t.csv")});
  EXPECT_EQ(r.status, 130);
  // Exactly two: the interrupt arrives at the end of stage 2, and a third stage would mean the run
  // had carried on.
  EXPECT_EQ(stagesOfSeed9, 2);  // a run takes 28 stages
  const auto lines = linesOf(read(folder.file("t.csv")));
  // The header and seeds 7 and 8. The abandoned run leaves no row, since its result would not be
  // that of a full run.
  ASSERT_EQ(lines.size(), 3u);
  for (const std::uint32_t seed : {7u, 8u}) {
    EXPECT_EQ(firstColumns(lines[seed - 6], 7),
              rowOf(runAlone(folder.file("n.net"), {"500", "10", "1.1"}, seed)));
  }
}

// ---- With a move budget ----

TEST(KitSweepThreads, ShardsMergeIntoTheWholeSweep) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  // Ten seeds, given out of order. They split evenly into 2 shards but not into 3 or 4, so shards
  // of unequal size are merged too.
  const std::vector<std::string> common = {
      folder.file("n.net"), "500", "10", "1.1", "--seeds", "20,1-9"};
  const auto sweepOf = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {"sweep"};
    arguments.insert(arguments.end(), common.begin(), common.end());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return kit(arguments);
  };
  const Result whole = sweepOf(
      {"--jobs", "3", "--table", folder.file("whole.csv"), "--best", folder.file("whole.report")});
  ASSERT_EQ(whole.status, 0) << whole.err;
  for (const int n : {2, 3, 4}) {
    std::vector<std::string> merge = {"sweep-merge"};
    // Counts down so that the tables are handed over last shard first: the joined table must
    // follow the seeds, not the order of the arguments.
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
    merge.insert(merge.end(), {"--table", joined, "--best", best});
    const Result merged = kit(merge);
    ASSERT_EQ(merged.status, 0) << merged.err;
    // The seconds are left out because the whole sweep used 3 jobs and the shards 2, which changes
    // how the clock readings are shared out.
    EXPECT_EQ(withoutSeconds(read(joined)), withoutSeconds(read(folder.file("whole.csv"))));
    EXPECT_EQ(withoutRunningTime(read(best)),
              withoutRunningTime(read(folder.file("whole.report"))));
    // Apart from the count of tables on top, the merge must print the same summary as the whole
    // sweep.
    EXPECT_EQ(merged.out, "tables: " + std::to_string(n) + "\n" + whole.out);
  }
}

TEST(KitMoveBudget, SweepRunsEverySeedWithTheOneMChosen) {
  Folder folder;
  folder.write("six.net", kSixCells);
  const std::string net = folder.file("six.net");
  const std::string table = folder.file("t.csv");
  // The dash leaves M open for the budget while still letting Beta follow it. 1000 moves for each
  // of 6 cells make a target of 6000 moves.
  const Result swept = kit({"sweep", net, "300", "-", "1.2", "--moves-per-cell", "1000", "--seeds",
                            "1-4", "--jobs", "2", "--table", table});
  ASSERT_EQ(swept.status, 0) << swept.err;
  const std::optional<Chosen> chosen = chosenIn(swept.err, "sweep");
  ASSERT_TRUE(chosen) << swept.err;
  // The choice is made and announced once, not for each of the 4 seeds or by each thread.
  EXPECT_EQ(testing::countOf(swept.err, "moves per cell"), 1);
  EXPECT_EQ(chosen->cells, 6);
  EXPECT_EQ(chosen->moves, movesByHand(300.0, chosen->M, 1.2));
  const double target = 1000.0 * 6;
  // Stops here if M is 1, because the comparison with M - 1 needs an effort of at least 1.
  ASSERT_GT(chosen->M, 1);
  // Strictly nearer than the smaller neighbour, but below only as near as the larger one: a tie
  // goes to the smaller M. With a target of 6 moves, say, M 2 making 5 and M 3 making 7 are
  // equally near, and 2 is chosen.
  EXPECT_LT(std::fabs(static_cast<double>(movesByHand(300.0, chosen->M, 1.2)) - target),
            std::fabs(static_cast<double>(movesByHand(300.0, std::int64_t{chosen->M} - 1, 1.2)) -
                      target));
  EXPECT_LE(std::fabs(static_cast<double>(movesByHand(300.0, chosen->M, 1.2)) - target),
            std::fabs(static_cast<double>(movesByHand(300.0, std::int64_t{chosen->M} + 1, 1.2)) -
                      target));

  const std::vector<std::vector<std::string>> rows = csvRows(*readFile(table));
  ASSERT_EQ(rows.size(), 5u);
  // Confirms which columns the indices 3 and 10 stand for before the loop relies on them.
  ASSERT_EQ(rows[0][3], "moves");
  ASSERT_EQ(rows[0][10], "M");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][10], std::to_string(chosen->M));
    EXPECT_EQ(rows[i][3], std::to_string(chosen->moves));
    // Each row is the run of that seed given the M.
    const Result alone =
        kit({"run", "--seed", rows[i][0], net, "300", std::to_string(chosen->M), "1.2"});
    const auto report = parseFinalReport(alone.out);
    ASSERT_TRUE(report);
    EXPECT_EQ(rows[i][2], std::to_string(report->cost)) << "seed " << rows[i][0];
  }

  // A netlist with no cells: no choice, the runs fail as they would, and the
  // table holds the M they were given.
  folder.write("empty.net", "20\n");
  const Result empty = kit({"sweep", folder.file("empty.net"), "--moves-per-cell", "40", "--seeds",
                            "1", "--table", table});
  // The budget itself is not an error when there are no cells. The status 1 comes from the run
  // that could not place anything.
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err.find("moves per cell"), std::string::npos);
  const std::vector<std::vector<std::string>> emptyRows = csvRows(*readFile(table));
  ASSERT_EQ(emptyRows.size(), 2u);
  // 10 is the default M, since none was given on the command line.
  EXPECT_EQ(emptyRows[1][10], "10");
}

}  // namespace
}  // namespace orvalen::kit
