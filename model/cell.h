#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orvalen {

// One placeable standard cell: its number and the nets on its six pin slots
// (0 on a slot that carries no net). The slots form two groups of three,
// 0-1-2 and 3-4-5; how many nets a cell has decides which slots they take.
struct Cell {
  static constexpr int kPinSlots = 6;
  // What findNet answers when no pin slot holds the net.
  static constexpr int kNoPin = 6;
  static constexpr int kMinNets = 2;
  static constexpr int kMaxNets = 5;

  Cell() = default;
  Cell(std::int32_t number, std::int32_t a, std::int32_t b);
  Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c);
  Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
  Cell(std::int32_t number, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
       std::int32_t e);

  // The construction for nets.size() nets (2 to 5); fewer than two are padded
  // with net 0, more than five are cut to five.
  static Cell withNets(std::int32_t number, std::span<const std::int32_t> nets);

  // Index of the first pin slot holding `net`, or kNoPin. Inline: the cost's
  // set-up asks it for every pin of every cell.
  int findNet(std::int32_t net) const {
    for (int slot = 0; slot < kPinSlots; ++slot) {
      if (pins[static_cast<std::size_t>(slot)] == net) {
        return slot;
      }
    }
    return kNoPin;
  }

  std::int32_t number = 0;
  std::array<std::int32_t, kPinSlots> pins{};
};

// Calls visit(net) once for each net from 1 to `lastNet` that the cell
// carries, in the order of the first pin slot holding it: a net on two pins
// is one net of the cell. Inline: the cost's set-up walks every cell's nets.
template <class Visit>
void forEachDistinctNet(const Cell& cell, std::int64_t lastNet, Visit visit) {
  for (int slot = 0; slot < Cell::kPinSlots; ++slot) {
    const std::int32_t net = cell.pins[static_cast<std::size_t>(slot)];
    if (net < 1 || net > lastNet) {
      continue;
    }
    if (cell.findNet(net) == slot) {  // the first slot holding the net
      visit(net);
    }
  }
}

}  // namespace orvalen
