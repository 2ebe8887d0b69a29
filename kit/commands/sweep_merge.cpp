/*
 * Joins the result tables of several sweeps into one table ordered by seed, prints its summary and
 * can run the best seed again to write that run's report. Control passes from the option parser
 * through the check of the output paths to the reading of the tables, then to refuseToJoin, which
 * must accept them before joinedTable empties them into one. The helpers that can refuse return
 * the reason as text, or nothing, and sweepMerge turns a reason into the command's failure. Output
 * files are prepared as results arise, put in place together, and kept only after the summary is
 * written.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <sstream>

#include "design/number_format.h"
#include "kit/commands.h"
#include "kit/formats/sweep_table.h"
#include "kit/io/output_files.h"
#include "kit/sweep/summary.h"
#include "model/messages.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {

// ---- orvalen-kit sweep-merge ----

namespace {

// Declared ahead because the command below stores its address, while the body in turn needs the
// command.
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

// The extern gives this constant external linkage, which a const at namespace scope lacks by
// default. With constinit the compiler rejects an initializer that would have to run at start-up,
// so the command is complete before any dynamic initialization.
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

// One text serves both the comparison of two tables and the message that shows how they differ, so
// two settings count as equal exactly when these texts are equal.
std::string argumentsOf(const SweepSetting& s) {
  return exactNumber(s.parameters.T0) + " " + std::to_string(s.parameters.M) + " " +
         exactNumber(s.parameters.Beta);
}

struct ReadTable {
  std::string path;
  SweepTable table;
};

// "seeds 1-64", or "3000 seeds (digest D)" for a list the table gives so.
std::string listNamed(const std::string& column) {
  // The column text itself tells the two forms apart, so the phrase searched for must stay the one
  // that the column uses.
  return column.find(" seeds (digest ") != std::string::npos ? column : "seeds " + column;
}

// The shards of a list given by its digest: together they must hold the
// seeds of that list, each its own slice of them.
std::optional<std::string> refuseUnlistedSeeds(const std::vector<ReadTable>& tables) {
  // The shard count is part of the key, so a list cut into 2 and the same list cut into 3 are
  // judged as separate groups. Tables that carry their seeds in full are left out, as refuseToJoin
  // has already compared those with their exact slice.
  std::map<std::pair<std::string, std::uint64_t>, std::vector<const ReadTable*>> shardsOf;
  for (const ReadTable& t : tables) {
    if (t.table.setting.seedsDigest) {
      shardsOf[{seedsColumn(t.table.setting), t.table.setting.shard.count}].push_back(&t);
    }
  }
  for (const auto& [list, shards] : shardsOf) {
    // Each row adds a range of one seed, so seed 7 goes in as 7 to 7.
    std::vector<SeedRange> all;
    for (const ReadTable* t : shards) {
      for (const SweepRow& row : t->table.rows) {
        all.push_back(SeedRange{row.seed, row.seed});
      }
    }
    const SeedList seeds = SeedList::ofRanges(std::move(all));
    const SweepSetting& first = shards.front()->table.setting;
    // A digest cannot be turned back into seeds, but the seeds held together can be digested and
    // compared. That needs the whole group, which is why refuseToJoin looks for missing shards
    // before it calls this function.
    if (digestOfSeeds(seeds) != *first.seedsDigest) {
      return "the tables of " + listNamed(list.first) +
             " hold other seeds than that list (theirs have the digest " +
             digestOfSeeds(seeds).digest + ")";
    }
    // The matching digest vouches only for the union. If shards 1/2 and 2/2 had swapped one seed,
    // the union and both sizes would still fit, so each table is also compared with the slice that
    // shardOf cuts from the union.
    for (const ReadTable* t : shards) {
      std::vector<SeedRange> held;
      for (const SweepRow& row : t->table.rows) {
        held.push_back(SeedRange{row.seed, row.seed});
      }
      if (SeedList::ofRanges(std::move(held)) != shardOf(seeds, t->table.setting.shard)) {
        return t->path + " does not hold the seeds of its shard " + t->table.setting.shard.text() +
               " of " + listNamed(list.first);
      }
    }
  }
  return std::nullopt;
}

// Why the tables cannot be joined, or nothing.
std::optional<std::string> refuseToJoin(const std::vector<ReadTable>& tables) {
  // The first table is the yardstick for netlist and arguments. The vector must not be empty,
  // since front() would then be undefined; sweepMerge sees to that by demanding at least one path.
  const ReadTable& first = tables.front();
  // Maps a seed to the path of the table that holds it. The pointers lead into tables, which does
  // not change during the check.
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
      // An existing entry is not replaced by emplace, so owner still names the earlier table when
      // a seed comes a second time. A table with rows that is passed twice is caught here at its
      // first row.
      const auto [owner, added] = ownerOf.emplace(row.seed, &t.path);
      if (!added) {
        return "seed " + std::to_string(row.seed) + " stands in " + *owner->second + " and in " +
               t.path;
      }
    }
    // A list the table gives by its digest alone is checked once all its
    // shards are at hand, against the seeds they hold together.
    const std::uint64_t expectedSize = shardSize(seedCount(s), s.shard);
    const SeedList holds = SeedList::ofRanges(std::move(held));
    // Repeated seeds were refused above, so the size of holds equals the number of rows that the
    // message shows.
    if (s.seedsDigest ? holds.size() != expectedSize : holds != shardOf(s.seeds, s.shard)) {
      return t.path + " does not hold every run of its shard " + s.shard.text() + " of " +
             listNamed(seedsColumn(s)) + " (" + std::to_string(t.table.rows.size()) + " of " +
             std::to_string(expectedSize) + " runs): a sweep that was stopped?";
    }
    // Shard numbers start at 1 and the flags at 0, so shard 2/3 sets seen[1]. As the count is in
    // the key, later shards of the list resize to the same length and keep the flags set before.
    std::vector<bool>& seen = shardsOf[{seedsColumn(s), s.shard.count}];
    seen.resize(static_cast<std::size_t>(s.shard.count));
    seen[static_cast<std::size_t>(s.shard.index - 1)] = true;
  }
  // The first flag still false gives the missing shard: with true, false, true the search stops at
  // index 1 and the message says 2/3.
  for (const auto& [list, seen] : shardsOf) {
    const auto missing = std::find(seen.begin(), seen.end(), false);
    if (missing != seen.end()) {
      return "shard " + std::to_string(missing - seen.begin() + 1) + "/" +
             std::to_string(list.second) + " of " + listNamed(list.first) + " is missing";
    }
  }
  return refuseUnlistedSeeds(tables);
}

// The table of one sweep of all the seeds of tables that join.
SweepTable joinedTable(std::vector<ReadTable>& tables) {
  // The setting is that of the first table, so its netlist path is the one used for the best run
  // when --netlist is not given. The rows are moved out of tables, so only the number of tables is
  // of use afterwards.
  SweepTable joined{tables.front().table.setting, {}};
  std::vector<SeedRange> all;
  for (ReadTable& t : tables) {
    for (SweepRow& row : t.table.rows) {
      all.push_back(SeedRange{row.seed, row.seed});
      joined.rows.push_back(std::move(row));
    }
  }
  // No two rows share a seed once refuseToJoin has passed, so the result does not depend on the
  // order in which the paths were given.
  std::sort(joined.rows.begin(), joined.rows.end(),
            [](const SweepRow& a, const SweepRow& b) { return a.seed < b.seed; });
  // The setting now has to describe the whole: the seeds are listed outright, so the digest goes,
  // and the first table's shard gives way to a default one.
  joined.setting.seeds = SeedList::ofRanges(std::move(all));
  joined.setting.seedsDigest.reset();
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
  // Running out of memory while loading becomes a refusal like the others, with the shared message
  // less its last character as its text.
  try {
    netlist = loadNetlist(netlistPath, io.err);
  } catch (const std::bad_alloc&) {
    return std::string(messages::kOutOfMemory.substr(0, messages::kOutOfMemory.size() - 1));
  }
  // Compared before the run, since another netlist would otherwise cost a whole placement and then
  // be blamed on the cost.
  if (const std::string digest = netlistDigest(netlist); digest != setting.digest) {
    return netlistPath + " is not the netlist of the tables (its digest is " + digest +
           ", theirs " + setting.digest + "): name that one with --netlist";
  }
  // The clocks are read right around the placement, so loading and checking the netlist do not
  // count towards the reported time.
  const WallClockReading start = io.clocks.wallClock();
  const RunResult result = runPlacement(netlist, setting.parameters, best.seed);
  const WallClockReading end = io.clocks.wallClock();
  std::ostringstream out, err;
  // The report is written only when the run finished with the cost in the table, and what goes to
  // err is dropped. The row must have a cost, because the message reads it.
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
  // Comes before any table is read, so a clash of paths is refused before work is spent. The
  // output descriptor goes along because the summary is printed there.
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
    // Without --netlist this path is known only from the tables, so it could not be among the
    // inputs checked above and is held against the outputs here.
    const std::string netlistPath = options.value("netlist").value_or(joined.setting.netlist);
    const NamedFile netlistFile{"the netlist", netlistPath};
    if (const auto refused = checkOutputs(std::span(&netlistFile, 1), outputs, io.outDescriptor)) {
      return kCommand.failure(io, *refused);
    }
    std::string report;
    // The best run is repeated before anything is put in place, so one that gives another cost
    // ends the command with place() not yet called.
    if (const auto refused =
            rerunBest(joined.setting, joined.rows[*best], netlistPath, io, report)) {
      return kCommand.failure(io, *refused);
    }
    if (const auto refused = files.prepare(*bestPath, report)) {
      return kCommand.failure(io, *refused);
    }
  }
  if (tablePath) {
    const auto write = [&joined](const OutputFiles::PieceWriter& piece) {
      writeTable(joined.setting, joined.rows, piece);
    };
    if (const auto refused = files.prepare(*tablePath, write)) {
      return kCommand.failure(io, *refused);
    }
  }
  const std::string summary = "tables: " + std::to_string(tables.size()) + "\n" +
                              formatSummary(joined.rows, joined.rows.size());
  // In place before the summary, put back when it cannot be written.
  if (const auto unplaced = files.place()) {
    return kCommand.failure(io, *unplaced);
  }
  if (const auto unwritten = writeStandardOutput(io.out, summary)) {
    return kCommand.failure(io, *unwritten);
  }
  // A return between place() and this call leaves the new files to be put back.
  files.keep();
  // Rows without a cost make the command fail only at the very end. With 2 failed runs of 64 the
  // table and the summary are still delivered, and the failure is reported after them.
  const auto failures = std::count_if(joined.rows.begin(), joined.rows.end(),
                                      [](const SweepRow& row) { return !row.cost; });
  // Only a notice: the return value hangs on the count of failed rows below.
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
