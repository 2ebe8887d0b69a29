// orvalen-kit sweep-merge: tables that do not join are refused; the best
// run again on the netlist the tables name.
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
#include "sweep_runs.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// ---- Merging ----

TEST(KitSweepMerge, RefusesTablesThatDoNotJoin) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  folder.write("other.net", variedNetlist(5));
  // Sweeps one shard with M 5 and Beta 1.1 fixed, and returns the path of its table. The status is
  // checked with EXPECT because a lambda that returns a value cannot hold an ASSERT.
  const auto table = [&](const std::string& name, const std::string& netlist, const char* t0,
                         const char* seeds, const char* shard) {
    const Result r = kit({"sweep", folder.file(netlist), t0, "5", "1.1", "--seeds", seeds,
                          "--shard", shard, "--jobs", "1", "--table", folder.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return folder.file(name);
  };
  // Seeds 1-6 split in two give three runs a shard, so each table has four lines with its header.
  // Seeds 1 and 3 fall in a1, which the messages about repeated seeds rely on.
  const std::string a1 = table("a1.csv", "n.net", "100", "1-6", "1/2");
  const std::string a2 = table("a2.csv", "n.net", "100", "1-6", "2/2");
  // Seeds 7-8 lie outside 1-6, so this table and the next cannot be refused for a repeated seed,
  // only for their T0 or their netlist.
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
  const std::string cut = edited("cut.csv", a2, [](auto& lines) { lines.pop_back(); });
  const std::string header =
      edited("header.csv", a1, [](auto& lines) { lines[0].replace(0, 4, "Seed"); });
  // Drops everything up to the first comma, the seed field, which leaves 13 of the 14 fields.
  const std::string short_ = edited(
      "short.csv", a1, [](auto& lines) { lines[1] = lines[1].substr(lines[1].find(',') + 1); });
  // A placed run has a cost and an empty message. That empty field is the first pair of adjacent
  // commas, so the text lands in the message column.
  const std::string contradictory = edited("contradictory.csv", a1, [](auto& lines) {
    lines[1].replace(lines[1].find(",,"), 2, ",why,");  // a cost and a message
  });
  const std::string empty = edited("empty.csv", a1, [](auto& lines) { lines.resize(1); });
  const std::string mixed =
      edited("mixed.csv", a1, [&](auto& lines) { lines.push_back(linesOf(read(a2))[1]); });
  const std::string twice = edited("twice.csv", a1, [](auto& lines) { lines.push_back(lines[1]); });

  ASSERT_EQ(kit({"sweep-merge", a1, a2}).status, 0);  // the fixtures do join
  struct Case {
    std::vector<std::string> tables;
    std::string message;
  };
  // Each set has one fault, and the message must name the file, line or seed at fault. The overlap
  // table repeats both 3 and 4, and the lower seed is the one reported.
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
    arguments.insert(arguments.end(), {"--table", folder.file("joined.csv")});
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder.file("joined.csv"))) << c.message;
  }
  // Its output may not take the place of an input.
  const std::string before = read(a1);
  // Both tables join, so the only ground for refusal is that the output path is also an input. The
  // table must come through unchanged.
  const Result r = kit({"sweep-merge", a1, a2, "--table", a1});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read(a1), before);
}

// A long list of scattered seeds (12,000 of them once made a table of 0.8 GB)
// stands on each row by its length and digest: the table grows with its runs
// alone, and its shards join as one sweep of the whole list.
TEST(KitSweepMerge, ShardsOfALongListJoinAsOneSweepOfIt) {
  Folder folder;
  folder.write("e.net", "");  // no run can use it: each ends at once
  std::string list;
  // Even seeds only, 0 to 5998: no two are consecutive, so the list cannot shrink into ranges.
  // Written out it takes 14,444 characters, which on each of 3000 rows would come to about 43 MB.
  for (int k = 0; k < 3000; ++k) {
    if (k > 0) {
      list += ',';
    }
    list += std::to_string(2 * k);
  }
  const auto sweepShard = [&](const std::string& shard, const std::string& table) {
    return kit({"sweep", folder.file("e.net"), "--seeds", list, "--shard", shard, "--jobs", "1",
                "--table", folder.file(table)});
  };
  // Status 1 is expected, since no run places anything, but each sweep still writes its table, and
  // the tables are what this test needs.
  ASSERT_EQ(sweepShard("1/1", "whole.csv").status, 1);
  ASSERT_EQ(sweepShard("1/2", "a.csv").status, 1);
  ASSERT_EQ(sweepShard("2/2", "b.csv").status, 1);
  const std::string whole = read(folder.file("whole.csv"));
  const std::vector<std::string> lines = linesOf(whole);
  ASSERT_EQ(lines.size(), 3001u);
  // The path is allowed for twice because a row holds it twice: in the message of the failed run
  // and in the netlist column.
  for (const std::string& line : lines) {
    ASSERT_LT(line.size(), 200u + folder.file("e.net").size() * 2) << line;
  }
  const Result merged = kit({"sweep-merge", folder.file("a.csv"), folder.file("b.csv"), "--table",
                             folder.file("joined.csv")});
  EXPECT_EQ(merged.status, 1) << merged.err;  // no run placed, as the sweep's own status
  // Compared byte for byte, the seconds included. The shard column must therefore read 1/1 again,
  // not the 1/2 and 2/2 of the inputs.
  EXPECT_EQ(read(folder.file("joined.csv")), whole);

  // A shard stopped short, and a shard that holds as many seeds of another list.
  const std::string b = read(folder.file("b.csv"));
  const std::string lastRow = linesOf(b).back();
  // The extra 1 removes the newline that ends the last row.
  const std::string shortB = b.substr(0, b.size() - lastRow.size() - 1);
  folder.write("short.csv", shortB);
  // Its last seed, 5998, turned into 5999, which the list does not hold.
  std::string otherB = shortB;
  // Only the seed field changes, so the shard still counts 1500 rows and passes the check on their
  // number. What gives it away is that its seeds no longer match the list's digest.
  otherB.append("5999").append(lastRow, lastRow.find(','), std::string::npos).append("\n");
  folder.write("other.csv", otherB);
  // The seeds column stands between the last two commas of a row. This works only while the column
  // holds no comma itself, which the assertion on its digest form confirms.
  const std::size_t shardComma = lastRow.rfind(',');
  const std::size_t seedsComma = lastRow.rfind(',', shardComma - 1);
  const std::string column = lastRow.substr(seedsComma + 1, shardComma - seedsComma - 1);
  ASSERT_TRUE(column.starts_with("3000 seeds (digest ")) << column;
  const Result stopped = kit({"sweep-merge", folder.file("a.csv"), folder.file("short.csv")});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.err, "orvalen-kit sweep-merge: " + folder.file("short.csv") +
                             " does not hold every run of its shard 2/2 of " + column +
                             " (1499 of 1500 runs): a sweep that was stopped?\n");
  const Result other = kit({"sweep-merge", folder.file("a.csv"), folder.file("other.csv")});
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(other.err.starts_with("orvalen-kit sweep-merge: the tables of " + column +
                                    " hold other seeds than that list"))
      << other.err;
  EXPECT_EQ(other.out, "");
}

