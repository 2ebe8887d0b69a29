#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <sstream>

#include "kit/commands.h"
#include "kit/io/output_files.h"
#include "kit/sweep/sweep.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {

// ---- Reading a table ----

namespace {

constexpr std::size_t kFieldCount = 14;
constexpr std::size_t kFirstSettingField = 7;
// A row holds the seed list, which can be long.
constexpr std::size_t kTableLineLimit = std::size_t{16} << 20;

enum class Record { kRead, kEnd, kFault };

// The fields of the next CSV record (RFC 4180); a quoted field may go on
// over line ends.
Record nextRecord(TextInput& input, std::vector<std::string>& fields, std::string& error) {
  std::string line;
  if (!input.next(line)) {
    error = input.error();
    return input.failed() ? Record::kFault : Record::kEnd;
  }
  fields.clear();
  std::string field;
  bool inQuotes = false;
  bool closed = false;  // the field's closing quote came
  for (std::size_t i = 0;;) {
    if (i == line.size()) {
      if (!inQuotes) {
        fields.push_back(std::move(field));
        return Record::kRead;
      }
      if (!input.next(line)) {
        error = input.failed() ? input.error() : input.atLine("a quoted field is never closed");
        return Record::kFault;
      }
      field += '\n';
      i = 0;
      continue;
    }
    const char c = line[i++];
    if (inQuotes) {
      if (c != '"') {
        field += c;
      } else if (i < line.size() && line[i] == '"') {
        field += '"';
        ++i;
      } else {
        inQuotes = false;
        closed = true;
      }
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      closed = false;
    } else if (c == '"' && field.empty() && !closed) {
      inQuotes = true;
    } else if (c == '"' || closed) {
      error = input.atLine("a quote where a CSV field cannot have one");
      return Record::kFault;
    } else {
      field += c;
    }
  }
}

std::string joined(const std::vector<std::string>& fields, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    text += (i > from ? "," : "") + fields[i];
  }
  return text;
}

// "S.mmm", with a minus sign for a clock that went back.
std::optional<std::int64_t> parseSeconds(std::string_view text) {
  const bool negative = text.starts_with('-');
  const std::string_view magnitude = negative ? text.substr(1) : text;
  const std::size_t point = magnitude.find('.');
  if (point == std::string_view::npos || magnitude.size() - point != 4) {
    return std::nullopt;
  }
  const auto whole = parseWholeNumber(magnitude.substr(0, point), 0,
                                      std::numeric_limits<std::int64_t>::max() / 1000 - 1);
  const auto thousandths = parseWholeNumber(magnitude.substr(point + 1), 0, 999);
  if (!whole || !thousandths) {
    return std::nullopt;
  }
  const std::int64_t milliseconds = *whole * 1000 + *thousandths;
  return negative ? -milliseconds : milliseconds;
}

bool isDigest(std::string_view text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One row's fields; nothing, with the fault, when one does not hold.
std::optional<SweepRow> rowOf(const std::vector<std::string>& f, std::string& fault) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  SweepRow row;
  const auto seed = parseWholeNumber(f[0], 0, 4294967295);
  const auto status = parseWholeNumber(f[1], 0, 255);
  const auto moves = parseWholeNumber(f[3], 0, kLargest);
  const auto accepted = parseWholeNumber(f[4], 0, kLargest);
  const auto milliseconds = parseSeconds(f[5]);
  if (!seed || !status || !moves || !accepted || !milliseconds) {
    fault = "the seed, status, moves, accepted moves or seconds are no such number";
    return std::nullopt;
  }
  row.seed = static_cast<std::uint32_t>(*seed);
  row.status = static_cast<int>(*status);
  row.moves = *moves;
  row.accepted = *accepted;
  row.milliseconds = *milliseconds;
  row.message = f[6];
  if (!f[2].empty()) {
    row.cost = parseWholeNumber(f[2], std::numeric_limits<std::int64_t>::min(), kLargest);
    if (!row.cost) {
      fault = "the cost is no whole number";
      return std::nullopt;
    }
  }
  // A run either placed the netlist, with status 0 and no message, or did
  // not and says why.
  if (row.cost.has_value() != row.message.empty() || (row.cost && row.status != 0) ||
      row.accepted > row.moves) {
    fault = "the status, cost, moves and message of the row do not go together";
    return std::nullopt;
  }
  return row;
}

