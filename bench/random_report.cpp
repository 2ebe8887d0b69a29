// Writes the final report of a random placement of a netlist, as orvalen
// would print it, for comparing a placement with what chance gives:
// NETLIST SEED.
#include <algorithm>
#include <iostream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>

#include "anneal/final_report.h"
#include "anneal/placement_cost.h"
#include "netlist/netlist_reader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: orvalen-shuffle NETLIST SEED\n";
    return 2;
  }
  std::ostringstream warnings;
  const orvalen::Netlist netlist = orvalen::loadNetlist(argv[1], warnings);
  // The cost must be known to fit before placementCost works it out below.
  if (!netlist.isUsable() || !orvalen::costFitsIn64Bits(netlist)) {
    std::cerr << "orvalen-shuffle: " << argv[1] << " gives no placement\n";
    return 1;
  }
  std::vector<orvalen::CellId> order(netlist.cells().size());
  std::iota(order.begin(), order.end(), 0);
  // The seed fixes the generator's output, but how std::shuffle uses it is left to the standard
  // library, so another library may give another order.
  std::mt19937 random(static_cast<std::uint32_t>(std::stoul(argv[2])));
  std::shuffle(order.begin(), order.end(), random);
  const auto columns = static_cast<std::size_t>(netlist.columnCount());
  std::vector<std::vector<orvalen::CellId>> ids;
  std::vector<std::vector<std::int32_t>> numbers;
  for (std::size_t i = 0; i < order.size(); ++i) {
    // Starts a new row at each multiple of the column count: 10 cells in 4 columns make rows of 4,
    // 4 and 2. Both lists grow in step, ids for the lattice and cell numbers for the report.
    if (i % columns == 0) {
      ids.emplace_back();
      numbers.emplace_back();
    }
    ids.back().push_back(order[i]);
    numbers.back().push_back(netlist.cell(order[i]).number);
  }
  const auto lattice =
      orvalen::CellLattice::withRows(netlist.columnCount(), netlist.cellCount(), ids);
  orvalen::writeFinalReport(std::cout, numbers, orvalen::placementCost(netlist, lattice));
  // Flushing first lets a failed write show in the exit status.
  std::cout.flush();
  return std::cout ? 0 : 1;
}
