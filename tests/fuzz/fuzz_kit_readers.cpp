// The readers of orvalen-kit on arbitrary bytes: the first byte picks the
// reader (an .aux, a .nodes, a .nets, a .wts, a final report, a map, the
// option parser, the number rules, an .scl, a .pl, a map of a design), the
// rest is its input. Every reader ends
// with a result or a message, and what it accepts keeps its promises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "anneal/final_report.h"
#include "design/bookshelf.h"
#include "design/cell_names.h"
#include "design/design_map.h"
#include "design/netlist_conversion.h"
#include "design/report.h"
#include "design/text_input.h"
#include "fuzz_input.h"
#include "kit/io/options.h"
#include "netlist/netlist_reader.h"
#include "netlist/netlist_writer.h"

namespace {

using namespace orvalen;
using namespace orvalen::kit;
using fuzz::check;

// The equality works both ways: a failure without a message is caught, and so is a success that
// leaves one behind. Most readers below are held to the same rule.
void aux(TextInput& input) {
  std::string error;
  const auto files = readAux(input, "design", error);
  check(files.has_value() == error.empty(), "an .aux gives its files or says why not");
  if (files) {
    check(!files->nodes.empty() && !files->nets.empty(), "an .aux names a .nodes and a .nets");
  }
}

void nodes(TextInput& input) {
  BookshelfDesign design;
  std::string error;
  const bool read = readNodes(input, design, error);
  check(read == error.empty(), "a .nodes is read or says why not");
  if (read) {
    // A file without a single node has to be refused, not read as an empty design.
    check(!design.nodes.empty(), "a .nodes that is read has a node");
    std::set<std::string> names;
    for (const auto& node : design.nodes) {
      // insert() reports false for a name already in the set, so the second of two equal names
      // fails the check.
      check(!node.name.empty() && names.insert(node.name).second, "node names are unique");
    }
  }
}

// A .nets on three nodes, the last a terminal, then the conversion.
void nets(TextInput& input) {
  BookshelfDesign design;
  design.nodes = {{"a", false}, {"b", false}, {"p", true}};
  std::string error;
  const bool read = readNets(input, design, error);
  check(read == error.empty(), "a .nets is read or says why not");
  if (!read) {
    return;
  }
  for (const auto& net : design.nets) {
    // pin.node is an index into design.nodes, so 0 to 2 are the only values that name one of the
    // three nodes set up above.
    for (const auto& pin : net.pins) {
      check(pin.node >= 0 && pin.node < 3, "pins name nodes of the .nodes");
    }
  }
  // `error` can be used again here because the check after readNets has shown it to be empty when
  // the read succeeds.
  const auto conversion = convertToNetlist(design, 0, error);
  check(conversion.has_value() == error.empty(), "a conversion is made or says why not");
  if (!conversion) {
    return;
  }
  const Netlist& netlist = conversion->netlist;
  check(netlist.isUsable(), "a conversion gives a netlist orvalen places");
  check(static_cast<std::size_t>(netlist.cellCount()) == conversion->names.size() &&
            netlist.cells().size() == conversion->names.size(),
        "every cell of the netlist has its node");
  // The netlist file import-bookshelf writes of it.
  std::ostringstream warnings;
  // The netlist is written as text and loaded again by the ordinary reader, so writer and reader
  // are tested against each other.
  const Netlist written = loadNetlistText(netlistText(netlist, conversion->width), warnings);
  check(warnings.str().empty(), "a conversion's netlist file reads without warnings");
  // The counts alone would not show a changed weight or pin, so the contents are compared as well.
  // std::equal with both ends given also fails on different lengths, and cells must match in
  // order, by number and by pins.
  check(written.columnCount() == netlist.columnCount() &&
            written.netCount() == netlist.netCount() &&
            written.cellCount() == netlist.cellCount() &&
            std::equal(written.netWeights().begin(), written.netWeights().end(),
                       netlist.netWeights().begin(), netlist.netWeights().end()) &&
            std::equal(written.cells().begin(), written.cells().end(), netlist.cells().begin(),
                       netlist.cells().end(),
                       [](const Cell& a, const Cell& b) {
                         return a.number == b.number && a.pins == b.pins;
                       }),
        "a conversion's netlist file reads back to its netlist");
}

void weights(TextInput& input) {
  BookshelfDesign design;
  std::string error;
  const bool read = readWeights(input, design, error);
  check(read == error.empty(), "a .wts is read or says why not");
  std::set<std::string> names;
  // There is no early return on failure, so entries stored before a bad line are held to the same
  // rules. Infinity would pass here; only NaN and repeated names are ruled out.
  for (const auto& [name, weight] : design.weights) {
    check(!std::isnan(weight), "a weight is a number");
    check(names.insert(name).second, "each net is weighed once");
  }
}

// A report as read, with and without the bounds of a netlist, and written
// back as orvalen writes it.
void report(TextInput& input, std::string_view bytes) {
  // The same bytes are read twice, and the second pass needs a TextInput of its own because the
  // first has already read through `input`. Each pass also has its own error text.
  std::string error;
  const auto unbounded = readFinalReport(input, std::nullopt, error);
  check(unbounded.has_value() == error.empty(), "a report is read or says why not");
  TextInput again("input", bytes);
  // At most 40 cells and 6 columns, the limits the checks below repeat as numbers; change them
  // together.
  constexpr ReportBounds kBounds{40, 6};
  std::string boundedError;
  const auto bounded = readFinalReport(again, kBounds, boundedError);
  // Bounds may only narrow what is accepted: whatever passes with them must pass without them,
  // while the reverse need not hold.
  check(!bounded || unbounded, "a report within bounds is a report");
  if (bounded) {
    // One set for all rows, so a cell placed in two different rows is caught as well as one
    // repeated within a row.
    std::set<std::int32_t> cells;
    for (const auto& row : bounded->rows) {
      check(!row.empty() && row.size() <= 6, "rows within bounds fit the columns");
      for (const std::int32_t cell : row) {
        check(cell >= 1 && cell <= 40 && cells.insert(cell).second,
              "cells within bounds are placed once each");
      }
    }
  }
  // Uses the unbounded result, so reports with cells beyond 40 or longer rows make the round trip
  // too.
  if (unbounded) {
    std::ostringstream written;
    writeFinalReport(written, unbounded->rows, unbounded->cost);
    const auto reread = parseFinalReport(written.str());
    check(reread && reread->rows == unbounded->rows && reread->cost == unbounded->cost,
          "a report reads back as orvalen writes it");
  }
}

void map(TextInput& input) {
  std::string error;
  // 1000 is the highest cell number allowed, and the check on each entry below relies on the same
  // value.
  const auto names = readCellNames(input, 1000, error);
  check(names.has_value() == error.empty(), "a map is read or says why not");
  if (names) {
    std::set<std::string> distinct;
    for (const auto& [number, name] : *names) {
      check(number >= 1 && number <= 1000, "map numbers are cells");
      check(distinct.insert(name).second, "each node is named once");
    }
    std::string again;
    const auto reread = parseCellNames(formatCellNames(*names), again);
    // Compares two optionals: if the written map were refused, `reread` would be empty and unequal
    // to `names`, so the message in `again` needs no check.
    check(reread == names, "a map reads back as it is written");
  }
}

// Arguments one a line.
void options(std::string_view bytes) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // `<=` lets the text after the last newline count even when it is empty: "a\n" gives "a" and "",
  // and no bytes at all give one empty argument. Without a newline find() returns npos, min() cuts
  // that to the size, and start then passes the end.
  while (start <= bytes.size()) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    words.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  // These are views into the strings of `words`, which must not grow or change from here on.
  const std::vector<std::string_view> arguments(words.begin(), words.end());
  constexpr OptionDefinition kDefinitions[] = {
      {"output", 'o', "F"}, {"nets", '\0', "N"}, {"help", 'h'}};
  const ParsedOptions parsed = parseOptions(arguments, kDefinitions);
  if (parsed.error.empty()) {
    // The sum may be lower, as an option and its value can take two arguments for one entry, but a
    // higher one would mean that a value was made up.
    check(parsed.values.size() + parsed.positional.size() <= arguments.size(),
          "each argument gives at most one value");
    for (const auto& [name, value] : parsed.values) {
      check(name == "output" || name == "nets" || name == "help", "only defined options");
    }
  }
}

