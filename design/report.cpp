/*
 * Reads the rows of cells and the cost from a placement's final report and checks them against the
 * netlist they are said to place. The netlist is loaded and tested first, because its cell and
 * column counts bound what the report may hold. The report is then parsed line by line, and at the
 * end the cost is computed again from its rows and compared. The reading functions return an empty
 * optional on failure; for reportMismatch an empty result means that the report fits.
 */
#include "design/report.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "anneal/placement_cost.h"
#include "netlist/netlist_reader.h"

namespace orvalen {

namespace {

constexpr std::string_view kReportStart = "Final Solution:";
constexpr std::string_view kCostStart = "Cost of Final Solution:";
constexpr std::string_view kTimeStart = "Running time of Orvalen:";

// A report entry "C<number>": the number, from 1.
std::optional<std::int64_t> cellEntry(std::string_view word) {
  if (word.size() < 2 || word.front() != 'C') {
    return std::nullopt;
  }
  // The upper bound is what lets callers narrow the number to 32 bits.
  return parseWholeNumber(word.substr(1), 1, INT32_MAX);
}

// Reads the "Row N:" lines after "Final Solution:" and the cost line.
class ReportReader {
 public:
  // Keeps references to all three arguments, so a reader is for use while they live. `placedOn_`
  // has a slot for each cell number, and slot 0 goes unused.
  ReportReader(TextInput& input, const std::optional<ReportBounds>& bounds, std::string& error)
      : input_(input), bounds_(bounds), error_(error) {
    if (bounds_) {
      placedOn_.assign(static_cast<std::size_t>(std::max(bounds_->cells, 0)) + 1, 0);
    }
  }

  // Works in three stages: lines up to the start line are skipped, rows are taken until the cost
  // line, and after that only blank lines and running-time lines may follow. The report is moved
  // out at the end, so a reader reads once.
  std::optional<FinalReport> read() {
    std::string line;
    bool started = false;
    while (!started && input_.next(line)) {
      started = trimmed(line) == kReportStart;
    }
    if (!started) {
      // An input that could not be read is told apart from one that ends without the start line.
      return fail(input_.failed() ? input_.error()
                                  : input_.name() + " holds no final report: no line '" +
                                        std::string(kReportStart) + "'");
    }
    bool costRead = false;
    while (input_.next(line)) {
      const std::string_view text = trimmed(line);
      if (text.empty()) {
        continue;
      }
      if (costRead) {
        if (!text.starts_with(kTimeStart)) {
          return fail(
              input_.atLine("nothing but the running time follows the cost, not " + quoted(line)));
        }
        continue;
      }
      // Tested before rowLine, which would refuse this line as no row.
      if (text.starts_with(kCostStart)) {
        if (report_.rows.empty()) {
          return fail(input_.atLine("the report places no cell"));
        }
        const auto cost =
            parseWholeNumber(trimmed(text.substr(kCostStart.size())), INT64_MIN, INT64_MAX);
        if (!cost) {
          return fail(input_.atLine("expected a whole number after '" + std::string(kCostStart) +
                                    "', not " + quoted(text.substr(kCostStart.size()))));
        }
        report_.cost = *cost;
        costRead = true;
        continue;
      }
      // rowLine has already set the error.
      if (!rowLine(text)) {
        return std::nullopt;
      }
    }
    // next() also stops when reading breaks off, so this is asked even when the cost has been
    // read.
    if (input_.failed()) {
      return fail(input_.error());
    }
    if (!costRead) {
      return fail(input_.name() + " holds no line '" + std::string(kCostStart) + "'");
    }
    return std::move(report_);
  }

 private:
  // The result converts to any empty optional, so read() can set the message and return in one
  // statement; the bool methods use it for the message alone.
  std::nullopt_t fail(std::string message) {
    error_ = std::move(message);
    return std::nullopt;
  }

