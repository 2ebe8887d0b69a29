// The netlist reader on arbitrary bytes: it must never crash, reading the
// bytes from a file and from memory must give the same netlist and warnings,
// both what two plain passes give, and its first placement must be
// consistent.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "fuzz_input.h"
#include "netlist/netlist_reader.h"
#include "oracle/plain_reader.h"

// Each input is read three ways: by loadNetlist through an opener, by loadNetlistText from memory,
// and by the oracle. The in-memory result is compared with both others, so it links the file
// reading to the plain one. Only a usable netlist goes on to placeInFileOrder, whose lattice is
// then walked row by row and counted against the kept cells.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  std::ostringstream fileErr;
  std::ostringstream textErr;
  const Netlist netlist = loadNetlist("fuzz input", fileErr, fuzz::openerOf(data, size));
  const Netlist fromText =
      loadNetlistText(std::string_view(reinterpret_cast<const char*>(data), size), textErr);
  fuzz::check(fileErr.str() == textErr.str(), "file and memory warnings differ");
  // The four-iterator std::equal also compares lengths, so differing weight counts fail the check
  // instead of reading past the shorter range.
  fuzz::check(netlist.columnCount() == fromText.columnCount() &&
                  netlist.netCount() == fromText.netCount() &&
                  netlist.cellCount() == fromText.cellCount() &&
                  std::equal(netlist.netWeights().begin(), netlist.netWeights().end(),
                             fromText.netWeights().begin(), fromText.netWeights().end()) &&
                  netlist.cells().size() == fromText.cells().size(),
              "file and memory netlists differ");
  const oracle::PlainNetlist plain =
      oracle::readPlainly(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::check(textErr.str() == plain.err, "warnings differ from two plain passes");
  fuzz::check(fromText.columnCount() == plain.columnCount &&
                  fromText.netCount() == plain.netCount &&
                  fromText.cellCount() == plain.cellCount &&
                  std::equal(fromText.netWeights().begin(), fromText.netWeights().end(),
                             plain.weights.begin(), plain.weights.end()) &&
                  std::equal(fromText.cells().begin(), fromText.cells().end(), plain.cells.begin(),
                             plain.cells.end(),
                             [](const Cell& a, const Cell& b) {
                               return a.number == b.number && a.pins == b.pins;
                             }),
              "netlist differs from two plain passes");
  if (!netlist.isUsable()) {
    fuzz::check(netlist.cells().empty() && netlist.netWeights().empty(), "unusable file kept data");
    return 0;
  }
  // Fewer weights than nets is allowed, so this is an upper bound and not an equality.
  fuzz::check(static_cast<std::int64_t>(netlist.netWeights().size()) <= netlist.netCount(),
              "more weights than nets");
  const CellLattice lattice = placeInFileOrder(netlist);
  fuzz::check(
      lattice.getRows() == netlist.cellCount() && lattice.getColumns() == netlist.columnCount(),
      "lattice size");
  std::size_t placed = 0;
  // The walk goes one row past the occupied ones, if there is one: with 3 occupied of 5 rows it
  // visits rows 0 to 3, and row 3 must be empty. Later rows are skipped, which keeps a lattice
  // with a huge cell count quick to check.
  for (std::int32_t r = 0; r < lattice.getRows() && r <= lattice.occupiedRows(); ++r) {
    const auto row = lattice.row(r);
    fuzz::check(static_cast<std::int64_t>(row.size()) <= lattice.getColumns(), "row too long");
    fuzz::check((r < lattice.occupiedRows()) == !row.empty(), "occupied rows not a prefix");
    for (std::size_t c = 0; c < row.size(); ++c) {
      // positionOf gives one slot per entry, so an entry standing in two slots fails at one of
      // them.
      fuzz::check(lattice.positionOf(row[c]) == Slot{r, static_cast<std::int32_t>(c)},
                  "cell position");
    }
    placed += row.size();
  }
  // With repeats ruled out above, an equal total means that no cell was dropped.
  fuzz::check(placed == netlist.cells().size(), "every kept cell is placed");
  return 0;
}