// Rows: each one a row a legaliser can use.
void rows(TextInput& input) {
  BookshelfDesign design;
  std::string error;
  const bool read = readRows(input, design, error);
  check(read == error.empty(), "an .scl is read or says why not");
  // Runs after a failed read too, so a row stored before the error must already be usable. A row
  // of 0 sites is allowed; a height, width or spacing of 0 is not.
  for (const BookshelfDesign::Row& row : design.rows) {
    check(row.height > 0 && row.siteSpacing > 0 && row.siteWidth > 0 && row.sites >= 0,
          "a row has a height, sites of a width and a spacing, and a count of them");
  }
}

// A placement of three nodes a, b, c: a position for at most each, in numbers.
void placement(TextInput& input) {
  BookshelfDesign design;
  for (const char* name : {"a", "b", "c"}) {
    design.nodes.push_back({name, 1, 1, false, false});
  }
  std::vector<std::optional<BookshelfDesign::Position>> positions;
  PlacementNotes notes;
  std::string error;
  const bool read = readPlacement(input, design, positions, notes, error);
  check(read == error.empty(), "a .pl is read or says why not");
  if (read) {
    // The vector follows the nodes and not the lines of the file: a node without a position keeps
    // an empty slot, so an index means the same node in both.
    check(positions.size() == 3, "a position slot for each node");
    for (const auto& position : positions) {
      // The coordinate is kept as a number and as text, and the two must not drift apart. Should
      // the text not parse, the empty optional is unequal to x and the check fails.
      check(!position || (!std::isnan(position->x) && !std::isnan(position->y) &&
                          parseRealNumber(position->xText) == position->x),
            "a position is the number its text says");
    }
  }
}

