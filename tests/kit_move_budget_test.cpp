// The move budget of orvalen-kit: schedules counted against efforts worked out
// by hand and against the moves real runs make, the chosen M against its
// neighbours, and run and sweep under --moves-per-cell against the same
// commands given that M.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/move_budget.h"
#include "kit_support.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

constexpr std::int32_t kLargestM = std::numeric_limits<std::int32_t>::max();
const double kInfinity = std::numeric_limits<double>::infinity();

// The moves of a schedule summed stage by stage, for efforts that stay well
// inside the int32 range.
std::int64_t movesByHand(double T0, std::int64_t M, double Beta) {
  std::int64_t moves = 0;
  std::int64_t effort = M;
  double temperature = T0;
  do {
    moves += effort > 0 ? effort : 1;
    temperature *= 0.8;
    effort = static_cast<std::int64_t>(std::ceil(static_cast<double>(effort) * Beta));
  } while (temperature > 1.0);
  return moves;
}

// 6 cells on 5 columns: a run of a few thousand moves takes no time.
const char* const kSixCells =
    "20\nN1 3\nN2 1\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\nC6 N1 N3\n";
// The same cells with their first two net lines out of order: a reading
// warns of each.
const char* const kNetsOutOfOrder =
    "20\nN2 1\nN1 3\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\nC6 N1 N3\n";

TEST(KitMoveBudget, SchedulesCountTheMovesOfEveryStage) {
  const std::vector<std::int64_t> defaultEfforts = {
      10, 11, 12, 13,  14,  15,  16,  17,  18,  19,  20,  21,  23,  25,  27,  29, 31,
      33, 35, 37, 39,  41,  44,  47,  50,  53,  56,  59,  62,  66,  70,  74,  78, 82,
      87, 92, 97, 102, 108, 114, 120, 126, 133, 140, 147, 155, 163, 172, 181, 191};
  ASSERT_EQ(defaultEfforts.size(), 50u);
  struct Case {
    const char* what;
    ScheduleParameters parameters;
    std::optional<std::int64_t> moves;
  };
  const Case cases[] = {
      {"the defaults' 50 efforts",
       {},
       std::accumulate(defaultEfforts.begin(), defaultEfforts.end(), std::int64_t{0})},
      {"T0 1.25 cools to exactly 1.0: one stage", {1.25, 10, 1.05}, 10},
      {"T0 1.3: stages at 1.3 and 1.04", {1.3, 10, 1.05}, 10 + 11},
      {"T0 1.0: one stage", {1.0, 7, 1.05}, 7},
      {"T0 0: one stage", {0.0, 7, 1.05}, 7},
      {"a negative T0: one stage", {-40.0, 7, 1.05}, 7},
      {"M 0: one move in each of 50 stages", {65536.0, 0, 1.05}, 50},
      {"a negative M: one move a stage", {65536.0, -3, 1.05}, 50},
      {"Beta 0.5: 10, 5, 3, 2, then 1 to the end", {65536.0, 10, 0.5}, 10 + 5 + 3 + 2 + 46},
      {"Beta 0: the effort is 0 from the second stage on", {65536.0, 10, 0.0}, 10 + 49},
      {"a negative Beta: efforts 3, -6, 12, -24", {2.0, 3, -2.0}, 3 + 1 + 12 + 1},
      {"the largest M saturates and stays", {1.3, kLargestM, 1.05}, 2 * std::int64_t{kLargestM}},
      {"an infinite Beta saturates", {1.3, 1, kInfinity}, 1 + std::int64_t{kLargestM}},
      {"an infinite T0 never ends", {kInfinity, 10, 1.05}, std::nullopt},
      {"minus infinity: one stage", {-kInfinity, 10, 1.05}, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scheduleMoves(c.parameters), c.moves) << c.what;
  }
}

TEST(KitMoveBudget, SchedulesMakeTheMovesOfARealRun) {
  const testing::Loaded loaded = testing::loadText(kSixCells);
  const ScheduleParameters schedules[] = {
      {},
      {1.25, 10, 1.05},
      {1.3, 10, 1.05},
      {0.0, 3, 1.05},
      {500.0, 0, 1.05},
      {500.0, -2, 1.2},
      {500.0, 10, 0.5},
      {500.0, 4, 1.3},
      {50.0, 3, -1.5},
      {9.0, 20, 0.0},
  };
  for (const ScheduleParameters& p : schedules) {
    const RunResult run = runPlacement(loaded.netlist, p, 5u);
    ASSERT_EQ(run.outcome, RunOutcome::kFinished);
    EXPECT_EQ(scheduleMoves(p), run.moveCount) << p.T0 << " " << p.M << " " << p.Beta;
  }
}

