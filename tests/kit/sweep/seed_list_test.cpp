// Seed lists against lists written out by hand, shards against the whole
// list.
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

// ---- Seed lists and shards ----

TEST(KitSeedList, ReadsListsAsPeopleWriteThem) {
  struct Case {
    const char* text;
    std::vector<std::uint32_t> seeds;
    const char* canonical;
  };
  // The canonical text sorts the items and joins neighbours into one range: 3-3,4,5-6 becomes 3-6,
  // and 10-12,1-2 becomes 1-2,10-12. Seeds that do not touch stay apart, as 5 and 9 do. Leading
  // zeros are dropped and leave the number decimal, so 08 is 8. The largest seed, 4294967295,
  // closes a range without wrapping round to 0.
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
    ASSERT_TRUE(list) << c.text << ": " << error;
    EXPECT_EQ(list->seeds(), c.seeds) << c.text;
    EXPECT_EQ(list->size(), c.seeds.size()) << c.text;
    EXPECT_EQ(list->text(), c.canonical) << c.text;
  }
}

TEST(KitSeedList, RefusesWhatIsNoListWithClearMessages) {
  // Each message is a part of the full one. Where ranges overlap, the seed named is the lowest
  // that occurs twice: 2-9,1-3 names 2, although 3 is repeated too. Signs and blanks are refused
  // instead of skipped.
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
  // For 1-10 in 3 slices the starts are 0, 3 and 6, which gives 3, 3 and 4 seeds. The starts are
  // positions in the list, not seed values: 5,9,200-210 has 13 seeds, its 4 slices start at 0, 3,
  // 6 and 9, and the first one therefore holds 5, 9 and 200.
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
  // The last slice ends at position 2^32 x 2^32 / 2^32. The product 2^64 is one more than an
  // unsigned 64-bit number holds, so a plain multiplication would give 0. Slice 2^31 starts at
  // position 2^31 - 1, which is the seed 2147483647.
  for (const auto& [k, seed] : slicesOfAll) {
    EXPECT_EQ(shardOf(SeedList::ofRanges({{0, 4294967295u}}), Shard{k, 4294967296u}).text(), seed)
        << k;
  }
  // Any N: the slices in order give back the list, and differ by one at most.
  for (const char* text : {"1-10", "5,9,200-210", "1-1000", "3,1000-1002,70-75", "0-0"}) {
    std::string error;
    const auto list = parseSeedList(text, error);
    // N stops at the size of the list, so no slice is asked to be empty; 0-0 is tried with one
    // slice only. Beyond that, 12 bounds the work for the long lists.
    for (std::uint64_t n = 1; n <= std::min<std::uint64_t>(list->size(), 12); ++n) {
      std::vector<std::uint32_t> joined;
      // The extremes start at the wrong ends, so the first slice sets both. As N is at least 1,
      // largest is never below smallest at the check and the unsigned difference cannot wrap.
      std::uint64_t smallest = list->size(), largest = 0;
      for (std::uint64_t k = 1; k <= n; ++k) {
        const std::vector<std::uint32_t> piece = shardOf(*list, Shard{k, n}).seeds();
        joined.insert(joined.end(), piece.begin(), piece.end());
        smallest = std::min<std::uint64_t>(smallest, piece.size());
        largest = std::max<std::uint64_t>(largest, piece.size());
      }
      // Comparing the joined slices in order shows at once that no seed is lost, doubled or moved
      // to another place.
      EXPECT_EQ(joined, list->seeds()) << text << " in " << n;
      EXPECT_LE(largest - smallest, 1u) << text << " in " << n;
    }
  }
}

TEST(KitSeedList, ShardsAreKOfN) {
  // K runs from 1 to N, and N from 1 to 2^32, the count of all seeds. Hence 4294967296/4294967296
  // is accepted and 1/4294967297 is not.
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

}  // namespace
}  // namespace orvalen::kit