std::optional<SweepSetting> settingOf(const std::vector<std::string>& f, std::string& fault) {
  SweepSetting setting;
  setting.netlist = f[7];
  setting.digest = f[8];
  const auto t0 = parseTableNumber(f[9]);
  const auto m = parseWholeNumber(f[10], std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
  const auto beta = parseTableNumber(f[11]);
  std::string why;
  const auto seeds = parseSeedList(f[12], why);
  const auto shard = parseShard(f[13], why);
  if (setting.netlist.empty() || !isDigest(setting.digest) || !t0 || !m || !beta || !seeds ||
      !shard || shard->count > seeds->size()) {
    fault =
        "the netlist, its digest, T0, M, Beta, the seeds or the shard are not as a sweep "
        "writes them";
    return std::nullopt;
  }
  setting.parameters = ScheduleParameters{*t0, static_cast<std::int32_t>(*m), *beta};
  setting.seeds = *seeds;
  setting.shard = *shard;
  return setting;
}

}  // namespace

std::optional<SweepTable> readTable(TextInput& input, std::string& error) {
  input.setLineLimit(kTableLineLimit);
  std::vector<std::string> fields;
  switch (nextRecord(input, fields, error)) {
    case Record::kFault:
      return std::nullopt;
    case Record::kEnd:
      error = input.name() + ": empty, not a table of orvalen-kit sweep";
      return std::nullopt;
    case Record::kRead:
      break;
  }
  if (joined(fields, 0, fields.size()) != kTableHeader) {
    error = input.atLine("not the header of a table of orvalen-kit sweep");
    return std::nullopt;
  }
  SweepTable table;
  std::string setting;  // the setting's fields as the first row has them
  std::int64_t settingLine = 0;
  for (;;) {
    const Record record = nextRecord(input, fields, error);
    if (record == Record::kFault) {
      return std::nullopt;
    }
    if (record == Record::kEnd) {
      break;
    }
    if (fields.size() != kFieldCount) {
      error = input.atLine("a row has " + std::to_string(fields.size()) + " fields, not " +
                           std::to_string(kFieldCount));
      return std::nullopt;
    }
    std::string fault;
    const auto row = rowOf(fields, fault);
    if (!row) {
      error = input.atLine(fault);
      return std::nullopt;
    }
    const std::string rowSetting = joined(fields, kFirstSettingField, kFieldCount);
    if (table.rows.empty()) {
      const auto parsed = settingOf(fields, fault);
      if (!parsed) {
        error = input.atLine(fault);
        return std::nullopt;
      }
      table.setting = *parsed;
      setting = rowSetting;
      settingLine = input.lineNumber();
    } else if (rowSetting != setting) {
      error = input.atLine(
          "a row of another sweep: its netlist, arguments, seeds or shard are "
          "not those of line " +
          std::to_string(settingLine));
      return std::nullopt;
    }
    table.rows.push_back(*row);
  }
  if (table.rows.empty()) {
    error = input.name() +
            ": a table without rows (a sweep stopped before any run finished writes one)";
    return std::nullopt;
  }
  std::sort(table.rows.begin(), table.rows.end(),
            [](const SweepRow& a, const SweepRow& b) { return a.seed < b.seed; });
  for (std::size_t i = 1; i < table.rows.size(); ++i) {
    if (table.rows[i].seed == table.rows[i - 1].seed) {
      error = input.name() + ": seed " + std::to_string(table.rows[i].seed) + " stands twice";
      return std::nullopt;
    }
  }
  return table;
}

// ---- orvalen-kit sweep-merge ----

namespace {

int sweepMerge(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"table", '\0', "F", "write the joined table to F"},
    {"best", '\0', "F",
     "run the best seed again and write its report to F: byte for\n"
     "byte what orvalen prints under that seed"},
    {"netlist", '\0', "F",
     "the netlist for --best, when it is no longer where the\n"
     "tables name it"},
    kHelpOption,
};

}  // namespace

