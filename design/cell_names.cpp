/*
 * Reads, checks and writes the map from cell numbers to node names. readCellNames splits the input
 * into lines and passes each pair to a CellNameCollector, which keeps the line of every accepted
 * number and name so that a repeat can be reported with its first place. The first bad line ends
 * the reading, and the finished map is moved out of the collector at the end.
 */
#include "design/cell_names.h"

#include <string>

namespace orvalen {

CellNameCollector::CellNameCollector(std::int32_t highestCell) : highestCell_(highestCell) {}

// `name` must not be empty, since its first character is looked at without a check. The cell is
// recorded only after every check has passed.
bool CellNameCollector::addCell(std::string_view number, std::string_view name,
                                const TextInput& input, std::string& error) {
  const std::string at = input.name() + " line " + std::to_string(input.lineNumber());
  // Zero parses, but is then refused with the same message as text that is no number.
  const auto parsed = parseWholeNumber(number, 0, INT32_MAX);
  // A name that starts with '#' would be a comment line of the .pl.
  if (!parsed || *parsed < 1 || name.front() == '#') {
    error = at + " is not 'number name'";
    return false;
  }
  const auto cell = static_cast<std::int32_t>(*parsed);
  if (cell > highestCell_) {
    error = at + " names cell " + std::to_string(cell) + ", and the netlist has cells 1 to " +
            std::to_string(highestCell_);
    return false;
  }
  if (const auto first = lineOf_.find(cell); first != lineOf_.end()) {
    error = at + " names cell " + std::to_string(cell) + " again (first on line " +
            std::to_string(first->second) + ")";
    return false;
  }
  if (!addName(name, cell, input, error)) {
    return false;
  }
  lineOf_.emplace(cell, input.lineNumber());
  names_.emplace(cell, std::string(name));
  return true;
}

bool CellNameCollector::addName(std::string_view name, std::int32_t cell, const TextInput& input,
                                std::string& error) {
  if (name.front() == '#') {
    error = input.name() + " line " + std::to_string(input.lineNumber()) + " names node " +
            std::string(name) + ", which a .pl would read as a comment";
    return false;
  }
  // When the name is already there, emplace changes nothing and returns the earlier entry, which
  // supplies the cell and line for the message.
  const auto [named, fresh] = nodeOf_.emplace(std::string(name), Named{cell, input.lineNumber()});
  if (!fresh) {
    error = input.name() + " line " + std::to_string(input.lineNumber()) + " names node " +
            named->first + " again (" +
            (named->second.cell > 0 ? "for cell " + std::to_string(named->second.cell) + " " : "") +
            "on line " + std::to_string(named->second.line) + ")";
    return false;
  }
  return true;
}

std::optional<CellNames> readCellNames(TextInput& input, std::int32_t highestCell,
                                       std::string& error) {
  CellNameCollector collector(highestCell);
  std::string line;
  while (input.next(line)) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.empty()) {
      continue;
    }
    if (words.size() != 2) {
      error =
          input.name() + " line " + std::to_string(input.lineNumber()) + " is not 'number name'";
      return std::nullopt;
    }
    if (!collector.addCell(words[0], words[1], input, error)) {
      return std::nullopt;
    }
  }
  // The loop above ends both at the end of the input and on a read error, so the two are told
  // apart here.
  if (input.failed()) {
    error = input.error();
    return std::nullopt;
  }
  return collector.take();
}

std::optional<CellNames> parseCellNames(const std::string& text, std::string& error) {
  TextInput input("the map", text);
  // No line can be longer than the whole text, so this limit never refuses one.
  input.setLineLimit(text.size());
  return readCellNames(input, INT32_MAX, error);
}

// Relies on the map's ascending keys and walks them in step with `expected`. For cells 1, 2 and 4
// with `cellCount` 4, it stops at 4 with `expected` at 3 and returns 3; a `cellCount` of 0 gives
// nothing.
std::optional<std::int32_t> firstUnnamedCell(const CellNames& names, std::int32_t cellCount) {
  std::int32_t expected = 1;
  for (const auto& [number, name] : names) {
    if (number != expected || expected > cellCount) {
      break;
    }
    ++expected;
  }
  return expected <= cellCount ? std::optional(expected) : std::nullopt;
}

std::string formatCellNames(const CellNames& names) {
  std::string text;
  for (const auto& [number, name] : names) {
    text += std::to_string(number);
    text += ' ';
    text += name;
    text += '\n';
  }
  return text;
}

}  // namespace orvalen
