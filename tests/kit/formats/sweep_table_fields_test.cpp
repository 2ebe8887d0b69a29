// Each field of a sweep table's row, read alone: the values at its limits
// that a sweep can write, those just past them that it cannot, and how the
// fields must go together. Then sweep-merge on tables written by hand that
// differ in one field of their setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "design/text_input.h"
#include "kit/formats/sweep_table.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// The fields of a row: seed, status, cost, moves, accepted, seconds, message,
// netlist, digest, T0, M, Beta, seeds, shard.
using Fields = std::vector<std::string>;

// The row the cases start from, which the reader accepts as it stands: a placed run has status 0,
// a cost and no message, and its seed 2 lies in the seeds 1-3. A case changes one or a few fields
// of it.
const Fields kRow = {"2",   "0", "42",  "10",  "3",  "0.001", "", "n.net", "0123456789abcdef",
                     "100", "5", "1.1", "1-3", "1/1"};

// A field holding a comma is quoted, as CSV asks.
std::string lineOf(const Fields& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Without the quotes a comma would split the field and shift the ones after it: Beta 1,05 has
    // to reach the reader as one wrong field, not as a row of fifteen. Quote characters are not
    // doubled, so a field must not contain one.
    const bool quote = fields[i].find(',') != std::string::npos;
    line.append(i > 0 ? "," : "").append(quote ? "\"" : "").append(fields[i]);
    line.append(quote ? "\"" : "");
  }
  return line;
}

// Works on its own copy of the row, so kRow stays as it is and calls can be nested to change
// several fields.
Fields with(Fields fields, std::size_t field, const std::string& value) {
  fields[field] = value;
  return fields;
}

std::optional<SweepTable> readLines(const std::vector<Fields>& rows, std::string& error) {
  std::string text = std::string(kTableHeader) + "\n";
  for (const Fields& row : rows) {
    text.append(lineOf(row)).append("\n");
  }
  TextInput input("t.csv", text);
  return readTable(input, error);
}

// Positions in Fields, so the order must stay that of kRow. kNetlist to kShard must also stay
// together at the end: tableOf walks that span as the seven fields of a setting.
enum Field : std::size_t {
  kSeed,
  kStatus,
  kCost,
  kMoves,
  kAccepted,
  kSeconds,
  kMessage,
  kNetlist,
  kDigest,
  kT0,
  kM,
  kBeta,
  kSeeds,
  kShard
};

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

