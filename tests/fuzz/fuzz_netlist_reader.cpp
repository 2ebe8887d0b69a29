// The netlist reader on arbitrary bytes: it must never crash, and what it
// loads must be a consistent placement state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "fuzz_input.h"
#include "netlist/netlist_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  PlacementState state;
  std::ostringstream err;
  loadNetlist("fuzz input", state, err, fuzz::openerOf(data, size));
  if (!isUsable(state)) {
    fuzz::check(state.cells.empty() && state.netWeights.empty(), "unusable file kept data");
    return 0;
  }
  const CellLattice& lattice = state.workingLattice;
  fuzz::check(static_cast<std::int64_t>(state.netWeights.size()) <= state.netCount,
              "more weights than nets");
  fuzz::check(lattice.getRows() == state.cellCount && lattice.getColumns() == state.columnCount,
              "lattice size");
  std::size_t placed = 0;
  for (std::int32_t r = 0; r < lattice.getRows() && r <= lattice.occupiedRows(); ++r) {
    const auto row = lattice.row(r);
    fuzz::check(static_cast<std::int64_t>(row.size()) <= lattice.getColumns(), "row too long");
    fuzz::check((r < lattice.occupiedRows()) == !row.empty(), "occupied rows not a prefix");
    for (std::size_t c = 0; c < row.size(); ++c) {
      fuzz::check(lattice.positionOf(row[c]) == Slot{r, static_cast<std::int32_t>(c)},
                  "cell position");
    }
    placed += row.size();
  }
  fuzz::check(placed == state.cells.size(), "every kept cell is placed");
  return 0;
}
