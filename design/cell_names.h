#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "design/text_input.h"

namespace orvalen {

// The map from cell numbers to the node names of the design they came from:
// one "number name" line per cell, each number and each name once; blank
// lines are passed over. Numbers above `highestCell` end the reading.
using CellNames = std::map<std::int32_t, std::string>;
std::optional<CellNames> readCellNames(TextInput& input, std::int32_t highestCell,
                                       std::string& error);

// The checks every map makes of its lines: cell numbers from 1 to
// `highestCell`, each once, and no node named twice.
class CellNameCollector {
 public:
  explicit CellNameCollector(std::int32_t highestCell);
  // A cell and its node's name, on the input's current line.
  bool addCell(std::string_view number, std::string_view name, const TextInput& input,
               std::string& error);
  // A node of the design that is no cell (`cell` 0), or the name of one.
  bool addName(std::string_view name, std::int32_t cell, const TextInput& input,
               std::string& error);
  CellNames take() { return std::move(names_); }

 private:
  struct Named {
    std::int32_t cell = 0;
    std::int64_t line = 0;
  };
  std::int32_t highestCell_;
  CellNames names_;
  std::map<std::int32_t, std::int64_t> lineOf_;
  std::unordered_map<std::string, Named> nodeOf_;
};
std::optional<CellNames> parseCellNames(const std::string& text, std::string& error);
// The first cell from 1 to `cellCount` the map names no node for, if any.
std::optional<std::int32_t> firstUnnamedCell(const CellNames& names, std::int32_t cellCount);
std::string formatCellNames(const CellNames& names);

}  // namespace orvalen