  // Rows must be numbered without gaps: after two rows, only 'Row 3:' is taken. The row joins the
  // report before its cells are checked, so a failure leaves it half filled, and read() then gives
  // the report up.
  bool rowLine(std::string_view text) {
    const std::vector<std::string_view> words = wordsOf(text);
    const std::string label = std::to_string(report_.rows.size() + 1) + ":";
    if (words.size() < 2 || words[0] != "Row" || words[1] != label) {
      fail(input_.atLine("expected 'Row " + label + "' or '" + std::string(kCostStart) + "', not " +
                         quoted(text)));
      return false;
    }
    if (words.size() == 2) {
      fail(input_.atLine("row " + std::to_string(report_.rows.size() + 1) +
                         " holds no cell, and a report lists only the rows that do"));
      return false;
    }
    std::vector<std::int32_t>& row = report_.rows.emplace_back();
    for (std::size_t w = 2; w < words.size(); ++w) {
      const auto number = cellEntry(words[w]);
      if (!number) {
        fail(input_.atLine("expected a cell such as 'C1', not " + quoted(words[w])));
        return false;
      }
      // The cell is not in `row` yet, hence the + 1. Without bounds, repeated cells and overlong
      // rows pass here and are left for reportMismatch to find.
      if (bounds_ && !fits(static_cast<std::int32_t>(*number), row.size() + 1)) {
        return false;
      }
      row.push_back(static_cast<std::int32_t>(*number));
    }
    return true;
  }

  // Whether the next cell of the row fits the netlist; `length` counts it.
  bool fits(std::int32_t number, std::size_t length) {
    // Must come before `placedOn_` is indexed. Numbers below 1 were already refused by cellEntry.
    if (number > bounds_->cells) {
      fail(input_.atLine("the report places cell " + std::to_string(number) +
                         ", and the netlist has cells 1 to " + std::to_string(bounds_->cells)));
      return false;
    }
    if (length > static_cast<std::size_t>(std::max(bounds_->columns, 0))) {
      // The row being read is already in the report, so the size is its own number, with no 1
      // added as in rowLine's messages.
      fail(input_.atLine("row " + std::to_string(report_.rows.size()) +
                         " of the report holds more cells than the lattice's " +
                         std::to_string(bounds_->columns) + " columns"));
      return false;
    }
    std::int64_t& placedOn = placedOn_[static_cast<std::size_t>(number)];
    if (placedOn != 0) {
      fail(input_.atLine("the report places cell " + std::to_string(number) +
                         " twice (also on line " + std::to_string(placedOn) + ")"));
      return false;
    }
    // Keeps the line rather than a mere flag, so that a repeat can name where the cell stood
    // first.
    placedOn = input_.lineNumber();
    return true;
  }

