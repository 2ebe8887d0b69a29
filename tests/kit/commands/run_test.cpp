// orvalen-kit run: orvalen's output under the same seed, the trace's moves
// against the run's, the clock's seed, inline option values, and the run of
// the M a move budget chooses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "app/command_line.h"
#include "design/report.h"
#include "hand_placement.h"
#include "kit/commands.h"
#include "kit_support.h"
#include "move_budget_fixtures.h"
#include "netlist/netlist_reader.h"
#include "svg_reader.h"
#include "test_support.h"
#include "tiny_bookshelf.h"

namespace orvalen::kit {
namespace {

TEST(KitRun, SameOutputAsOrvalenUnderTheSameSeed) {
  Folder folder;
  folder.write("x.net", "20\nN1 3\nN2 1\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\n");
  folder.write("gap.net", "8\nN1 1\nC1 N1 N1\nC3 N1 N1\n");
  const std::vector<std::vector<std::string>> cases = {
      {folder.file("x.net")},
      {folder.file("x.net"), "300", "7", "1.2"},
      {folder.file("gap.net")},
      {folder.file("missing.net")},
      {},
      {folder.file("x.net"), "1e999"},
  };
  for (const auto& positional : cases) {
    for (std::uint32_t seed : {0u, 1u, 1735689600u}) {
      std::vector<std::string> arguments = {"run", "--seed", std::to_string(seed)};
      // A trace asked of a netlist that gives no placement fails the command.
      if (positional.empty() || positional[0] != folder.file("missing.net")) {
        arguments.insert(arguments.end(), {"--trace", folder.file("t.csv")});
      }
      arguments.insert(arguments.end(), positional.begin(), positional.end());
      const Result viaKit = kit(arguments, 12345);
      std::vector<std::string_view> views(positional.begin(), positional.end());
      std::ostringstream out, err;
      const int status = runCommandLine(views, fixedClocks(seed), out, err);
      EXPECT_EQ(viaKit.status, status);
      EXPECT_EQ(viaKit.out, out.str());
      EXPECT_EQ(viaKit.err, err.str());
    }
  }
}

// What orvalen writes when it places nothing, then a failure when the run was
// to leave files (none of which it then touches) or was given a Bookshelf
// design's .aux for a netlist.
TEST(KitRun, ANetlistThatGivesNoPlacementFailsARunThatAskedForFiles) {
  Folder folder;
  folder.write("empty.net", "");
  folder.write("narrow.net", "3\nN1 1\nC1 N1 N1\nC2 N1 N1\n");  // no column
  folder.write("old.csv", "old trace\n");
  std::filesystem::create_directory(folder.file("frames"));
  writeTinyBookshelf(folder);
  const std::string trace = folder.file("old.csv"), curve = folder.file("c.svg"),
                    svg = folder.file("s.svg"), frames = folder.file("frames");
  const auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(folder.file("old.csv")).parent_path())) {
      files[entry.path().string()] = entry.is_directory() ? "folder" : contentOf(entry.path());
    }
    return files;
  };
  const auto before = listing();
  struct Case {
    std::vector<std::string> options;
    std::string failure;  // of a netlist; empty: orvalen's status 0
  };
  const Case cases[] = {
      {{}, ""},
      {{"--trace", trace}, "cannot write the trace " + trace},
      {{"--curve", curve}, "cannot draw the curve " + curve},
      {{"--frames", frames, "--every", "2"}, "cannot keep the frames in " + frames},
      {{"--trace", trace, "--svg", svg, "--curve", curve}, "cannot draw " + svg},
      {{"--progress", "--moves-per-cell", "3"}, ""},
  };
  const std::string aux = folder.file("d.aux");
  for (const std::string& netlist :
       {folder.file("missing.net"), folder.file("empty.net"), folder.file("narrow.net"), aux}) {
    const std::vector<std::string_view> positional = {netlist};
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine(positional, fixedClocks(3), out, err), 0);
    ASSERT_EQ(err.str(), "Unable to glean useful information from file: " + netlist + "\n");
    for (const Case& c : cases) {
      const Result r = kit(joined(joined({"run", "--seed", "3"}, c.options), {netlist}));
      std::string failure =
          c.failure.empty() ? "" : c.failure + ": the netlist " + netlist + " gave no placement";
      if (netlist == aux) {
        failure = aux +
                  " is the .aux file of a Bookshelf design, not an orvalen netlist: convert the "
                  "design with 'orvalen-kit import-bookshelf " +
                  aux + "' and run the netlist it writes, or place it with 'orvalen-kit place " +
                  aux + " -o PLACEMENT.pl'";
      }
      EXPECT_EQ(r.status, failure.empty() ? 0 : 1) << netlist << " " << c.failure;
      EXPECT_EQ(r.out, out.str()) << netlist << " " << c.failure;
      EXPECT_EQ(r.err, err.str() + (failure.empty() ? "" : "orvalen-kit run: " + failure + "\n"))
          << netlist;
      EXPECT_EQ(listing(), before) << netlist << " " << c.failure;
    }
  }
}