TEST(SweepTableFields, EachFieldOfARowAtItsLimits) {
  struct Case {
    Fields row;
    SweepRow read;
  };
  // The seconds are read as whole milliseconds: 12.345 gives 12345, and -0.004 gives -4, where the
  // sign must be kept although the part before the point is zero. Accepted moves may equal the
  // moves, also at 0, and the seed may be any unsigned 32-bit number.
  const Case cases[] = {
      {kRow, {2, 0, 42, 10, 3, 1, ""}},
      {with(kRow, kSeed, "0"), {0, 0, 42, 10, 3, 1, ""}},
      {with(kRow, kSeed, "4294967295"), {4294967295u, 0, 42, 10, 3, 1, ""}},
      {with(kRow, kCost, "-9223372036854775808"),
       {2, 0, std::numeric_limits<std::int64_t>::min(), 10, 3, 1, ""}},
      {with(kRow, kCost, "9223372036854775807"), {2, 0, kLargest, 10, 3, 1, ""}},
      {with(kRow, kCost, "0"), {2, 0, 0, 10, 3, 1, ""}},
      {with(with(kRow, kMoves, "9223372036854775807"), kAccepted, "9223372036854775807"),
       {2, 0, 42, kLargest, kLargest, 1, ""}},
      {with(kRow, kAccepted, "10"), {2, 0, 42, 10, 10, 1, ""}},
      {with(with(kRow, kMoves, "0"), kAccepted, "0"), {2, 0, 42, 0, 0, 1, ""}},
      {with(kRow, kSeconds, "0.000"), {2, 0, 42, 10, 3, 0, ""}},
      {with(kRow, kSeconds, "12.345"), {2, 0, 42, 10, 3, 12345, ""}},
      {with(kRow, kSeconds, "-0.004"), {2, 0, 42, 10, 3, -4, ""}},
      {with(kRow, kSeconds, "-1.500"), {2, 0, 42, 10, 3, -1500, ""}},
      {with(kRow, kSeconds, "9223372036854774.807"), {2, 0, 42, 10, 3, 9223372036854774807, ""}},
      // A run without a placement: any status, and the message says why.
      {with(with(kRow, kCost, ""), kMessage, "Unable to locate cell 5"),
       {2, 0, std::nullopt, 10, 3, 1, "Unable to locate cell 5"}},
      {with(with(with(kRow, kCost, ""), kMessage, "why"), kStatus, "255"),
       {2, 255, std::nullopt, 10, 3, 1, "why"}},
      {with(with(with(kRow, kCost, ""), kMessage, "why"), kStatus, "1"),
       {2, 1, std::nullopt, 10, 3, 1, "why"}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto table = readLines({c.row}, error);
    ASSERT_TRUE(table) << lineOf(c.row) << ": " << error;
    ASSERT_EQ(table->rows.size(), 1u);
    EXPECT_EQ(table->rows[0], c.read) << lineOf(c.row);
  }
}

TEST(SweepTableFields, EachFieldOfARowPastItsLimits) {
  // Three errors for three checks: a field that is no number of its kind, a cost that is neither
  // empty nor a whole number, and fields that are sound alone but contradict one another.
  const std::string number =
      "t.csv line 2: the seed, status, moves, accepted moves or seconds are no such number";
  const std::string cost = "t.csv line 2: the cost is no whole number";
  const std::string together =
      "t.csv line 2: the status, cost, moves and message of the row do not go together";
  struct Case {
    Fields row;
    std::string error;
  };
  // Seconds need a digit before the point and exactly three after it. 9223372036854775.000 is
  // refused although 9223372036854775000 milliseconds would fit 64 bits; with .999 the same whole
  // part would not, since the largest value ends in 5807. An empty cost is read as no placement,
  // so it fails on the missing message and not as a number.
  const Case cases[] = {
      {with(kRow, kSeed, "4294967296"), number},
      {with(kRow, kSeed, "-1"), number},
      {with(kRow, kSeed, "+2"), number},
      {with(kRow, kSeed, ""), number},
      {with(kRow, kSeed, "2.0"), number},
      {with(kRow, kStatus, "256"), number},
      {with(kRow, kStatus, "-1"), number},
      {with(kRow, kStatus, ""), number},
      {with(kRow, kMoves, "9223372036854775808"), number},
      {with(kRow, kMoves, "-1"), number},
      {with(kRow, kAccepted, "-1"), number},
      {with(kRow, kAccepted, "1e1"), number},
      {with(kRow, kSeconds, "1.2"), number},
      {with(kRow, kSeconds, "1.2345"), number},
      {with(kRow, kSeconds, "1"), number},
      {with(kRow, kSeconds, ".123"), number},
      {with(kRow, kSeconds, "+1.000"), number},
      {with(kRow, kSeconds, "1.-23"), number},
      {with(kRow, kSeconds, "--1.000"), number},
      {with(kRow, kSeconds, "9223372036854775.000"), number},
      {with(kRow, kSeconds, ""), number},
      {with(kRow, kCost, "9223372036854775808"), cost},
      {with(kRow, kCost, "-9223372036854775809"), cost},
      {with(kRow, kCost, "1.0"), cost},
      {with(kRow, kCost, "+1"), cost},
      {with(kRow, kCost, "x"), cost},
      {with(kRow, kAccepted, "11"), together},
      {with(with(kRow, kMoves, "0"), kAccepted, "1"), together},
      {with(kRow, kCost, ""), together},        // no placement, no reason
      {with(kRow, kMessage, "why"), together},  // a placement and a reason
      {with(kRow, kStatus, "255"), together},   // a placement that failed
      {with(kRow, kStatus, "1"), together},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readLines({c.row}, error)) << lineOf(c.row);
    EXPECT_EQ(error, c.error) << lineOf(c.row);
  }
}

