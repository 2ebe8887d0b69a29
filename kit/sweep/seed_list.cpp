/*
 * Turns seed lists and shard specifications from text into checked values, and cuts a list into
 * shards. Parsing goes from item to number, and the first failure fills `error` and ends it.
 * Ranges that pass go through `ofRanges`, which brings them into the sorted, joined form that
 * slicing and writing out depend on. Positions and sizes are computed in 64 bits, since a list may
 * hold all 2^32 seeds, one more than 32 bits can express.
 */
#include "kit/sweep/seed_list.h"

#include <algorithm>

namespace orvalen::kit {
namespace {

constexpr std::uint64_t kLargestSeed = 4294967295u;

std::string quoted(std::string_view text) {
  std::string result = "'";
  result += text;
  result += '\'';
  return result;
}

enum class NumberText { kNumber, kNotANumber, kTooLarge };

// Decimal digits alone; the value saturates past `largest`, so no digit
// string can overflow.
NumberText readNumber(std::string_view text, std::uint64_t largest, std::uint64_t& value) {
  // The digit check also turns away signs and spaces, so the loop below needs no check of its own.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return NumberText::kNotANumber;
  }
  value = 0;
  for (const char digit : text) {
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Tested after each digit, so `value` is at most `largest` before the next multiplication. The
    // callers here pass at most 2^32, and ten times that fits easily in 64 bits.
    if (value > largest) {
      return NumberText::kTooLarge;
    }
  }
  return NumberText::kNumber;
}

// `text` is the number to read and `item` the whole list entry around it, so that a bad bound such
// as the one in "7-x" is reported as '7-x'.
std::optional<std::uint32_t> readSeed(std::string_view text, std::string_view item,
                                      std::string& error) {
  std::uint64_t value = 0;
  switch (readNumber(text, kLargestSeed, value)) {
    case NumberText::kNumber:
      return static_cast<std::uint32_t>(value);
    case NumberText::kTooLarge:
      error = std::string(text) + " is beyond the largest seed, 4294967295";
      return std::nullopt;
    case NumberText::kNotANumber:
      break;
  }
  error = quoted(item) +
          " is not a seed or a range of seeds: seeds are whole numbers from 0 to 4294967295, "
          "ranges are written FIRST-LAST";
  return std::nullopt;
}

std::optional<SeedRange> readItem(std::string_view item, std::string& error) {
  // The first dash splits the item. "-5" then has an empty first bound and "1-2-3" has "2-3" as
  // its last, and `readSeed` refuses both.
  const std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    const auto seed = readSeed(item, item, error);
    if (!seed) {
      return std::nullopt;
    }
    return SeedRange{*seed, *seed};
  }
  const auto first = readSeed(item.substr(0, dash), item, error);
  if (!first) {
    return std::nullopt;
  }
  const auto last = readSeed(item.substr(dash + 1), item, error);
  if (!last) {
    return std::nullopt;
  }
  if (*last < *first) {
    error = "the range " + std::string(item) + " runs backwards: write " + std::to_string(*last) +
            "-" + std::to_string(*first);
    return std::nullopt;
  }
  return SeedRange{*first, *last};
}

bool byFirst(const SeedRange& a, const SeedRange& b) {
  return a.first < b.first;
}

}  // namespace

SeedList SeedList::ofRanges(std::vector<SeedRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), byFirst);
  SeedList list;
  for (const SeedRange& range : ranges) {
    // With the ranges sorted by first seed, only the last one kept can meet the next: 1-3 and 4-6
    // become 1-6. The sum is 64 bits wide because a last seed of 4294967295 plus one would wrap to
    // 0.
    if (!list.ranges_.empty() &&
        std::uint64_t{range.first} <= std::uint64_t{list.ranges_.back().last} + 1) {
      list.ranges_.back().last = std::max(list.ranges_.back().last, range.last);
    } else {
      list.ranges_.push_back(range);
    }
  }
  return list;
}

std::uint64_t SeedList::size() const {
  std::uint64_t total = 0;
  for (const SeedRange& range : ranges_) {
    total += range.size();
  }
  return total;
}

// Intersects the wanted positions with those each range covers. For 5-7,10-12 and positions [2,
// 5), the first range covers positions 0 to 2 and gives 7, the second covers 3 to 5 and gives
// 10-11.
SeedList SeedList::slice(std::uint64_t begin, std::uint64_t end) const {
  SeedList sliced;
  std::uint64_t position = 0;  // of the first seed of `range`
  for (const SeedRange& range : ranges_) {
    const std::uint64_t from = std::max(begin, position);
    const std::uint64_t to = std::min(end, position + range.size());
    if (from < to) {
      sliced.ranges_.push_back(
          SeedRange{static_cast<std::uint32_t>(range.first + (from - position)),
                    static_cast<std::uint32_t>(range.first + (to - 1 - position))});
    }
    position += range.size();
  }
  return sliced;
}

