// The table of a sweep on its own: the CSV it writes, worked out by hand, and
// what its reader gives back or refuses.
#include "kit/formats/sweep_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "design/text_input.h"

namespace orvalen::kit {
namespace {

// Tests that write hand-built sweep tables with formatTable, pass the text back through readTable,
// and feed the reader rows it has to refuse. settingOf supplies settings with a fixed digest,
// while fnv1a and scattered let the expected column of a long seed list be worked out apart from
// the code under test. readText names its input t.csv, which is why the expected errors begin so.
// A refusal comes back as an empty optional, with the reason in the caller's error string.
std::optional<SweepTable> readText(const std::string& text, std::string& error) {
  TextInput input("t.csv", text);
  return readTable(input, error);
}

SweepSetting settingOf(std::string netlist, ScheduleParameters parameters, SeedList seeds,
                       Shard shard) {
  return SweepSetting{std::move(netlist), "0123456789abcdef", parameters, std::move(seeds), shard,
                      std::nullopt};
}

TEST(KitSweepTable, WritesARowPerRunWithTheSettingAfterIt) {
  const SweepTable table{
      settingOf("a,b.net", {65536, 10, 1.05}, SeedList::ofRanges({{7, 7}, {1, 3}}), {2, 3}),
      {{2, 0, -5, 10, 3, 1200, ""},
       {3, 255, std::nullopt, 4, 0, -4, "Unable to \"read\"\nthe file"}}};
  // The times are held in thousandths: 1200 is written as 1.200 and -4 as -0.004, the sign kept
  // although the whole part is zero. A missing cost leaves its field empty, as in 3,255,,4. Quotes
  // inside a quoted field are doubled.
  EXPECT_EQ(formatTable(table),
            std::string(kTableHeader) +
                "\n"
                "2,0,-5,10,3,1.200,,\"a,b.net\",0123456789abcdef,65536,10,1.05,\"1-3,7\",2/3\n"
                "3,255,,4,0,-0.004,\"Unable to \"\"read\"\"\nthe file\",\"a,b.net\","
                "0123456789abcdef,65536,10,1.05,\"1-3,7\",2/3\n");
}

// Fields with commas, quotes and line ends, and numbers at their limits, read
// back as they were written.
TEST(KitSweepTable, ReadsBackWhatItWrote) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const double infinity = std::numeric_limits<double>::infinity();
  // The time (kLargest / 1000 - 1) * 1000 + 999 comes to 9223372036854774999, near the top of 64
  // bits with all three decimals in use. 5e-324 is the smallest positive double and 1.1 has no
  // exact binary form, so both show whether the written digits restore the same value.
  const SweepTable tables[] = {
      {settingOf("we,ird \"name\".net", {65536, 10, 1.05}, SeedList::ofRanges({{1, 1}, {3, 3}}),
                 {1, 1}),
       {{1, 0, std::nullopt, 0, 0, 1200, "Unable to read: we,ird \"name\".net"},
        {3, 255, std::nullopt, 0, 0, 0, "two\nlines, \"quoted\""}}},
      {settingOf("n.net", {infinity, -3, 0.5},
                 SeedList::ofRanges({{0, 0}, {4294967295, 4294967295}}), {2, 2}),
       {{0, 0, std::numeric_limits<std::int64_t>::min(), kLargest, kLargest, -999, ""},
        {4294967295, 0, kLargest, 1, 0, (kLargest / 1000 - 1) * 1000 + 999, ""}}},
      {settingOf("a\rb.net", {5e-324, std::numeric_limits<std::int32_t>::max(), 1.1},
                 SeedList::ofRanges({{1, 8}}), {3, 4}),
       {{5, 0, 0, 7, 7, 0, ""},
        {6, 255, std::nullopt, 0, 0, 1, "a lone \r in a message"},
        {7, 255, std::nullopt, 0, 0, 1, "Danger\nUnable to locate cell 500"}}},
  };
  for (const SweepTable& table : tables) {
    std::string error;
    const auto read = readText(formatTable(table), error);
    ASSERT_TRUE(read) << error;
    const SweepSetting& s = read->setting;
    EXPECT_EQ(s.netlist, table.setting.netlist);
    EXPECT_EQ(s.digest, table.setting.digest);
    EXPECT_EQ(s.parameters.T0, table.setting.parameters.T0);
    EXPECT_EQ(s.parameters.M, table.setting.parameters.M);
    EXPECT_EQ(s.parameters.Beta, table.setting.parameters.Beta);
    EXPECT_EQ(s.seeds, table.setting.seeds);
    EXPECT_EQ(s.shard, table.setting.shard);
    EXPECT_EQ(read->rows, table.rows) << table.setting.netlist;
  }
}

// FNV-1a of 64 bits over the bytes of a text, as its definition gives it.
std::string fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed, which
    // would flip the upper 56 bits of the hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits and the terminating zero; the format pads a small hash with leading zeros
  // to its full width.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return digits;
}

// Every other seed from 0: a list whose text grows with it.
SeedList scattered(std::uint32_t count) {
  std::vector<SeedRange> ranges;
  for (std::uint32_t k = 0; k < count; ++k) {
    // The gap between neighbours keeps them from joining into one range: a count of 3 gives 0,2,4
    // and not 0-4. 2 * k stays within 32 bits for counts up to 2^31.
    ranges.push_back({2 * k, 2 * k});
  }
  return SeedList::ofRanges(std::move(ranges));
}

