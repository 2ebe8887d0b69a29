#include "netlist/netlist_reader.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <string_view>

#include "model/messages.h"
#include "netlist/number_text.h"

namespace orvalen {
namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// Splits a line at runs of blanks, tabs and line feeds.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}

  bool next(std::string_view& token) {
    std::size_t i = 0;
    while (i < rest_.size() && isSeparator(rest_[i])) {
      ++i;
    }
    if (i == rest_.size()) {
      rest_ = {};
      return false;
    }
    std::size_t end = i;
    while (end < rest_.size() && !isSeparator(rest_[end])) {
      ++end;
    }
    token = rest_.substr(i, end - i);
    rest_ = rest_.substr(end);
    return true;
  }

 private:
  std::string_view rest_;
};

// The number after a token's leading character (a net or cell number).
std::int32_t numberAfterLead(std::string_view token) {
  return parseDecimalInteger(token.substr(1));
}

std::int32_t columnsFromWidthLine(LineReader& lines) {
  std::string_view line;
  std::string_view token;
  if (!lines.next(line) || !Tokens(line).next(token)) {
    return 0;  // an empty file or a width line without a token gives no columns
  }
  return parseDecimalInteger(token) / 4;
}

void readNetLine(Tokens& tokens, std::int32_t net, std::int64_t& netLines, PlacementState& state,
                 std::ostream& err) {
  if (static_cast<std::int64_t>(net) - 1 != netLines) {
    err << messages::kNetOrder;
  }
  std::string_view weightToken;
  const std::int32_t weight = tokens.next(weightToken) ? parseDecimalInteger(weightToken) : 0;
  // A net line beyond netCount has no weight entry to fill.
  if (netLines < state.netCount) {
    state.netWeights.push_back(weight);
  }
  ++netLines;
}

void readCellLine(Tokens& tokens, std::int32_t number, PlacementState& state, std::ostream& err) {
  std::array<std::int32_t, Cell::kMaxNets> nets{};
  std::size_t count = 0;
  std::string_view token;
  while (count < nets.size() && tokens.next(token)) {
    nets[count++] = numberAfterLead(token);
  }
  // Missing net tokens of a short line are net 0.
  count = std::max<std::size_t>(count, Cell::kMinNets);
  state.cells.push_back(Cell::withNets(number, std::span(nets.data(), count)));
  const auto id = static_cast<CellId>(state.cells.size() - 1);
  if (!state.workingLattice.insertFirstFree(id)) {
    err << messages::kOutOfRoom;
    state.cells.pop_back();  // nothing refers to it
  }
}

void readNetsAndCells(LineReader& lines, PlacementState& state, std::ostream& err) {
  std::string_view line;
  lines.next(line);  // the width line
  std::int64_t netLines = 0;
  while (lines.next(line)) {
    Tokens tokens(line);
    std::string_view first;
    if (!tokens.next(first)) {
      continue;
    }
    if (first.front() == 'N') {
      readNetLine(tokens, numberAfterLead(first), netLines, state, err);
    } else if (first.front() == 'C') {
      readCellLine(tokens, numberAfterLead(first), state, err);
    }
  }
}

}  // namespace

FilePtr openNetlistFile(const std::string& path) {
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

bool isUsable(const PlacementState& state) {
  return state.columnCount > 0 && state.netCount > 0 && state.cellCount > 0;
}

void scanNetlistSizes(const std::string& path, PlacementState& state, const NetlistOpener& open) {
  state.columnCount = 0;
  state.cellCount = 0;
  state.netCount = 0;
  const FilePtr file = open(path);
  if (!file) {
    return;
  }
  LineReader lines(file.get());
  state.columnCount = columnsFromWidthLine(lines);
  std::string_view line;
  while (lines.next(line)) {
    std::string_view first;
    if (!Tokens(line).next(first)) {
      continue;
    }
    if (first.front() == 'N') {
      state.netCount = std::max(state.netCount, numberAfterLead(first));
    } else if (first.front() == 'C') {
      state.cellCount = std::max(state.cellCount, numberAfterLead(first));
    }
  }
}

void loadNetlist(const std::string& path, PlacementState& state, std::ostream& err,
                 const NetlistOpener& open) {
  scanNetlistSizes(path, state, open);
  if (!isUsable(state)) {
    return;
  }
  const FilePtr file = open(path);
  if (!file) {
    state.columnCount = 0;
    state.netCount = 0;
    state.cellCount = 0;
    return;
  }
  state.netWeights.clear();
  state.cells.clear();
  state.workingLattice.allocate(state.columnCount, state.cellCount);
  LineReader lines(file.get());
  readNetsAndCells(lines, state, err);
}

}  // namespace orvalen
