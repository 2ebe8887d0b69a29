#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/text_input.h"
#include "model/netlist.h"

namespace orvalen {

// What a final report of orvalen says: the cell numbers row by row from row
// 1, and the cost.
struct FinalReport {
  std::vector<std::vector<std::int32_t>> rows;
  std::int64_t cost = 0;
};

// What a report must fit while it is read, so that memory follows the
// netlist it belongs to: cell numbers from 1 to `cells`, each once, and rows
// of at most `columns` cells.
struct ReportBounds {
  std::int32_t cells = 0;
  std::int32_t columns = 0;
};

// Reads a final report as orvalen writes it on standard output: the lines
// before "Final Solution:" are passed over; then come "Row 1:", "Row 2:" ...
// lines of cells (none empty), blank lines, "Cost of Final Solution: C", and
// after it nothing but blank lines and the running-time line. Nothing, with
// `error` naming the file and the line, when the input holds no such report.
std::optional<FinalReport> readFinalReport(TextInput& input,
                                           const std::optional<ReportBounds>& bounds,
                                           std::string& error);
// The same from the text of a run's standard output, with no bounds.
std::optional<FinalReport> parseFinalReport(const std::string& text);

// A netlist as orvalen places it and export-pl and draw read it: text with no
// NUL byte, with a width, nets and cells, the cells numbered 1 to cellCount
// once each, and weights whose cost fits 64 bits. Its warnings are left out
// (orvalen showed them when it placed it). Nothing, with `error` saying why,
// for any other.
std::optional<Netlist> readPlacedNetlist(const std::string& path, std::string& error);

// Why the report cannot be a placement of the netlist (a cell it places twice
// or not at all, a row wider than the lattice, a cost that is not that of its
// placement), or nothing when it fits.
std::optional<std::string> reportMismatch(const FinalReport& report, const Netlist& netlist);

// A netlist and a report of a placement of it, as export-pl and draw take
// them: the netlist as readPlacedNetlist reads it, the report read within its
// bounds and fitting it.
struct PlacedReport {
  Netlist netlist;
  FinalReport report;
};
std::optional<PlacedReport> readFittingReport(const std::string& netlistPath,
                                              const std::string& reportPath, std::string& error);

}  // namespace orvalen