extern constinit const Command sweepMergeCommand{
    .name = "sweep-merge",
    .summary = "join the tables of sweeps and name the best run",
    .description =
        "usage: orvalen-kit sweep-merge TABLE... [--table F] [--best F] [--netlist F]\n"
        "\n"
        "Joins the tables of sweeps of one netlist with the same arguments, such as\n"
        "the shards of one sweep run on several machines, into one table by seed, and\n"
        "prints the summary of them all with the best run. Refuses tables of different\n"
        "netlists or arguments, a seed in two tables, a table that lacks seeds of its\n"
        "shard (a sweep that was stopped) and a shard of a list without the others.\n",
    .options = kOptions,
    .run = sweepMerge,
};

namespace {

const Command& kCommand = sweepMergeCommand;

std::string argumentsOf(const SweepSetting& s) {
  return tableNumber(s.parameters.T0) + " " + std::to_string(s.parameters.M) + " " +
         tableNumber(s.parameters.Beta);
}

struct ReadTable {
  std::string path;
  SweepTable table;
};

// Why the tables cannot be joined, or nothing.
std::optional<std::string> refuseToJoin(const std::vector<ReadTable>& tables) {
  const ReadTable& first = tables.front();
  std::map<std::uint32_t, const std::string*> ownerOf;
  // The shards seen of each list cut into slices.
  std::map<std::pair<std::string, std::uint64_t>, std::vector<bool>> shardsOf;
  for (const ReadTable& t : tables) {
    const SweepSetting& s = t.table.setting;
    if (s.digest != first.table.setting.digest) {
      return first.path + " and " + t.path + " are sweeps of different netlists (digest " +
             first.table.setting.digest + " against " + s.digest + ")";
    }
    if (argumentsOf(s) != argumentsOf(first.table.setting)) {
      return first.path + " and " + t.path + " are sweeps with different arguments (T0 M Beta " +
             argumentsOf(first.table.setting) + " against " + argumentsOf(s) + ")";
    }
    std::vector<SeedRange> held;
    for (const SweepRow& row : t.table.rows) {
      held.push_back(SeedRange{row.seed, row.seed});
      const auto [owner, added] = ownerOf.emplace(row.seed, &t.path);
      if (!added) {
        return "seed " + std::to_string(row.seed) + " stands in " + *owner->second + " and in " +
               t.path;
      }
    }
    const SeedList expected = shardOf(s.seeds, s.shard);
    if (SeedList::ofRanges(std::move(held)) != expected) {
      return t.path + " does not hold every run of its shard " + s.shard.text() + " of seeds " +
             s.seeds.text() + " (" + std::to_string(t.table.rows.size()) + " of " +
             std::to_string(expected.size()) + " runs): a sweep that was stopped?";
    }
    std::vector<bool>& seen = shardsOf[{s.seeds.text(), s.shard.count}];
    seen.resize(static_cast<std::size_t>(s.shard.count));
    seen[static_cast<std::size_t>(s.shard.index - 1)] = true;
  }
  for (const auto& [list, seen] : shardsOf) {
    const auto missing = std::find(seen.begin(), seen.end(), false);
    if (missing != seen.end()) {
      return "shard " + std::to_string(missing - seen.begin() + 1) + "/" +
             std::to_string(list.second) + " of seeds " + list.first + " is missing";
    }
  }
  return std::nullopt;
}

// The table of one sweep of all the seeds of tables that join.
SweepTable joinedTable(std::vector<ReadTable>& tables) {
  SweepTable joined{tables.front().table.setting, {}};
  std::vector<SeedRange> all;
  for (ReadTable& t : tables) {
    for (SweepRow& row : t.table.rows) {
      all.push_back(SeedRange{row.seed, row.seed});
      joined.rows.push_back(std::move(row));
    }
  }
  std::sort(joined.rows.begin(), joined.rows.end(),
            [](const SweepRow& a, const SweepRow& b) { return a.seed < b.seed; });
  joined.setting.seeds = SeedList::ofRanges(std::move(all));
  joined.setting.shard = Shard{};
  return joined;
}

// The best seed's run again, on the netlist the tables were made of.
std::optional<std::string> rerunBest(const SweepSetting& setting, const SweepRow& best,
                                     const std::string& netlistPath, KitIo& io,
                                     std::string& report) {
  // A netlist that cannot be read reads as empty, whose digest would only
  // say it is another netlist.
  if (struct stat status{}; ::stat(netlistPath.c_str(), &status) != 0) {
    return "cannot read " + netlistPath + ": " + std::strerror(errno);
  } else if (S_ISDIR(status.st_mode)) {
    return "cannot read " + netlistPath + ": " + std::strerror(EISDIR);
  }
  Netlist netlist;
  try {
    netlist = loadNetlist(netlistPath, io.err);
  } catch (const std::bad_alloc&) {
    return std::string(messages::kOutOfMemory.substr(0, messages::kOutOfMemory.size() - 1));
  }
  if (const std::string digest = netlistDigest(netlist); digest != setting.digest) {
    return netlistPath + " is not the netlist of the tables (its digest is " + digest +
           ", theirs " + setting.digest + "): name that one with --netlist";
  }
  const WallClockReading start = io.clocks.wallClock();
  const RunResult result = runPlacement(netlist, setting.parameters, best.seed);
  const WallClockReading end = io.clocks.wallClock();
  std::ostringstream out, err;
  if (result.outcome != RunOutcome::kFinished || result.bestCost != best.cost ||
      writeRunResult(result, netlistPath, out, err) != 0) {
    return "seed " + std::to_string(best.seed) + " does not give again the cost " +
           std::to_string(*best.cost) + " of the tables: were they made by another orvalen-kit?";
  }
  out << runningTimeLine(start, end);
  report = out.str();
  return std::nullopt;
}

int sweepMerge(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.empty()) {
    return kCommand.usageError(io, "give the tables of the sweeps to merge");
  }
  const auto tablePath = options.value("table");
  const auto bestPath = options.value("best");
  std::vector<NamedFile> inputs, outputs;
  for (const std::string& path : options.positional) {
    inputs.push_back({"a table", path});
  }
  if (const auto netlist = options.value("netlist")) {
    inputs.push_back({"the netlist", *netlist});
  }
  if (tablePath) {
    outputs.push_back({"the joined table", *tablePath});
  }
  if (bestPath) {
    outputs.push_back({"the best report", *bestPath});
  }
  if (const auto refused = checkOutputs(inputs, outputs, io.outDescriptor)) {
    return kCommand.failure(io, *refused);
  }

