#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/netlist.h"

namespace orvalen::kit {

// What a final report of orvalen says: the cell numbers row by row from row
// 1, and the cost.
struct FinalReport {
  std::vector<std::vector<std::int32_t>> rows;
  std::int64_t cost = 0;
};

// Reads a final report from the standard output of a run; the running-time
// line and anything before "Final Solution:" are passed over. Nothing when
// the text holds no report.
std::optional<FinalReport> parseFinalReport(const std::string& text);

// A final report read from a file; nothing when the file cannot be read or
// holds no report.
std::optional<FinalReport> readFinalReport(const std::string& path);

// Reads a netlist without its warnings (orvalen showed them when it placed it).
Netlist readNetlistQuietly(const std::string& path);

// The map from cell numbers to the node names of the design they came from:
// one "number name" line per cell.
using CellNames = std::map<std::int32_t, std::string>;
std::optional<CellNames> parseCellNames(const std::string& text, std::string& error);
std::string formatCellNames(const CellNames& names);

// The whole content of a file, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);

}  // namespace orvalen::kit