// A netlist from a pipe is read once: looking whether it was an .aux would
// wait for a writer that never comes.
TEST(KitRun, AnUnusableNetlistFromAPipeIsNotReadAgain) {
  Folder folder;
  const std::string pipe = folder.file("d.aux");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(pipe) << "RowBasedPlacement : d.nodes d.nets\n"; });
  const Result r = kit({"run", "--seed", "1", "--trace", folder.file("t.csv"), pipe});
  // Lets the writer go should the run never have opened the pipe.
  if (const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK); reader >= 0) {
    ::close(reader);
  }
  writer.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Unable to glean useful information from file: " + pipe +
                       "\norvalen-kit run: cannot write the trace " + folder.file("t.csv") +
                       ": the netlist " + pipe + " gave no placement\n");
}

TEST(KitRun, TraceMovesAddUpToTheRun) {
  Folder folder;
  folder.write("x.net", "20\nN1 3\nN2 1\nC1 N1 N2\nC2 N2 N1\nC3 N1 N1\nC4 N2 N2\n");
  const Result r = kit({"run", "--seed", "3", "--trace", folder.file("t.csv"), "--curve",
                        folder.file("c.svg"), folder.file("x.net")});
  ASSERT_EQ(r.status, 0);
  std::istringstream csv(*readFile(folder.file("t.csv")));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line,
            "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,row_window,"
            "column_window4");
  long long moves = 0;
  int stages = 0;
  while (std::getline(csv, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    std::string field;
    while (std::getline(row, field, ','))
      fields.push_back(field);
    ASSERT_EQ(fields.size(), 10u) << line;
    EXPECT_EQ(std::stoi(fields[0]), ++stages);
    moves += std::stoll(fields[3]);
    EXPECT_LE(std::stoll(fields[4]), std::stoll(fields[3]));
  }
  EXPECT_EQ(stages, 50);
  EXPECT_EQ(moves, 3375);  // the default efforts, 10 to 191
  const auto report = parseFinalReport(r.out);
  ASSERT_TRUE(report);
  std::string why;
  EXPECT_TRUE(parseSvg(*readFile(folder.file("c.svg")), why)) << why;
}

TEST(KitRun, WithoutASeedTheClockSeedIsWritten) {
  Folder folder;
  folder.write("x.net", "8\nN1 1\nC1 N1 N1\nC2 N1 N1\n");
  const Result r = kit({"run", folder.file("x.net"), "1"}, 4242);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "orvalen-kit run: seed 4242\n");
}

TEST(KitMoveBudget, RunIsTheRunOfTheChosenM) {
  Folder folder;
  folder.write("six.net", kSixCells);
  const std::string net = folder.file("six.net");
  struct Case {
    std::string movesPerCell;
    std::vector<std::string> numbers;  // after the netlist, as given
    double T0;
    double Beta;
    std::int32_t M;  // worked out by hand; 0 where only the neighbours are checked
  };
  const Case cases[] = {
      {"562.5", {}, 65536.0, 1.05, 10},  // the defaults' own 3375 moves
      {"5", {"1.3"}, 1.3, 1.05, 14},     // 29 and 31 around 30: the smaller
      {"5.2", {"1.3", "-", "1.05"}, 1.3, 1.05, 15},
      {"1000", {"300", "-", "1.2"}, 300.0, 1.2, 0},
      {"0.5", {}, 65536.0, 1.05, 1},  // three moves: fewer than M 1 makes
  };
  for (const Case& c : cases) {
    for (const std::uint32_t seed : {0u, 3u}) {
      const Result budgeted =
          kit(joined({"run", "--moves-per-cell", c.movesPerCell, "--seed", std::to_string(seed),
                      "--trace", folder.file("t.csv"), net},
                     c.numbers));
      ASSERT_EQ(budgeted.status, 0) << budgeted.err;
      const std::optional<Chosen> chosen = chosenIn(budgeted.err, "run");
      ASSERT_TRUE(chosen) << budgeted.err;
      EXPECT_EQ(budgeted.err, "orvalen-kit run: moves per cell " + c.movesPerCell +
                                  ": M = " + std::to_string(chosen->M) + " (" +
                                  std::to_string(chosen->moves) + " moves for 6 cells)\n");
      if (c.M != 0) {
        EXPECT_EQ(chosen->M, c.M) << c.movesPerCell;
      }
      EXPECT_EQ(chosen->moves, movesByHand(c.T0, chosen->M, c.Beta)) << c.movesPerCell;
      const double target = std::stod(c.movesPerCell) * 6;
      const auto distance = [&](std::int64_t m) {
        return std::fabs(static_cast<double>(movesByHand(c.T0, m, c.Beta)) - target);
      };
      EXPECT_LE(distance(chosen->M), distance(std::int64_t{chosen->M} + 1)) << c.movesPerCell;
      if (chosen->M > 1) {
        EXPECT_LT(distance(chosen->M), distance(std::int64_t{chosen->M} - 1)) << c.movesPerCell;
      }
      // The trace shows the run made them: the first stage's effort is M.
      const std::vector<std::vector<std::string>> trace = csvRows(*readFile(folder.file("t.csv")));
      ASSERT_GE(trace.size(), 2u);
      EXPECT_EQ(trace[1][2], std::to_string(chosen->M));
      std::int64_t traced = 0;
      for (std::size_t i = 1; i < trace.size(); ++i) {
        traced += std::stoll(trace[i][3]);
      }
      EXPECT_EQ(traced, chosen->moves);

      const std::string T0 = c.numbers.empty() ? "65536" : c.numbers[0];
      std::vector<std::string> withM = {"run", "--seed", std::to_string(seed),
                                        net,   T0,       std::to_string(chosen->M)};
      if (c.numbers.size() == 3) {
        withM.push_back(c.numbers[2]);
      }
      const Result given = kit(withM);
      EXPECT_EQ(budgeted.out, given.out) << c.movesPerCell;
      EXPECT_EQ(given.err, "");
    }
  }
}

