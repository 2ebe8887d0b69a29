#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell.h"

namespace orvalen::oracle {

// A netlist read as the format defines it, in two plain passes over its
// bytes: the first finds the columns and the highest net and cell numbers,
// the second (only when all three are above zero) keeps a weight for each of
// the first netCount net lines and a cell for each cell line while the
// lattice of cellCount x columnCount slots has room, writing the warnings in
// line order.
struct PlainNetlist {
  std::int32_t columnCount = 0;
  std::int32_t netCount = 0;
  std::int32_t cellCount = 0;
  std::vector<std::int32_t> weights;
  std::vector<Cell> cells;
  std::string err;
};

PlainNetlist readPlainly(std::string_view bytes);

}  // namespace orvalen::oracle