// A map of a whole design: each node once, each cell numbered in range.
void designMap(TextInput& input) {
  std::string error;
  const auto map = readDesignMap(input, 1000, error);
  check(map.has_value() == error.empty(), "a map of a design is read or says why not");
  if (map) {
    std::set<std::string> names;
    for (const MappedNode& node : map->nodes) {
      check(names.insert(node.name).second, "each node is named once");
      // An implication: the cell number is checked only for nodes of kind kCell, and other kinds
      // may hold any value there.
      check(node.kind != MappedNode::Kind::kCell || (node.cell >= 1 && node.cell <= 1000),
            "cells are numbered within the netlist");
      check(node.width >= 0 && node.height >= 0, "sizes are not below 0");
    }
    for (const auto& row : map->rows) {
      check(row.height > 0 && row.siteSpacing > 0, "rows have a height and a spacing");
    }
  }
}

// Numbers: what is accepted is written as the rules say.
void numbers(std::string_view bytes) {
  // The limits are the whole 64-bit range, so a value beyond it must be refused and not wrapped; a
  // wrapped one would not print as its own digits.
  if (const auto whole = parseWholeNumber(bytes, INT64_MIN, INT64_MAX)) {
    std::string digits(bytes);
    const std::size_t sign = digits.starts_with('-') ? 1 : 0;
    // Strips leading zeros after the sign but keeps the last digit: "-007" has its first other
    // digit at 3, so two characters go and "-7" is left, while "000" is cut to "0". A leading plus
    // stays in place, so accepting "+5" would fail the comparison.
    digits.erase(sign, std::min(digits.find_first_not_of('0', sign), digits.size() - 1) - sign);
    // "-00" becomes "-0" above, but the parsed value prints as "0", hence the special case.
    check(std::to_string(*whole) == (digits == "-0" ? "0" : digits),
          "a whole number is its digits");
  }
  if (const auto real = parseRealNumber(bytes)) {
    check(!std::isnan(*real), "a real number is a number");
    // Rules out spellings that C's number functions take, such as "inf" or the hexadecimal
    // "0x1p3", as well as spaces.
    check(bytes.find_first_not_of("0123456789+-.eE") == std::string_view::npos,
          "a real number is digits, signs, a point and an exponent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is nothing to pick a reader, and size - 1 below would wrap around.
  if (size == 0) {
    return 0;
  }
  // A view of the fuzzer's buffer, not a copy, so it holds only for the length of this call.
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TextInput input("input", bytes);
  // First bytes below 0x80 pick the first eight readers as they always did,
  // so the committed inputs keep their readers.
  switch (data[0] < 0x80 ? data[0] % 8 : 8 + data[0] % 3) {
    case 0:
      aux(input);
      break;
    case 1:
      nodes(input);
      break;
    case 2:
      nets(input);
      break;
    case 3:
      weights(input);
      break;
    case 4:
      // Gets the raw bytes besides the input, because it reads the report a second time.
      report(input, bytes);
      break;
    case 5:
      map(input);
      break;
    case 6:
      options(bytes);
      break;
    // Cases 8 to 10 need a first byte of 0x80 or more: 0x81 is 129, which leaves 0 on division by
    // 3 and lands here, while 0x80 leaves 2 and goes to case 10.
    case 8:
      rows(input);
      break;
    case 9:
      placement(input);
      break;
    case 10:
      designMap(input);
      break;
    // Reached by remainder 7 alone, as 0 to 6 and 8 to 10 have cases of their own.
    default:
      numbers(bytes);
      break;
  }
  return 0;
}