TEST(KitSweepMerge, RunsTheBestAgainOnlyOnTheNetlistOfTheTables) {
  Folder folder;
  folder.write("n.net", variedNetlist());
  folder.write("other.net", variedNetlist(5));
  ASSERT_EQ(kit({"sweep", folder.file("n.net"), "500", "10", "1.1", "--seeds", "1-4", "--jobs", "1",
                 "--table", folder.file("t.csv"), "--best", folder.file("b.report")})
                .status,
            0);
  // The tables still name the old path, where nothing stands now, so a merge without --netlist has
  // no file to run.
  std::filesystem::rename(folder.file("n.net"), folder.file("moved.net"));
  struct Case {
    std::vector<std::string> netlist;  // --netlist F, or none
    int status;
    std::string message;
  };
  // The renamed file is accepted and a different netlist is refused: what counts is the contents,
  // not the path.
  const Case cases[] = {
      {{}, 1, "cannot read " + folder.file("n.net") + ": No such file or directory"},
      {{"--netlist", folder.file("other.net")}, 1, "is not the netlist of the tables"},
      {{"--netlist", folder.file("")}, 1, ": Is a directory"},
      {{"--netlist", folder.file("moved.net")}, 0, ""},
  };
  for (const Case& c : cases) {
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
  const std::string netlist = folder.file("we,ird \"name\".net");  // not there: every run unusable
  std::string quoted;                                              // as CSV writes the path
  // CSV doubles a quote inside a quoted field. The comma in the path is what makes the quotes
  // around the field necessary.
  for (const char c : netlist) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  // The seeds are given as 3,1 but come out as 1,3, both in the error line that the two failures
  // share and in the order of the rows.
  const Result swept =
      kit({"sweep", netlist, "--seeds", "3,1", "--jobs", "1", "--table", folder.file("t.csv")});
  EXPECT_EQ(swept.status, 1);
  EXPECT_NE(swept.err.find("seeds 1,3: Unable to glean useful information from file: " + netlist),
            std::string::npos)
      << swept.err;
  const std::string table = read(folder.file("t.csv"));
  const auto lines = linesOf(table);
  ASSERT_EQ(lines.size(), 3u);
  for (const int i : {1, 2}) {
    const std::string seed = i == 1 ? "1" : "3";
    // A run without a placement keeps orvalen's own status 0, leaves the cost empty and counts no
    // moves. The prefix stops before the digest, which the test does not predict.
    const std::string expected =
        seed + ",0,,0,0,1.200,\"Unable to glean useful information from file: " + quoted + "\",\"" +
        quoted + "\",";
    EXPECT_EQ(lines[static_cast<std::size_t>(i)].substr(0, expected.size()), expected);
    EXPECT_TRUE(lines[static_cast<std::size_t>(i)].ends_with(",65536,10,1.05,\"1,3\",1/1"))
        << lines[static_cast<std::size_t>(i)];
  }
  // As the sweep: no best report, but the table and summary all the same.
  const Result merged = kit({"sweep-merge", folder.file("t.csv"), "--table", folder.file("m.csv"),
                             "--best", folder.file("m.report")});
  EXPECT_EQ(merged.status, 1);  // its runs gave no placement
  EXPECT_EQ(read(folder.file("m.csv")), table);
  EXPECT_FALSE(std::filesystem::exists(folder.file("m.report")));
  EXPECT_NE(merged.out.find("failures: 2\n"), std::string::npos) << merged.out;
  EXPECT_NE(merged.err.find("--best was not written"), std::string::npos) << merged.err;
}

}  // namespace
}  // namespace orvalen::kit