TEST(SweepTableFields, EachFieldOfTheSetting) {
  const std::string setting =
      "t.csv line 2: the netlist, its digest, T0, M, Beta, the seeds or the shard are not as a "
      "sweep writes them";
  struct Case {
    Fields row;
    bool reads;
  };
  // A digest is sixteen lowercase hexadecimal digits: fifteen, seventeen, an F and a g are
  // refused. T0 may be negative, as -3 is read like any other number; M must fit a signed 32-bit
  // integer. In a shard K/N, K runs from 1 to N, and N may not pass the number of seeds, so 1/4 of
  // three seeds is refused.
  const Case cases[] = {
      {with(kRow, kNetlist, ""), false},
      {with(kRow, kNetlist, "a b.net"), true},
      {with(kRow, kDigest, "0123456789abcde"), false},
      {with(kRow, kDigest, "0123456789abcdef0"), false},
      {with(kRow, kDigest, "0123456789abcdeF"), false},
      {with(kRow, kDigest, "0123456789abcdeg"), false},
      {with(kRow, kDigest, "ffffffffffffffff"), true},
      {with(kRow, kT0, "1e5"), true},
      {with(kRow, kT0, "0.5"), true},
      {with(kRow, kT0, "-3"), true},
      {with(kRow, kT0, ""), false},
      {with(kRow, kT0, "1x"), false},
      {with(kRow, kT0, " 100"), false},
      {with(kRow, kM, "2147483647"), true},
      {with(kRow, kM, "-2147483648"), true},
      {with(kRow, kM, "2147483648"), false},
      {with(kRow, kM, "-2147483649"), false},
      {with(kRow, kM, "5.0"), false},
      {with(kRow, kM, ""), false},
      {with(kRow, kBeta, "1.05"), true},
      {with(kRow, kBeta, "1,05"), false},
      {with(kRow, kBeta, ""), false},
      {with(kRow, kSeeds, "2"), true},
      {with(kRow, kSeeds, "0-4294967295"), true},
      {with(kRow, kSeeds, "3-1"), false},
      {with(kRow, kSeeds, "4294967296"), false},
      {with(kRow, kSeeds, ""), false},
      // A shard of three seeds: at most three slices.
      {with(kRow, kShard, "3/3"), true},
      {with(kRow, kShard, "1/4"), false},
      {with(kRow, kShard, "0/1"), false},
      {with(kRow, kShard, "2/1"), false},
      {with(kRow, kShard, "1"), false},
      {with(kRow, kShard, ""), false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto table = readLines({c.row}, error);
    EXPECT_EQ(table.has_value(), c.reads) << lineOf(c.row) << ": " << error;
    if (!c.reads) {
      EXPECT_EQ(error, setting) << lineOf(c.row);
    }
  }
  std::string error;
  // The loop shows that a setting is accepted; this read shows what it becomes: 1e5 is the number
  // 100000, M keeps its sign, and seeds 1-3 are one range from 1 to 3.
  const auto table =
      readLines({with(with(with(kRow, kT0, "1e5"), kM, "-7"), kBeta, "0.25")}, error);
  ASSERT_TRUE(table) << error;
  EXPECT_EQ(table->setting.netlist, "n.net");
  EXPECT_EQ(table->setting.digest, "0123456789abcdef");
  EXPECT_EQ(table->setting.parameters.T0, 1e5);
  EXPECT_EQ(table->setting.parameters.M, -7);
  EXPECT_EQ(table->setting.parameters.Beta, 0.25);
  EXPECT_EQ(table->setting.seeds, SeedList::ofRanges({{1, 3}}));
  EXPECT_EQ(table->setting.shard, (Shard{1, 1}));
}

// Every row of a table shares the first row's setting, field by field.
TEST(SweepTableFields, EveryRowHasTheSettingOfTheFirst) {
  const Fields second = with(kRow, kSeed, "3");
  for (const std::size_t field : {kNetlist, kDigest, kT0, kM, kBeta, kSeeds, kShard}) {
    // Each value is well formed by itself, so the refusal comes from the comparison with the first
    // row. 100.0, 1.10 and 1-2,3 mean the same as 100, 1.1 and 1-3 and are refused all the same:
    // within one table the spelling has to agree.
    const std::string value = field == kNetlist  ? "m.net"
                              : field == kDigest ? "0123456789abcdee"
                              : field == kT0     ? "100.0"
                              : field == kM      ? "6"
                              : field == kBeta   ? "1.10"
                              : field == kSeeds  ? "1-2,3"
                                                 : "1/2";
    std::string error;
    EXPECT_FALSE(
        readLines({kRow, second, with(kRow, kSeed, "1"), with(second, field, value)}, error))
        << field;
    EXPECT_EQ(error,
              "t.csv line 5: a row of another sweep: its netlist, arguments, seeds or shard are "
              "not those of line 2")
        << field;
  }
  std::string error;
  const auto table = readLines({kRow, with(kRow, kSeed, "3"), with(kRow, kSeed, "1")}, error);
  ASSERT_TRUE(table) << error;
  ASSERT_EQ(table->rows.size(), 3u);
  EXPECT_EQ(table->rows[0].seed, 1u);  // by seed
  EXPECT_EQ(table->rows[2].seed, 3u);
}

// ---- sweep-merge on tables that differ in one field --------------------

// A table of `seeds` (a list of single seeds and ranges), each seed's
// cost 100 + seed, with the given setting fields.
std::string tableOf(const std::vector<std::uint32_t>& seeds, const Fields& setting) {
  std::string text = std::string(kTableHeader) + "\n";
  for (const std::uint32_t seed : seeds) {
    Fields row = kRow;
    row[kSeed] = std::to_string(seed);
    // A cost that differs from seed to seed makes a row joined under the wrong seed visible.
    row[kCost] = std::to_string(100 + seed);
    // The setting starts at the netlist, so field f of the row is setting[f - kNetlist]: T0 is
    // field 9 of the row and setting[2]. It must hold seven fields, up to the shard.
    for (std::size_t f = kNetlist; f <= kShard; ++f) {
      row[f] = setting[f - kNetlist];
    }
    text.append(lineOf(row)).append("\n");
  }
  return text;
}

TEST(SweepTableFields, MergeComparesEachFieldOfTheSetting) {
  // Seeds 1-5 in two shards: floor(5 / 2) = 2 seeds in the first.
  const Fields first = {"n.net", "0123456789abcdef", "100", "5", "1.1", "1-5", "1/2"};
  const Fields second = {"n.net", "0123456789abcdef", "100", "5", "1.1", "1-5", "2/2"};
  const auto changed = [&](std::size_t field, const std::string& value) {
    Fields setting = second;
    setting[field - kNetlist] = value;
    return setting;
  };
  struct Case {
    const char* what;
    std::vector<std::uint32_t> seeds;  // of the second table
    Fields setting;                    // of the second table
    std::string error;                 // "" when the tables join
  };
  const std::string args = "are sweeps with different arguments (T0 M Beta 100 5 1.1 against ";
  // The shard 2/2 of seeds 1-6 is whole in itself, with 4, 5 and 6, as floor(6 / 2) = 3 seeds go
  // to the first. It belongs to another list, though, so the error is that the partner of the
  // first table is missing. Seeds 3 and 4 alone are 2 of the 3 runs of their shard, and seed 2 in
  // the second table is already in the first.
  const Case cases[] = {
      {"the second shard", {3, 4, 5}, second, ""},
      // The digest, not the name, tells netlists apart: a netlist moved.
      {"another name for the netlist", {3, 4, 5}, changed(kNetlist, "moved/n.net"), ""},
      {"another netlist",
       {3, 4, 5},
       changed(kDigest, "0123456789abcdee"),
       "are sweeps of different netlists (digest 0123456789abcdef against 0123456789abcdee)"},
      {"another T0", {3, 4, 5}, changed(kT0, "101"), args + "101 5 1.1)"},
      {"another M", {3, 4, 5}, changed(kM, "6"), args + "100 6 1.1)"},
      {"another Beta", {3, 4, 5}, changed(kBeta, "1.2"), args + "100 5 1.2)"},
      // T0 written another way is the same number.
      {"T0 written another way", {3, 4, 5}, changed(kT0, "1e2"), ""},
      {"the shard of another list",
       {4, 5, 6},
       changed(kSeeds, "1-6"),
       "shard 2/2 of seeds 1-5 is missing"},
      {"a shard of three slices",
       {4, 5},
       changed(kShard, "3/3"),
       "shard 2/2 of seeds 1-5 is missing"},
      {"the first shard again", {1, 2}, changed(kShard, "1/2"), "seed 1 stands in"},
      {"a shard without its last seed",
       {3, 4},
       second,
       "does not hold every run of its shard 2/2 of seeds 1-5 (2 of 3 runs): a sweep that was "
       "stopped?"},
      {"a shard with a seed of another", {2, 3, 4, 5}, second, "seed 2 stands in"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a joined.csv of an earlier one cannot be taken for the
    // result.
    Folder folder;
    folder.write("a.csv", tableOf({1, 2}, first));
    folder.write("b.csv", tableOf(c.seeds, c.setting));
    const Result r = kit({"sweep-merge", folder.file("a.csv"), folder.file("b.csv"), "--table",
                          folder.file("joined.csv")});
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
      // The joined table is compared whole: rows by seed, shard 1/1, and the setting spelt as in
      // the first table. So the moved name and the 1e2 of the second do not appear in it.
      EXPECT_EQ(
          contentOf(folder.file("joined.csv")),
          tableOf({1, 2, 3, 4, 5}, {"n.net", "0123456789abcdef", "100", "5", "1.1", "1-5", "1/1"}))
          << c.what;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.what << "\n" << r.err;
    // A refused merge must leave no joined table behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(folder.file("joined.csv"))) << c.what;
  }
}

}  // namespace
}  // namespace orvalen::kit