  TextInput& input_;
  const std::optional<ReportBounds>& bounds_;
  std::string& error_;
  FinalReport report_;
  // The line each cell stands on, 0 for none yet, when the bounds are known.
  std::vector<std::int64_t> placedOn_;
};

// Says why the netlist cannot carry a report, or returns an empty string when it found no reason.
std::string netlistFault(const Netlist& netlist) {
  if (netlist.columnCount() <= 0) {
    return "its first line gives no width of at least 4";
  }
  if (netlist.netCount() <= 0) {
    return "it has no net line";
  }
  if (netlist.cellCount() <= 0) {
    return "it has no cell line";
  }
  // Cells numbered 1 to cellCount once each, so that a report can name them.
  std::vector<std::int32_t> numbers;
  numbers.reserve(netlist.cells().size());
  for (const Cell& cell : netlist.cells()) {
    numbers.push_back(cell.number);
  }
  std::sort(numbers.begin(), numbers.end());
  std::int32_t expected = 1;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Tested before the gap: with 1, 2, 2 `expected` is 3 by now, and the test below would name a
    // missing cell 3 instead of the repeat.
    if (i > 0 && numbers[i] == numbers[i - 1]) {
      return "it has two cells numbered " + std::to_string(numbers[i]);
    }
    // With 1, 2, 4 the third number is not the expected 3, so cell 3 is named as missing. Sorting
    // puts numbers below 1 first, where they get their own message.
    if (numbers[i] != expected) {
      return numbers[i] < 1 ? "it numbers a cell " + std::to_string(numbers[i]) +
                                  ", and cells are numbered from 1"
                            : "it has no cell " + std::to_string(expected) + " that finds a slot";
    }
    ++expected;
  }
  // The list ran out early: numbers 1 and 2 with a cell count of 3 leave `expected` at 3.
  if (expected <= netlist.cellCount()) {
    return "it has no cell " + std::to_string(expected) + " that finds a slot";
  }
  if (!costFitsIn64Bits(netlist)) {
    return "its net weights make its cost exceed the 64-bit range";
  }
  return {};
}

// Reads the whole input, failing at its first NUL byte; a pipe's bytes are
// kept in `bytes`, up to the bound the core keeps for it.
bool scanText(std::FILE* file, bool regular, std::string& bytes, std::string& reason) {
  std::vector<char> block(std::size_t{1} << 16);
  std::int64_t line = 1;
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    // A short read is not taken for the end; only a read of nothing is, and ferror then tells a
    // failure from a true end.
    if (got == 0) {
      if (std::ferror(file) != 0) {
        reason = "a read error";
        return false;
      }
      return true;
    }
    const std::string_view piece(block.data(), got);
    if (const std::size_t nul = piece.find('\0'); nul != std::string_view::npos) {
      // `line` covers the earlier pieces, so only the newlines ahead of the NUL byte in this piece
      // are still to be counted.
      line += std::count(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
      reason = "line " + std::to_string(line) + " holds a NUL byte: it is no text file";
      return false;
    }
    line += std::count(piece.begin(), piece.end(), '\n');
    // A regular file is loaded again by its path, but a pipe gives its bytes only once, so they
    // are kept. The size is tested before appending, which holds `bytes` within the bound.
    if (!regular) {
      if (bytes.size() + got > kMaxUnseekableBytes) {
        reason =
            "a pipe that holds more than " + std::to_string(kMaxUnseekableBytes >> 20) + " MiB";
        return false;
      }
      bytes.append(piece);
    }
  }
}

}  // namespace

std::optional<FinalReport> readFinalReport(TextInput& input,
                                           const std::optional<ReportBounds>& bounds,
                                           std::string& error) {
  if (bounds) {
    // The longest line of a report that fits: a label, then at most
    // min(cells, columns) entries of at most 12 characters ("C2147483647 ").
    const auto entries =
        static_cast<std::size_t>(std::max(std::min(bounds->cells, bounds->columns), 0));
    // 1000 cells on 80 columns give 64 + 12 * 80 = 1024. The limit is not set below the default.
    input.setLineLimit(std::max(TextInput::kDefaultLineLimit, 64 + 12 * entries));
  }
  return ReportReader(input, bounds, error).read();
}

// Without a netlist there are no bounds, so only the report's form is checked. The error message
// is dropped, and the caller learns just that parsing failed.
std::optional<FinalReport> parseFinalReport(const std::string& text) {
  TextInput input("the report", text);
  // No line is longer than the whole text, so the limit cannot refuse one.
  input.setLineLimit(text.size());
  std::string error;
  return readFinalReport(input, std::nullopt, error);
}

std::optional<Netlist> readPlacedNetlist(const std::string& path, std::string& error) {
  const std::string prefix = "cannot use the netlist " + path + ": ";
  bool regular = false;
  std::string reason;
  std::string bytes;
  {
    // The inner scope ends the handle's life before the netlist is loaded. Both kinds of failure
    // leave their cause in `reason`.
    const InputFile file = openInputFile(path, regular, reason);
    if (!file || !scanText(file.get(), regular, bytes, reason)) {
      error = prefix + reason;
      return std::nullopt;
    }
  }
  // Its warnings were shown when orvalen placed it.
  std::ostringstream warnings;
  Netlist netlist = regular ? loadNetlist(path, warnings) : loadNetlistText(bytes, warnings);
  if (const std::string fault = netlistFault(netlist); !fault.empty()) {
    error = prefix + fault;
    return std::nullopt;
  }
  return netlist;
}