TEST(KitMoveBudget, RunWritesWhatOrvalenWritesAroundTheChoice) {
  Folder folder;
  folder.write("warned.net", kNetsOutOfOrder);
  folder.write("empty.net", "20\n");
  const std::string warned = folder.file("warned.net");
  const std::string warning = "Danger Pelmark! Nets not defined in order\n";

  // The netlist is read once: its warnings once, then the choice (M 2 makes
  // 2 + 3 moves, M 3 makes 3 + 4: as near to 6, the smaller), then the
  // calendar seed that the run asks for.
  const Result seeded = kit({"run", "--seed", "4242", warned, "1.3", "2"});
  ASSERT_EQ(testing::countOf(seeded.err, warning), 2);  // both net lines
  const Result unseeded = kit({"run", "--moves-per-cell", "1", warned, "1.3"}, 4242);
  EXPECT_EQ(unseeded.status, 0);
  EXPECT_EQ(unseeded.err, seeded.err +
                              "orvalen-kit run: moves per cell 1: M = 2 (5 moves for 6 cells)\n"
                              "orvalen-kit run: seed 4242\n");
  EXPECT_EQ(unseeded.out, seeded.out);

  // No cells to count, or a T0 refused before the reading: no choice, and
  // what the run without the budget writes.
  const std::vector<std::vector<std::string>> unplaced = {
      {folder.file("empty.net")}, {folder.file("missing.net")}, {warned, "1e999"}};
  for (const auto& numbers : unplaced) {
    const Result budgeted = kit(joined({"run", "--moves-per-cell", "2", "--seed", "1"}, numbers));
    const Result plain = kit(joined({"run", "--seed", "1"}, numbers));
    EXPECT_EQ(budgeted.status, plain.status) << numbers[0];
    EXPECT_EQ(budgeted.out, plain.out) << numbers[0];
    EXPECT_EQ(budgeted.err, plain.err) << numbers[0];
    EXPECT_EQ(budgeted.err.find("moves per cell"), std::string::npos);
  }
}

TEST(KitRun, InlineOptionValuesMeanWhatSeparateOnesDo) {
  Folder folder;
  folder.write("p.net", std::string(kHandNetlist));
  const std::string trace = folder.file("t.csv");
  std::ostringstream out, err;
  const std::string netlistFile = folder.file("p.net");
  const std::vector<std::string_view> netlist = {netlistFile};
  const int status = runCommandLine(netlist, fixedClocks(5), out, err);
  const std::vector<std::vector<std::string>> forms = {{"--seed", "5", "--trace", trace},
                                                       {"--seed=5", "--trace=" + trace}};
  for (const auto& form : forms) {
    std::filesystem::remove(trace);
    std::vector<std::string> arguments = {"run"};
    arguments.insert(arguments.end(), form.begin(), form.end());
    arguments.push_back(netlistFile);
    // The calendar would give 12345: the output is that of seed 5 only when
    // the option carries it.
    const Result r = kit(arguments, 12345);
    EXPECT_EQ(r.status, status) << form[0];
    EXPECT_EQ(r.out, out.str()) << form[0];
    EXPECT_EQ(r.err, err.str()) << form[0];
    EXPECT_TRUE(readFile(trace)) << form[0];
  }
}

}  // namespace
}  // namespace orvalen::kit
