#include "model/cell.h"

#include <algorithm>

namespace orvalen {

Cell::Cell(std::int32_t number, std::int32_t a, std::int32_t b)
    : number(number), pins{0, a, 0, 0, b, 0} {}

Cell::Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c)
    : number(number), pins{a, 0, b, 0, c, 0} {}

Cell::Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
    : number(number), pins{a, 0, b, c, 0, d} {}

Cell::Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
           std::int32_t e)
    : number(number), pins{a, 0, b, c, d, e} {}

Cell Cell::withNets(std::int32_t number, std::span<const std::int32_t> nets) {
  std::array<std::int32_t, kMaxNets> n{};
  const std::size_t count = std::min<std::size_t>(nets.size(), kMaxNets);
  std::copy_n(nets.begin(), count, n.begin());
  switch (count) {
    case 5:
      return Cell(number, n[0], n[1], n[2], n[3], n[4]);
    case 4:
      return Cell(number, n[0], n[1], n[2], n[3]);
    case 3:
      return Cell(number, n[0], n[1], n[2]);
    default:
      return Cell(number, n[0], n[1]);
  }
}

int Cell::findNet(std::int32_t net) const {
  for (int slot = 0; slot < kPinSlots; ++slot) {
    if (pins[slot] == net) {
      return slot;
    }
  }
  return kNoPin;
}

}  // namespace orvalen