  std::vector<ReadTable> tables;
  for (const std::string& path : options.positional) {
    std::string error;
    auto input = TextInput::open(path, error);
    std::optional<SweepTable> table;
    if (input) {
      table = readTable(*input, error);
    }
    if (!table) {
      return kCommand.failure(io, error);
    }
    tables.push_back(ReadTable{path, std::move(*table)});
  }
  if (const auto refused = refuseToJoin(tables)) {
    return kCommand.failure(io, *refused);
  }

  const SweepTable joined = joinedTable(tables);
  OutputFiles files;
  const std::optional<std::size_t> best = bestRow(joined.rows);
  // As a sweep: with no run placed, the table and summary all the same.
  if (bestPath && best) {
    const std::string netlistPath = options.value("netlist").value_or(joined.setting.netlist);
    const NamedFile netlistFile{"the netlist", netlistPath};
    if (const auto refused = checkOutputs(std::span(&netlistFile, 1), outputs, io.outDescriptor)) {
      return kCommand.failure(io, *refused);
    }
    std::string report;
    if (const auto refused =
            rerunBest(joined.setting, joined.rows[*best], netlistPath, io, report)) {
      return kCommand.failure(io, *refused);
    }
    if (const auto refused = files.prepare(*bestPath, report)) {
      return kCommand.failure(io, *refused);
    }
  }
  if (tablePath) {
    if (const auto refused = files.prepare(*tablePath, formatTable(joined))) {
      return kCommand.failure(io, *refused);
    }
  }
  const std::string summary = "tables: " + std::to_string(tables.size()) + "\n" +
                              formatSummary(joined.rows, joined.rows.size());
  if (const auto unwritten = writeStandardOutput(io.out, summary)) {
    return kCommand.failure(io, *unwritten);
  }
  if (const auto unplaced = files.commit()) {
    return kCommand.failure(io, *unplaced);
  }
  const auto failures = std::count_if(joined.rows.begin(), joined.rows.end(),
                                      [](const SweepRow& row) { return !row.cost; });
  if (bestPath && !best) {
    io.err << "orvalen-kit sweep-merge: no run gave a placement: --best was not written\n";
  }
  if (failures > 0) {
    return kCommand.failure(io, std::to_string(failures) + " of " +
                                    std::to_string(joined.rows.size()) +
                                    " runs gave no placement; their rows say why");
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
