/*
 * Builds a random netlist that depends on the shape alone: a fixed seed feeds a single random
 * source, so adding, dropping or moving a draw changes what follows it. Nets are first scattered
 * as small clusters on a square grid of cells, sparse cells are topped up, and the cells then go
 * to the builder in shuffled order. The text form is the same netlist passed through the writer.
 */
#include "bench/netlist_generator.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "anneal/random_source.h"
#include "model/netlist_builder.h"
#include "netlist/netlist_writer.h"

namespace orvalen::bench {
namespace {

constexpr int kMaxNetsPerCell = 5;
constexpr int kNeighbourhood = 2;  // grid distance of a net's members from its centre

}  // namespace

Netlist generateNetlist(const GeneratorShape& shape) {
  RandomSource random;
  random.seedRandom(shape.seed);
  // Two draws make a 30-bit number, enough to index any netlist here.
  auto below = [&](std::int32_t n) {
    const std::int64_t wide =
        (static_cast<std::int64_t>(random.nextRandom()) << 15) | random.nextRandom();
    // Gives 0 to n - 1; n must be above 0.
    return static_cast<std::int32_t>(wide % n);
  };
  // Rounded up so that the grid holds all cells: 10 cells give side 4, with the last row part
  // empty.
  const auto side =
      static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(shape.cells))));
  std::vector<std::vector<std::int32_t>> netsOf(static_cast<std::size_t>(shape.cells));
  auto join = [&](std::int32_t cell, std::int32_t net) {
    auto& nets = netsOf[static_cast<std::size_t>(cell)];
    // A full cell turns the net away, so a net can end with fewer members than were drawn.
    if (nets.size() < kMaxNetsPerCell) {
      nets.push_back(net);
    }
  };
  auto neighbour = [&](std::int32_t cell) {
    const std::int32_t x =
        std::clamp(cell % side + below(2 * kNeighbourhood + 1) - kNeighbourhood, 0, side - 1);
    const std::int32_t y =
        std::clamp(cell / side + below(2 * kNeighbourhood + 1) - kNeighbourhood, 0, side - 1);
    // The last row may be short: with 10 cells and side 4, x 3 and y 2 give 11, cut to 9. The
    // result can be the cell itself.
    return std::min(y * side + x, shape.cells - 1);
  };
  for (std::int32_t net = 1; net <= shape.nets; ++net) {
    const std::int32_t centre = below(shape.cells);
    join(centre, net);
    const std::int32_t others = 1 + below(3);
    for (std::int32_t i = 0; i < others; ++i) {
      join(neighbour(centre), net);
    }
  }
  // Cells left with fewer than two nets join a net of a neighbour, or name
  // their one net twice.
  for (std::int32_t cell = 0; cell < shape.cells; ++cell) {
    auto& nets = netsOf[static_cast<std::size_t>(cell)];
    while (nets.size() < 2) {
      const auto& near = netsOf[static_cast<std::size_t>(neighbour(cell))];
      nets.push_back(!near.empty() ? near.front()
                                   : (nets.empty() ? 1 + below(shape.nets) : nets.front()));
    }
  }
  std::vector<std::int32_t> order(static_cast<std::size_t>(shape.cells));
  for (std::int32_t i = 0; i < shape.cells; ++i) {
    order[static_cast<std::size_t>(i)] = i;
  }
  // A Fisher-Yates shuffle of the order alone; each cell keeps its number and nets.
  for (std::size_t i = order.size(); i > 1; --i) {
    std::swap(order[i - 1], order[static_cast<std::size_t>(below(static_cast<std::int32_t>(i)))]);
  }

  NetlistBuilder builder(shape.width);
  for (std::int32_t net = 1; net <= shape.nets; ++net) {
    builder.addNet(net, 1 + below(3));
  }
  for (const std::int32_t cell : order) {
    builder.addCell(cell + 1, netsOf[static_cast<std::size_t>(cell)]);
  }
  std::ostringstream warnings;  // none: the nets are in order, and the cells fit
  return std::move(builder).build(warnings);
}

std::string generateNetlistText(const GeneratorShape& shape) {
  return netlistText(generateNetlist(shape), shape.width);
}

}  // namespace orvalen::bench