TEST(KitMoveBudget, MovesGrowStrictlyWithM) {
  for (const double Beta : {1.05, 1.5, 1.0, 0.5, 0.0, -0.7, -2.0}) {
    std::int64_t before = 0;
    for (std::int32_t M = 1; M <= 300; ++M) {
      const std::int64_t moves = scheduleMoves({65536.0, M, Beta}).value_or(-1);
      EXPECT_GT(moves, before) << "M " << M << " Beta " << Beta;
      before = moves;
    }
  }
}

TEST(KitMoveBudget, ChoosesTheMNearestTheBudget) {
  struct Case {
    double T0;
    double Beta;
    std::int64_t cells;
    double movesPerCell;
    std::int32_t M;  // worked out by hand; 0 where only the neighbours are checked
  };
  const Case cases[] = {
      {65536.0, 1.05, 3375, 1.0, 10},  // the defaults' own 3375 moves
      {65536.0, 1.05, 12000, 1.0, 0},
      {65536.0, 1.05, 12000, 200.0, 0},
      {65536.0, 1.05, 12000, 0.5, 0},
      {65536.0, 1.2, 777, 3.3, 0},
      {65536.0, 0.5, 500, 1.0, 0},
      {300.0, 1.3, 60, 40.0, 0},
      {1.0, 1.05, 1, 7.0, 7},    // one stage: M itself
      {1.0, 1.05, 2, 1.25, 2},   // 2.5: between 2 and 3, the smaller
      {1.3, 1.05, 1, 22.0, 10},  // 10 + 11 = 21 and 11 + 12 = 23: the smaller
      {1.3, 1.05, 1, 22.5, 11},
      {1.3, 1.05, 6, 5.0, 14},  // 14 + 15 = 29 and 15 + 16 = 31 around 30
      {65536.0, 1.05, 10, 1e-9, 1},
      {65536.0, 1.05, 1, 1.0, 1},  // below what M 1 makes
  };
  for (const Case& c : cases) {
    const std::int32_t M = budgetedM(c.T0, c.Beta, c.cells, c.movesPerCell);
    const double target = c.movesPerCell * static_cast<double>(c.cells);
    const auto distance = [&](std::int64_t m) {
      return std::fabs(static_cast<double>(movesByHand(c.T0, m, c.Beta)) - target);
    };
    const std::string what = "T0 " + std::to_string(c.T0) + " Beta " + std::to_string(c.Beta) +
                             " target " + std::to_string(target);
    if (c.M != 0) {
      EXPECT_EQ(M, c.M) << what;
    }
    ASSERT_GE(M, 1) << what;
    EXPECT_EQ(scheduleMoves({c.T0, M, c.Beta}), movesByHand(c.T0, M, c.Beta)) << what;
    EXPECT_LE(distance(M), distance(std::int64_t{M} + 1)) << what;
    if (M > 1) {
      EXPECT_LT(distance(M), distance(std::int64_t{M} - 1)) << what << ": M " << M;
    }
  }
}

TEST(KitMoveBudget, BudgetsNoMCanMeet) {
  // One stage of M moves: beyond the largest M there is none nearer.
  EXPECT_EQ(budgetedM(1.0, 1.05, 1000, 1e12), kLargestM);
  EXPECT_EQ(budgetedM(65536.0, 1.05, 2, 1e300), kLargestM);
  EXPECT_EQ(budgetedM(65536.0, 1.05, 1000, 1e308), kLargestM);  // a product beyond doubles
  // Two stages: once 1.05 M passes the int32 maximum (M of 2045222521 and
  // up), the second stage makes that maximum, so M moves and then 2^31 - 1.
  EXPECT_EQ(budgetedM(1.3, 1.05, 1, 2.0 * kLargestM - 1e8), kLargestM - 100'000'000);
  EXPECT_EQ(budgetedM(1.3, 1.05, 2, kLargestM - 5e7), kLargestM - 100'000'000);
  // Every M of an endless schedule makes as many moves: the smallest.
  EXPECT_EQ(budgetedM(kInfinity, 1.05, 100, 5.0), 1);
  // No cells, no moves.
  EXPECT_EQ(budgetedM(65536.0, 1.05, 0, 5.0), 1);
}

// ---- The commands ----

// "M = 14 (29 moves for 6 cells)" in a line on standard error.
struct Chosen {
  std::int32_t M = 0;
  std::int64_t moves = 0;
  std::int64_t cells = 0;
};

