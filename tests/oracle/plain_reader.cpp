/*
 * Turns netlist text into counts, weights, cells and warnings by reading it twice. The first pass
 * takes the width from the first line and the highest net and cell numbers from the rest. The
 * second needs those limits to decide which weights and cells to keep. Only a line's first letter
 * tells nets from cells.
 */
#include "oracle/plain_reader.h"

#include <algorithm>
#include <span>

#include "model/messages.h"
#include "netlist/line_reader.h"
#include "netlist/number_text.h"

namespace orvalen::oracle {
namespace {

// The tokens of a piece, split at blanks, tabs and line feeds.
std::vector<std::string_view> tokensOf(std::string_view piece) {
  // The tokens are views into the piece and are never empty, which lets callers read a token's
  // first character unchecked.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < piece.size()) {
    const auto separator = [&](std::size_t at) {
      return piece[at] == ' ' || piece[at] == '\t' || piece[at] == '\n';
    };
    if (separator(i)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < piece.size() && !separator(end)) {
      ++end;
    }
    tokens.push_back(piece.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// Drops the first character whatever it is. A lone letter leaves empty text, which reads as 0.
std::int32_t numberAfterLead(std::string_view token) {
  return parseDecimalInteger(token.substr(1));
}

}  // namespace

PlainNetlist readPlainly(std::string_view bytes) {
  PlainNetlist n;
  std::string_view piece;
  {
    LineReader lines(bytes);
    if (lines.next(piece)) {
      const auto tokens = tokensOf(piece);
      // Four units of width make a column and the remainder is dropped: 43 gives 10.
      n.columnCount = tokens.empty() ? 0 : parseDecimalInteger(tokens[0]) / 4;
    }
    while (lines.next(piece)) {
      const auto tokens = tokensOf(piece);
      if (tokens.empty()) {
        continue;
      }
      if (tokens[0][0] == 'N') {
        n.netCount = std::max(n.netCount, numberAfterLead(tokens[0]));
      } else if (tokens[0][0] == 'C') {
        n.cellCount = std::max(n.cellCount, numberAfterLead(tokens[0]));
      }
    }
  }
  // A negative width is unusable too, as the reader takes it.
  if (n.columnCount <= 0 || n.netCount <= 0 || n.cellCount <= 0) {
    return n;
  }
  // Widened before multiplying, since the product of two int32 values may not fit in 32 bits.
  const std::int64_t slots = static_cast<std::int64_t>(n.columnCount) * n.cellCount;
  std::int64_t netLines = 0;
  LineReader lines(bytes);
  // Skips the width line, which the first pass has already used.
  lines.next(piece);
  while (lines.next(piece)) {
    const auto tokens = tokensOf(piece);
    if (tokens.empty()) {
      continue;
    }
    if (tokens[0][0] == 'N') {
      // Net lines should run 1, 2, 3. After N1, a line N3 gives 3 - 1 = 2 against a count of 1 and
      // is warned about, yet its weight is still stored second, by position.
      if (static_cast<std::int64_t>(numberAfterLead(tokens[0])) - 1 != netLines) {
        n.err += messages::kNetOrder;
      }
      if (netLines < n.netCount) {
        n.weights.push_back(tokens.size() > 1 ? parseDecimalInteger(tokens[1]) : 0);
      }
      ++netLines;
    } else if (tokens[0][0] == 'C') {
      // Each cell line beyond the room adds its own warning.
      if (static_cast<std::int64_t>(n.cells.size()) >= slots) {
        n.err += messages::kOutOfRoom;
        continue;
      }
      std::vector<std::int32_t> nets;
      for (std::size_t t = 1; t < tokens.size() && nets.size() < Cell::kMaxNets; ++t) {
        nets.push_back(numberAfterLead(tokens[t]));
      }
      // Missing nets are filled with 0 up to the minimum; those past the maximum were never read.
      nets.resize(std::max<std::size_t>(nets.size(), Cell::kMinNets), 0);
      n.cells.push_back(Cell::withNets(numberAfterLead(tokens[0]), std::span(nets)));
    }
  }
  return n;
}

}  // namespace orvalen::oracle