// A list that would make every row as long as itself stands there as its
// length and digest; a short one as it is, which older readers read.
TEST(KitSweepTable, ALongSeedListStandsAsItsLengthAndDigest) {
  // "0,2,...,64" is 93 characters, "0,2,...,66" 96, "0,2,...,70" 102.
  for (const std::uint32_t count : {33u, 34u, 36u, 3000u}) {
    const SeedList seeds = scattered(count);
    const std::string text = seeds.text();
    // A text of exactly 100 characters still stands as it is. 35 seeds would give 99, so 36 is the
    // first count from scattered whose list is replaced.
    const std::string column =
        text.size() <= 100 ? text : std::to_string(count) + " seeds (digest " + fnv1a(text) + ")";
    EXPECT_EQ(seedsColumn(settingOf("n.net", {100, 5, 1.1}, seeds, {1, 2})), column) << count;
    const SweepTable table{settingOf("n.net", {100, 5, 1.1}, seeds, {2, 2}),
                           {{2, 0, 7, 10, 3, 5, ""}, {4, 0, 8, 10, 3, 5, ""}}};
    const std::string setting =
        ",n.net,0123456789abcdef,100,5,1.1," +
        (column.find(',') != std::string::npos ? "\"" + column + "\"" : column) + ",2/2\n";
    EXPECT_EQ(formatTable(table), std::string(kTableHeader) + "\n2,0,7,10,3,0.005," + setting +
                                      "4,0,8,10,3,0.005," + setting)
        << count;
    std::string error;
    const auto read = readText(formatTable(table), error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->rows, table.rows);
    if (text.size() <= 100) {
      EXPECT_EQ(read->setting.seeds, seeds);
      EXPECT_EQ(read->setting.seedsDigest, std::nullopt);
    } else {
      // The seeds cannot be recovered from a digest, so the list stays empty and seedsDigest
      // carries the count and hash. Code that uses seeds has to look at seedsDigest first.
      EXPECT_EQ(read->setting.seeds, SeedList{});
      EXPECT_EQ(read->setting.seedsDigest, (SeedsDigest{count, fnv1a(text)}));
      EXPECT_EQ(seedsColumn(read->setting), column);  // joined again as it was read
    }
  }
  // Written once per row, the column keeps a table linear in its runs.
  const SweepSetting many = settingOf("n.net", {100, 5, 1.1}, scattered(3000), {1, 1});
  std::vector<SweepRow> rows;
  for (std::uint32_t k = 0; k < 3000; ++k) {
    rows.push_back({2 * k, 0, 7, 10, 3, 5, ""});
  }
  std::size_t size = 0;
  writeTable(many, rows, [&size](std::string_view piece) {
    size += piece.size();
    return true;
  });
  // The longest row here, for seed 5998, takes 95 bytes with its line end, so 100 a row leaves
  // room for the header. The list written out would be 14,444 characters in each row.
  EXPECT_LT(size, 3000u * 100u);
  // Not every count or digest is one a sweep writes.
  const std::string header = std::string(kTableHeader) + "\n";
  // The count may not be 0, start with a zero, or exceed the 4294967296 seeds that 32 bits can
  // number; the digest needs sixteen lower-case hex digits and both brackets.
  for (const std::string bad :
       {"0 seeds (digest 0123456789abcdef)", "012 seeds (digest 0123456789abcdef)",
        "4294967297 seeds (digest 0123456789abcdef)", "12 seeds (digest 0123456789abcde)",
        "12 seeds (digest 0123456789abcdeF)", "12 seeds (digest 0123456789abcdef",
        "12 seeds digest 0123456789abcdef"}) {
    std::string error;
    EXPECT_FALSE(readText(
        header + "1,0,42,10,3,0.001,,n.net,0123456789abcdef,100,5,1.1," + bad + ",1/1\n", error))
        << bad;
    EXPECT_EQ(error,
              "t.csv line 2: the netlist, its digest, T0, M, Beta, the seeds or the shard are not "
              "as a sweep writes them")
        << bad;
  }
}

TEST(KitSweepTable, RefusesTextNoSweepWrites) {
  const std::string header = std::string(kTableHeader) + "\n";
  const std::string setting = ",n.net,0123456789abcdef,100,5,1.1,1-3,1/1\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "t.csv: empty, not a table of orvalen-kit sweep"},
      {header + "1,0,,0,0,0.000,\"never closed" + setting,
       "t.csv line 2: a quoted field is never closed"},
      {header + "1,0,,0,0,0.000,a\"b" + setting,
       "t.csv line 2: a quote where a CSV field cannot have one"},
      {header + "1,0,,0,0,0.000,\"a\"b" + setting,
       "t.csv line 2: a quote where a CSV field cannot have one"},
      {header + "1,0,42,10,3,1.5," + setting,
       "t.csv line 2: the seed, status, moves, accepted moves or seconds are no such number"},
      {header + "4294967296,0,42,10,3,0.001," + setting,
       "t.csv line 2: the seed, status, moves, accepted moves or seconds are no such number"},
      {header + "1,0,4.2,10,3,0.001," + setting, "t.csv line 2: the cost is no whole number"},
      {header + "1,0,42,10,11,0.001," + setting,
       "t.csv line 2: the status, cost, moves and message of the row do not go together"},
      {header + "1,255,,10,3,0.001," + setting,
       "t.csv line 2: the status, cost, moves and message of the row do not go together"},
      {header + "1,0,42,10,3,0.001,,n.net,0123456789ABCDEF,100,5,1.1,1-3,1/1\n",
       "t.csv line 2: the netlist, its digest, T0, M, Beta, the seeds or the shard are not as a "
       "sweep writes them"},
      {header + "1,0,42,10,3,0.001,,n.net,0123456789abcdef,100,5,1.1,1-3,4/4\n",
       "t.csv line 2: the netlist, its digest, T0, M, Beta, the seeds or the shard are not as a "
       "sweep writes them"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readText(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace orvalen::kit