std::optional<Chosen> chosenIn(const std::string& err, const std::string& command) {
  const std::size_t at = err.find("orvalen-kit " + command + ": moves per cell ");
  const std::size_t numbers = at == std::string::npos ? at : err.find(": M = ", at);
  if (numbers == std::string::npos) {
    return std::nullopt;
  }
  int M = 0;
  long long moves = 0;
  long long cells = 0;
  if (std::sscanf(err.c_str() + numbers, ": M = %d (%lld moves for %lld cell", &M, &moves,
                  &cells) != 3) {
    return std::nullopt;
  }
  return Chosen{M, moves, cells};
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream fieldsIn(line);
    for (std::string field; std::getline(fieldsIn, field, ',');) {
      fields.push_back(field);
    }
    rows.push_back(fields);
  }
  return rows;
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

TEST(KitMoveBudget, RefusesBudgetsAndArgumentsItCannotUse) {
  Folder folder;
  folder.write("six.net", kSixCells);
  const std::string net = folder.file("six.net");
  const char* const kNotANumber = "--moves-per-cell takes a positive number";
  const char* const kMGiven = "--moves-per-cell chooses M: leave M out";
  const char* const kCount = "give NETLIST [T0], or NETLIST T0 - Beta";
  struct Case {
    std::vector<std::string> arguments;  // after the command's name
    const char* message;
  };
  const Case cases[] = {
      {{"--moves-per-cell", "0", net}, kNotANumber},
      {{"--moves-per-cell", "-2", net}, kNotANumber},
      {{"--moves-per-cell", "0.0e5", net}, kNotANumber},
      {{"--moves-per-cell", "1e999", net}, kNotANumber},
      {{"--moves-per-cell", "many", net}, kNotANumber},
      {{"--moves-per-cell", "5x", net}, kNotANumber},
      {{"--moves-per-cell", " 5", net}, kNotANumber},
      {{"--moves-per-cell", "", net}, kNotANumber},
      {{"--moves-per-cell", "nan", net}, kNotANumber},
      {{"--moves-per-cell", "5", net, "300", "10"}, kMGiven},
      {{"--moves-per-cell", "5", net, "300", "10", "1.1"}, kMGiven},
      {{"--moves-per-cell", "5", net, "300", "0", "1.1"}, kMGiven},
      {{"--moves-per-cell", "5"}, kCount},
      {{"--moves-per-cell", "5", net, "300", "-", "1.1", "9"}, kCount},
      {{"--moves-per-cell", "5", "--moves-per-cell", "6", net}, "given twice"},
      {{net, "--moves-per-cell"}, "needs a value"},
  };
  for (const char* command : {"run", "sweep"}) {
    for (const Case& c : cases) {
      std::vector<std::string> arguments = {command};
      if (std::string(command) == "sweep") {
        arguments = joined(arguments, {"--seeds", "1"});
      }
      arguments = joined(arguments, c.arguments);
      const Result r = kit(arguments);
      EXPECT_EQ(r.status, 2) << command << " " << c.message;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << command << ": " << r.err;
      EXPECT_EQ(r.out, "") << command << " " << c.message;
    }
  }
}

TEST(KitMoveBudget, SweepRunsEverySeedWithTheOneMChosen) {
  Folder folder;
  folder.write("six.net", kSixCells);
  const std::string net = folder.file("six.net");
  const std::string table = folder.file("t.csv");
  const Result swept = kit({"sweep", net, "300", "-", "1.2", "--moves-per-cell", "1000", "--seeds",
                            "1-4", "--jobs", "2", "--table", table});
  ASSERT_EQ(swept.status, 0) << swept.err;
  const std::optional<Chosen> chosen = chosenIn(swept.err, "sweep");
  ASSERT_TRUE(chosen) << swept.err;
  EXPECT_EQ(testing::countOf(swept.err, "moves per cell"), 1);
  EXPECT_EQ(chosen->cells, 6);
  EXPECT_EQ(chosen->moves, movesByHand(300.0, chosen->M, 1.2));
  const double target = 1000.0 * 6;
  ASSERT_GT(chosen->M, 1);
  EXPECT_LT(std::fabs(static_cast<double>(movesByHand(300.0, chosen->M, 1.2)) - target),
            std::fabs(static_cast<double>(movesByHand(300.0, std::int64_t{chosen->M} - 1, 1.2)) -
                      target));
  EXPECT_LE(std::fabs(static_cast<double>(movesByHand(300.0, chosen->M, 1.2)) - target),
            std::fabs(static_cast<double>(movesByHand(300.0, std::int64_t{chosen->M} + 1, 1.2)) -
                      target));

  const std::vector<std::vector<std::string>> rows = csvRows(*readFile(table));
  ASSERT_EQ(rows.size(), 5u);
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
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err.find("moves per cell"), std::string::npos);
  const std::vector<std::vector<std::string>> emptyRows = csvRows(*readFile(table));
  ASSERT_EQ(emptyRows.size(), 2u);
  EXPECT_EQ(emptyRows[1][10], "10");
}

}  // namespace
}  // namespace orvalen::kit