std::vector<std::uint32_t> SeedList::seeds() const {
  std::vector<std::uint32_t> all;
  all.reserve(static_cast<std::size_t>(size()));
  for (const SeedRange& range : ranges_) {
    // A 32-bit counter could never pass a last seed of 4294967295, and the loop would not end.
    for (std::uint64_t seed = range.first; seed <= range.last; ++seed) {
      all.push_back(static_cast<std::uint32_t>(seed));
    }
  }
  return all;
}

std::string SeedList::text() const {
  std::string text;
  for (const SeedRange& range : ranges_) {
    if (!text.empty()) {
      text += ',';
    }
    text += std::to_string(range.first);
    if (range.last != range.first) {
      text += '-';
      text += std::to_string(range.last);
    }
  }
  return text;
}

std::optional<SeedList> parseSeedList(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = "the seed list is empty";
    return std::nullopt;
  }
  std::vector<SeedRange> ranges;
  for (std::size_t start = 0;;) {
    // Without a further comma the item runs to the end of the text. After a trailing comma it is
    // empty, so "5," is refused below.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    if (item.empty()) {
      error = "the seed list " + quoted(text) + " has an empty item";
      return std::nullopt;
    }
    const auto range = readItem(item, error);
    if (!range) {
      return std::nullopt;
    }
    ranges.push_back(*range);
    if (comma == text.size()) {
      break;
    }
    start = comma + 1;
  }
  // A seed listed twice would run twice and stand in the table twice.
  std::vector<SeedRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(), byFirst);
  std::uint64_t reached = 0;  // one past the highest seed so far
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // Has to happen before `ofRanges`, which would merge the overlap silently. For "1-5,3"
    // `reached` is 6 when 3 comes up, so seed 3 is reported; "1-3,4" passes, as 4 is not below 4.
    if (i > 0 && sorted[i].first < reached) {
      error = "seed " + std::to_string(sorted[i].first) + " is listed twice";
      return std::nullopt;
    }
    reached = std::max(reached, std::uint64_t{sorted[i].last} + 1);
  }
  return SeedList::ofRanges(std::move(ranges));
}

std::string Shard::text() const {
  return std::to_string(index) + "/" + std::to_string(count);
}

std::optional<Shard> parseShard(std::string_view text, std::string& error) {
  const std::size_t slash = text.find('/');
  Shard shard;
  // The bounds are compared only once both numbers are read. They also rule out a count of 0, by
  // which `shardOf` would divide.
  if (slash != std::string_view::npos &&
      readNumber(text.substr(0, slash), kSeedCount, shard.index) == NumberText::kNumber &&
      readNumber(text.substr(slash + 1), kSeedCount, shard.count) == NumberText::kNumber &&
      shard.index >= 1 && shard.index <= shard.count) {
    return shard;
  }
  error =
      "--shard takes K/N, the K-th of N slices of the seed list, with 1 <= K <= N and N at "
      "most 4294967296: " +
      quoted(text);
  return std::nullopt;
}

SeedList shardOf(const SeedList& seeds, const Shard& shard) {
  const std::uint64_t length = seeds.size();
  // floor(k L / N) for k <= N without overflow: N and L are at most 2^32.
  const auto position = [&](std::uint64_t k) {
    // Splits k into whole multiples of N and a remainder below N, so the product stays under 2^64,
    // where k * L itself could reach it. Ten seeds in three slices give the positions 0, 3, 6 and
    // 10, hence sizes 3, 3 and 4.
    return (k / shard.count) * length + ((k % shard.count) * length) / shard.count;
  };
  // Each slice ends at the position where the next begins, so no seed is lost or shared between
  // them.
  return seeds.slice(position(shard.index - 1), position(shard.index));
}

std::uint64_t shardSize(std::uint64_t length, const Shard& shard) {
  // The slice of as many seeds from 0, by the same arithmetic.
  if (length == 0) {
    // Returns early because the subtraction below would wrap around for a length of 0.
    return 0;
  }
  const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, kSeedCount) - 1);
  return shardOf(SeedList::ofRanges({SeedRange{0, last}}), shard).size();
}

}  // namespace orvalen::kit
