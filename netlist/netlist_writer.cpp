/*
 * Turns a netlist back into file text, reversing the rules a builder applies. netlistText appends
 * the width line, then the nets, then the cells to one string; netsOf recovers each cell's net
 * tokens from its pins, and appendCellLine and appendNumber write them.
 */
#include "netlist/netlist_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "model/netlist_builder.h"

namespace orvalen {
namespace {

void appendNumber(std::string& text, std::int64_t value) {
  std::array<char, 24> digits{};
  // The longest int64 takes 20 characters, so the conversion cannot run out of room and its error
  // code is not checked.
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  text.append(digits.data(), end);
}

// The nets a cell line names to give these pins, by the construction for
// their count (the fewest that do); how many there are.
std::size_t netsOf(const Cell& cell, std::array<std::int32_t, Cell::kMaxNets>& nets) {
  const auto& p = cell.pins;
  // Fewest nets are tried first: pins {0, 7, 0, 0, 9, 0} give N7 N9, and pins that are all 0 stop
  // here as N0 N0.
  if (p[0] == 0 && p[2] == 0 && p[3] == 0 && p[5] == 0) {
    nets = {p[1], p[4]};
    return 2;
  }
  if (p[1] == 0 && p[3] == 0 && p[5] == 0) {
    nets = {p[0], p[2], p[4]};
    return 3;
  }
  if (p[1] == 0 && p[4] == 0) {
    nets = {p[0], p[2], p[3], p[5]};
    return 4;
  }
  // Slot 1 beside others is no construction's: what it holds is left out.
  nets = {p[0], p[2], p[3], p[4], p[5]};
  return 5;
}

void appendCellLine(std::string& text, std::int32_t number, std::span<const std::int32_t> nets) {
  text += 'C';
  appendNumber(text, number);
  for (const std::int32_t net : nets) {
    text += " N";
    appendNumber(text, net);
  }
  text += '\n';
}

}  // namespace

std::string netlistText(const Netlist& netlist, std::optional<std::int32_t> width) {
  const std::int32_t columns = netlist.columnCount();
  std::string text;
  // Division truncates, so for 2 columns a width of 10 is kept, while 12 gives 3 columns and 8 is
  // written instead.
  if (width && NetlistSizes::columnsOf(*width) == columns) {
    appendNumber(text, *width);
  } else {
    appendNumber(text, 4 * static_cast<std::int64_t>(columns));
  }
  text += '\n';
  const std::span<const std::int32_t> weights =
      netlist.isUsable() ? netlist.netWeights() : std::span<const std::int32_t>();
  const std::span<const Cell> cells =
      netlist.isUsable() ? netlist.cells() : std::span<const Cell>();
  // About the bytes of the lines to come.
  text.reserve(text.size() + 8 * weights.size() + 24 * cells.size());
  const auto netCount = static_cast<std::size_t>(std::max(netlist.netCount(), 0));
  for (std::size_t k = 0; k < weights.size(); ++k) {
    text += 'N';
    // With 2 weights and a net count of 5 the lines name N1 and N5.
    appendNumber(text, k + 1 == weights.size() && netCount > weights.size()
                           ? static_cast<std::int64_t>(netCount)
                           : static_cast<std::int64_t>(k + 1));
    text += ' ';
    appendNumber(text, weights[k]);
    text += '\n';
  }
  if (weights.empty() && netCount > 0) {
    text += 'N';
    appendNumber(text, netlist.netCount());
    text += " 0\n";
  }
  std::int32_t highest = 0;
  std::array<std::int32_t, Cell::kMaxNets> nets{};
  for (const Cell& cell : cells) {
    // netsOf overwrites the shared array, whose address stays put, so the order in which the
    // span's arguments are evaluated does not matter.
    appendCellLine(text, cell.number, std::span(nets.data(), netsOf(cell, nets)));
    highest = std::max(highest, cell.number);
  }
  // As highest starts at 0, a cell count of 0 or less adds no line.
  if (netlist.cellCount() > highest) {
    appendCellLine(text, netlist.cellCount(), std::array<std::int32_t, 2>{});
  }
  return text;
}

}  // namespace orvalen
