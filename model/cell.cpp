/*
 * Spreads a cell's two to five nets over its six pin slots in a pattern fixed by their count,
 * which withNets picks from the length of a list.
 */
#include "model/cell.h"

#include <algorithm>

namespace orvalen {

// Two nets take the middle slot of each group, 1 and 4.
Cell::Cell(std::int32_t cellNumber, std::int32_t a, std::int32_t b)
    : number(cellNumber), pins{0, a, 0, 0, b, 0} {}

Cell::Cell(std::int32_t cellNumber, std::int32_t a, std::int32_t b, std::int32_t c)
    : number(cellNumber), pins{a, 0, b, 0, c, 0} {}

Cell::Cell(std::int32_t cellNumber, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    : number(cellNumber), pins{a, 0, b, c, 0, d} {}

Cell::Cell(std::int32_t cellNumber, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
           std::int32_t e)
    : number(cellNumber), pins{a, 0, b, c, d, e} {}

Cell Cell::withNets(std::int32_t cellNumber, std::span<const std::int32_t> nets) {
  std::array<std::int32_t, kMaxNets> n{};
  const std::size_t count = std::min<std::size_t>(nets.size(), kMaxNets);
  std::copy_n(nets.begin(), count, n.begin());
  switch (count) {
    case 5:
      return Cell(cellNumber, n[0], n[1], n[2], n[3], n[4]);
    case 4:
      return Cell(cellNumber, n[0], n[1], n[2], n[3]);
    case 3:
      return Cell(cellNumber, n[0], n[1], n[2]);
    // Lists shorter than two also end here: n starts as zeros, so a lone net 7 gives pins {0, 7,
    // 0, 0, 0, 0}.
    default:
      return Cell(cellNumber, n[0], n[1]);
  }
}

}  // namespace orvalen