// Checks the rows in full even though the reader may have done so, because a report from
// parseFinalReport was read without bounds.
std::optional<std::string> reportMismatch(const FinalReport& report, const Netlist& netlist) {
  if (const std::string fault = netlistFault(netlist); !fault.empty()) {
    return "the netlist cannot be placed: " + fault;
  }
  const std::int32_t cells = netlist.cellCount();
  std::vector<CellId> idOf(static_cast<std::size_t>(cells) + 1, kNoCell);
  for (std::size_t id = 0; id < netlist.cells().size(); ++id) {
    // Reports name cells by number, while the lattice takes their positions in cells(), which need
    // not be in number order.
    idOf[static_cast<std::size_t>(netlist.cells()[id].number)] = static_cast<CellId>(id);
  }
  std::vector<std::vector<CellId>> rows;
  std::vector<char> placed(static_cast<std::size_t>(cells) + 1, 0);
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    const auto& row = report.rows[r];
    // With no row empty and no cell placed twice, there can be no more rows than cells.
    if (row.empty()) {
      return "row " + std::to_string(r + 1) + " of the report holds no cell";
    }
    if (row.size() > static_cast<std::size_t>(netlist.columnCount())) {
      return "row " + std::to_string(r + 1) + " of the report holds " + std::to_string(row.size()) +
             " cells, and the lattice has " + std::to_string(netlist.columnCount()) + " columns";
    }
    std::vector<CellId>& ids = rows.emplace_back();
    for (const std::int32_t number : row) {
      // Must come before `placed` and `idOf` are indexed by the number.
      if (number > cells || number < 1) {
        return "the report places cell " + std::to_string(number) +
               ", and the netlist has cells 1 to " + std::to_string(cells);
      }
      if (placed[static_cast<std::size_t>(number)]++ != 0) {
        return "the report places cell " + std::to_string(number) + " twice";
      }
      ids.push_back(idOf[static_cast<std::size_t>(number)]);
    }
  }
  // Repeats are ruled out by now, so what is left to find is a cell that no row names.
  for (std::int32_t number = 1; number <= cells; ++number) {
    if (placed[static_cast<std::size_t>(number)] == 0) {
      return "the report does not place cell " + std::to_string(number);
    }
  }
  // Comes last, since the cost means something only for a full placement. netlistFault has already
  // asked whether the cost fits in 64 bits.
  const std::int64_t cost =
      placementCost(netlist, CellLattice::withRows(netlist.columnCount(), cells, rows));
  if (cost != report.cost) {
    return "the report's cost " + std::to_string(report.cost) +
           " is not the cost of its placement, " + std::to_string(cost);
  }
  return std::nullopt;
}

std::optional<PlacedReport> readFittingReport(const std::string& netlistPath,
                                              const std::string& reportPath, std::string& error) {
  auto netlist = readPlacedNetlist(netlistPath, error);
  if (!netlist) {
    return std::nullopt;
  }
  auto input = TextInput::open(reportPath, error);
  if (!input) {
    return std::nullopt;
  }
  // The bounds are a temporary that lives until the call returns, which is as long as the reader
  // refers to them.
  auto report =
      readFinalReport(*input, ReportBounds{netlist->cellCount(), netlist->columnCount()}, error);
  if (!report) {
    return std::nullopt;
  }
  // After a bounded read, what this can still find is mainly a cell left out or a cost that
  // differs from the placement's.
  if (const auto mismatch = reportMismatch(*report, *netlist)) {
    error = reportPath + " does not fit the netlist " + netlistPath + ": " + *mismatch;
    return std::nullopt;
  }
  return PlacedReport{std::move(*netlist), std::move(*report)};
}

}  // namespace orvalen
