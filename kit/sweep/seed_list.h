#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen::kit {

inline constexpr std::uint64_t kSeedCount = std::uint64_t{1} << 32;

struct SeedRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;  // inclusive

  std::uint64_t size() const { return std::uint64_t{last} - first + 1; }
  friend bool operator==(const SeedRange&, const SeedRange&) = default;
};

// A set of seeds kept as ascending ranges, none touching the next: so two
// lists of the same seeds are equal, and a list of all 2^32 seeds takes one
// range, not 16 GiB.
class SeedList {
 public:
  SeedList() = default;
  // Ranges that share no seed, in any order; touching ones are joined.
  static SeedList ofRanges(std::vector<SeedRange> ranges);

  const std::vector<SeedRange>& ranges() const { return ranges_; }
  std::uint64_t size() const;
  bool empty() const { return ranges_.empty(); }
  // The seeds at positions [begin, end) of the ascending order.
  SeedList slice(std::uint64_t begin, std::uint64_t end) const;
  std::vector<std::uint32_t> seeds() const;
  // "1-64", "5,9,200-210": what parseSeedList reads back as this list.
  std::string text() const;

  friend bool operator==(const SeedList&, const SeedList&) = default;

 private:
  std::vector<SeedRange> ranges_;
};

// A list as people write one: seeds (whole numbers from 0 to 4294967295) and
// ranges FIRST-LAST with FIRST <= LAST, separated by commas, no seed twice.
// Nothing, with `error` saying what is wrong, for any other text.
std::optional<SeedList> parseSeedList(std::string_view text, std::string& error);

// The K-th of N equal slices of a seed list (K from 1).
struct Shard {
  std::uint64_t index = 1;
  std::uint64_t count = 1;

  std::string text() const;
  friend bool operator==(const Shard&, const Shard&) = default;
};

// "K/N" with 1 <= K <= N; nothing, with `error`, for any other text.
std::optional<Shard> parseShard(std::string_view text, std::string& error);

// Slice K of N takes the seeds at positions floor((K-1) L / N) up to
// floor(K L / N) of the ascending list of L seeds: the slices differ in size by
// at most one and together take every seed once.
SeedList shardOf(const SeedList& seeds, const Shard& shard);
// The seeds slice K of N takes of a list of `length` seeds.
std::uint64_t shardSize(std::uint64_t length, const Shard& shard);

}  // namespace orvalen::kit
