/*
 * Writes a sweep's table as CSV and reads it back under strict checks. writeTable renders the
 * setting once and appends it to each row; formatTable gathers its pieces into one string.
 * readTable pulls records through nextRecord, has rowOf check the run's own fields, has settingOf
 * parse the setting from the first row alone, and holds later rows to that row's text. The seeds
 * column has two forms, so seedsColumn and seedsDigestOf must change together, as must
 * kTableHeader, the column order in writeTable and the field indices in the readers.
 */
#include "kit/formats/sweep_table.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <system_error>

#include "design/number_format.h"

namespace orvalen::kit {

// ---- Writing ----

namespace {

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its
// quotes doubled.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

// A running 64-bit FNV-1a hash. Numbers go in as eight bytes, lowest first, by shifts and not from
// memory, so the digest does not hang on the machine's byte order. Tables store these digests, so
// a change to what is fed in, or to its order, changes what the same netlist or seed list is known
// by.
class Digest {
 public:
  void add(std::int64_t value) {
    for (int byte = 0; byte < 8; ++byte) {
      hash_ ^= static_cast<std::uint64_t>(value) >> (8 * byte) & 0xFF;
      hash_ *= 0x100000001b3ull;  // FNV-1a
    }
  }
  void addText(std::string_view text) {
    for (const char c : text) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= 0x100000001b3ull;
    }
  }
  std::string text() const { return hexDigits(hash_); }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace

std::optional<double> parseTableNumber(std::string_view text) {
  double value = 0.0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: "1.5x" stops early and is refused, as is a leading
  // space or plus sign, which from_chars does not take.
  if (read.ec != std::errc{} || read.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

SeedsDigest digestOfSeeds(const SeedList& seeds) {
  Digest digest;
  digest.addText(seeds.text());
  return SeedsDigest{seeds.size(), digest.text()};
}

std::string seedsColumn(const SweepSetting& setting) {
  // A digest that came from a table wins, since seeds is empty then and its text would say nothing
  // of the list.
  std::optional<SeedsDigest> digest = setting.seedsDigest;
  if (!digest) {
    std::string text = setting.seeds.text();
    if (text.size() <= kListedSeedsLimit) {
      return text;
    }
    digest = digestOfSeeds(setting.seeds);
  }
  return std::to_string(digest->count) + " seeds (digest " + digest->digest + ")";
}

std::uint64_t seedCount(const SweepSetting& setting) {
  return setting.seedsDigest ? setting.seedsDigest->count : setting.seeds.size();
}

void writeTable(const SweepSetting& s, std::span<const SweepRow> rows,
                const std::function<bool(std::string_view)>& write) {
  // Once for the table: a long list would otherwise make each row as long.
  const std::string setting = csvField(s.netlist) + "," + s.digest + "," +
                              exactNumber(s.parameters.T0) + "," + std::to_string(s.parameters.M) +
                              "," + exactNumber(s.parameters.Beta) + "," +
                              csvField(seedsColumn(s)) + "," + s.shard.text();
  // A piece goes out once it has reached this size, so it can be longer by up to one row; the
  // header leads the first.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string csv = std::string(kTableHeader) + "\n";
  for (const SweepRow& row : rows) {
    csv += std::to_string(row.seed) + "," + std::to_string(row.status) + "," +
           (row.cost ? std::to_string(*row.cost) : "") + "," + std::to_string(row.moves) + "," +
           std::to_string(row.accepted) + "," + millisecondsAsSeconds(row.milliseconds) + "," +
           csvField(row.message) + "," + setting + "\n";
    if (csv.size() >= kPiece) {
      if (!write(csv)) {
        return;
      }
      csv.clear();
    }
  }
  // The rest, which also covers a table with no rows, where the header still goes out. It is empty
  // when the last row just filled a piece.
  write(csv);
}

std::string formatTable(const SweepTable& table) {
  std::string csv;
  writeTable(table.setting, table.rows, [&csv](std::string_view piece) {
    csv.append(piece);
    return true;
  });
  return csv;
}

std::string netlistDigest(const Netlist& netlist) {
  Digest digest;
  digest.add(netlist.columnCount());
  digest.add(netlist.netCount());
  digest.add(netlist.cellCount());
  // Each list's length goes in before its items, so the end of the weights cannot be taken for the
  // start of the cells.
  digest.add(static_cast<std::int64_t>(netlist.netWeights().size()));
  for (const std::int32_t weight : netlist.netWeights()) {
    digest.add(weight);
  }
  digest.add(static_cast<std::int64_t>(netlist.cells().size()));
  for (const Cell& cell : netlist.cells()) {
    digest.add(cell.number);
    for (const std::int32_t net : cell.pins) {
      digest.add(net);
    }
  }
  return digest.text();
}

// ---- Reading ----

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
        // Outside quotes the line's end closes the last field too, so an empty line reads as one
        // empty field.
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
        // The text "a""b" reads as a"b: the first of two quotes adds one and the second is stepped
        // over.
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
      // Refused here are a quote inside a bare field, as in a"b, and anything but a comma after a
      // closing quote, as in "a"b.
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
  // The sign is taken off first, as the whole part of "-0.250" is 0 and could not carry it.
  // "-1.250" gives 1 * 1000 + 250 and so -1250.
  const bool negative = text.starts_with('-');
  const std::string_view magnitude = negative ? text.substr(1) : text;
  const std::size_t point = magnitude.find('.');
  // A point and three characters must end the text: in "12.345" the point is at 2, and 6 - 2 is 4.
  if (point == std::string_view::npos || magnitude.size() - point != 4) {
    return std::nullopt;
  }
  // The bound leaves room for the multiplication by 1000 and up to 999 more.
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

// "COUNT seeds (digest D)", as seedsColumn writes a long list.
std::optional<SeedsDigest> seedsDigestOf(std::string_view text) {
  constexpr std::string_view kMiddle = " seeds (digest ";
  const std::size_t middle = text.find(kMiddle);
  if (middle == std::string_view::npos || !text.ends_with(')')) {
    return std::nullopt;
  }
  const std::string_view count = text.substr(0, middle);
  // The text ends in ")" and kMiddle does not, so the length cannot run below zero. For "12000
  // seeds (digest 0123456789abcdef)" it is 37 - 1 - 5 - 15 = 16.
  const std::string_view digest =
      text.substr(middle + kMiddle.size(), text.size() - 1 - middle - kMiddle.size());
  const auto parsed = parseWholeNumber(count, 1, static_cast<std::int64_t>(kSeedCount));
  // A leading zero is refused, as seedsColumn writes none: "012" is no count of its making.
  if (!parsed || (count.size() > 1 && count.front() == '0') || !isDigest(digest)) {
    return std::nullopt;
  }
  return SeedsDigest{static_cast<std::uint64_t>(*parsed), std::string(digest)};
}

// One row's fields; nothing, with the fault, when one does not hold.
std::optional<SweepRow> rowOf(const std::vector<std::string>& f, std::string& fault) {
  // The fields are indexed without a test, so f must have kFieldCount of them, which readTable
  // checks before the call.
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
    // The first test fails a row with both cost and message and one with neither: a cost beside a
    // message compares true with false.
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
  // The column is tried as a list first, then as a count with digest. In the second case seeds
  // becomes an empty list, so that it passes the check below while seedsDigest carries the count.
  auto seeds = parseSeedList(f[12], why);
  if (!seeds) {
    setting.seedsDigest = seedsDigestOf(f[12]);
    if (setting.seedsDigest) {
      seeds = SeedList{};
    }
  }
  // A shard may not have more slices than the whole list has seeds. setting.seeds is not filled in
  // yet, so the size comes from the parsed seeds or, for a digest, from seedCount; the larger is
  // the one that counts.
  const auto shard = parseShard(f[13], why);
  if (setting.netlist.empty() || !isDigest(setting.digest) || !t0 || !m || !beta || !seeds ||
      !shard || shard->count > std::max(seeds->size(), seedCount(setting))) {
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
    // Compared as text, so the setting is parsed once and a later row must spell it alike: T0 as
    // 10 and as 1e1 are two settings.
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
  // Rows may stand in the file in any order. Sorting gives the ascending order SweepTable promises
  // and brings equal seeds together: 4, 2, 4 becomes 2, 4, 4, and the next loop finds the pair.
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

}  // namespace orvalen::kit
