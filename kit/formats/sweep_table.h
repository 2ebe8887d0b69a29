#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/text_input.h"
#include "kit/sweep/seed_list.h"
#include "model/netlist.h"

// The table of a sweep: a CSV row per run, with the setting of the sweep that
// ran it, as sweep writes it and sweep-merge reads and joins it.
namespace orvalen::kit {

// A seed list too long to stand on every row of a table stands there as its
// length and a digest of its text.
struct SeedsDigest {
  std::uint64_t count = 0;
  std::string digest;

  friend bool operator==(const SeedsDigest&, const SeedsDigest&) = default;
};

// What every row of one sweep's table shares: the netlist as the command
// named it and a digest of what was read from it, the arguments, the seed
// list and the slice of it this sweep ran.
struct SweepSetting {
  std::string netlist;
  std::string digest;
  ScheduleParameters parameters;
  SeedList seeds;  // empty when the table gave only `seedsDigest`
  Shard shard;
  // Read from a table that gives the list by its length and digest.
  std::optional<SeedsDigest> seedsDigest;
};

// Lists of up to this many characters stand on every row as they are.
inline constexpr std::size_t kListedSeedsLimit = 100;

// The seeds column: the list ("1-64"), or for a longer one its length and
// the FNV-1a digest of its text ("12000 seeds (digest 0123456789abcdef)").
std::string seedsColumn(const SweepSetting& setting);
SeedsDigest digestOfSeeds(const SeedList& seeds);
// The seeds of the whole list, listed or not.
std::uint64_t seedCount(const SweepSetting& setting);

// One seed's run, as `orvalen-kit run --seed S` with the same arguments ends.
struct SweepRow {
  std::uint32_t seed = 0;
  int status = 0;                    // its exit status: 0, or 255 for a run that failed
  std::optional<std::int64_t> cost;  // with a placement
  std::int64_t moves = 0;
  std::int64_t accepted = 0;  // in the stages that ended
  std::int64_t milliseconds = 0;
  std::string message;  // why there is no placement, as orvalen writes it

  friend bool operator==(const SweepRow&, const SweepRow&) = default;
};

struct SweepTable {
  SweepSetting setting;
  std::vector<SweepRow> rows;  // ascending by seed
};

inline constexpr std::string_view kTableHeader =
    "seed,status,cost,moves,accepted,seconds,message,netlist,netlist_digest,T0,M,Beta,seeds,"
    "shard";

// The table as CSV: the header line, then a line per row, each with the
// setting in its last seven columns.
std::string formatTable(const SweepTable& table);
// The same text in pieces of a few rows, each given to `write` until it
// answers false.
void writeTable(const SweepSetting& setting, std::span<const SweepRow> rows,
                const std::function<bool(std::string_view)>& write);
// A table as formatTable writes it; nothing, with `error` naming the file
// and the line, for any other text, or rows of more than one setting.
std::optional<SweepTable> readTable(TextInput& input, std::string& error);

// Changes whenever what a run of the netlist can give changes: its width,
// weights and cells, not its file's spelling.
std::string netlistDigest(const Netlist& netlist);

// T0, M and Beta read back as the table writes them (exactNumber): exactly.
std::optional<double> parseTableNumber(std::string_view text);

}  // namespace orvalen::kit
