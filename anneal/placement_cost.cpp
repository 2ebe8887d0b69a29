#include "anneal/placement_cost.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace orvalen {

std::int64_t uncarriedNetSpan(std::int32_t rows, std::int32_t columns) {
  const std::int64_t maxX = -1;
  const std::int64_t maxY = -1;
  const std::int64_t minX = 4 * static_cast<std::int64_t>(columns) + 40;
  const std::int64_t minY = 4 * static_cast<std::int64_t>(rows) + 40;
  return (maxX - minX) + (maxY - minY);
}

std::int64_t placementCost(const Netlist& netlist, const CellLattice& lattice) {
  const std::int64_t nets = netlist.weightedNetCount();
  struct Extent {
    std::int64_t minRow = std::numeric_limits<std::int64_t>::max(), maxRow = -1;
    std::int64_t minColumn = std::numeric_limits<std::int64_t>::max(), maxColumn = -1;
  };
  std::vector<Extent> extents(static_cast<std::size_t>(nets));
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    const std::span<const CellId> cells = lattice.row(r);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      forEachDistinctNet(netlist.cell(cells[c]), nets, [&](std::int32_t net) {
        Extent& e = extents[static_cast<std::size_t>(net - 1)];
        const auto column = static_cast<std::int64_t>(c);
        e.minRow = std::min<std::int64_t>(e.minRow, r);
        e.maxRow = std::max<std::int64_t>(e.maxRow, r);
        e.minColumn = std::min(e.minColumn, column);
        e.maxColumn = std::max(e.maxColumn, column);
      });
    }
  }
  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  std::int64_t total = 0;
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const Extent& e = extents[k];
    const std::int64_t netSpan =
        e.maxRow < 0 ? empty : 4 * ((e.maxColumn - e.minColumn) + (e.maxRow - e.minRow));
    total += netSpan * netlist.netWeights()[k];
  }
  return total;
}

bool costFitsIn64Bits(const Netlist& netlist) {
  const std::int32_t rows = netlist.cellCount();
  const std::int32_t columns = netlist.columnCount();
  const std::int64_t nets = netlist.weightedNetCount();
  std::vector<char> carried(static_cast<std::size_t>(nets), 0);
  for (const Cell& cell : netlist.cells()) {
    forEachDistinctNet(cell, nets,
                       [&](std::int32_t net) { carried[static_cast<std::size_t>(net - 1)] = 1; });
  }
  // A carried net spans at most the rows and columns that cells can occupy.
  const auto placed = static_cast<std::int64_t>(netlist.cells().size());
  const std::int64_t widest = 4 * ((std::min<std::int64_t>(rows, placed) - 1) +
                                   (std::min<std::int64_t>(columns, placed) - 1));
  const std::int64_t empty = -uncarriedNetSpan(rows, columns);
  std::int64_t bound = 0;
  for (std::size_t k = 0; k < carried.size(); ++k) {
    std::int64_t term = 0;
    if (__builtin_mul_overflow(std::abs(static_cast<std::int64_t>(netlist.netWeights()[k])),
                               carried[k] ? widest : empty, &term) ||
        __builtin_add_overflow(bound, term, &bound)) {
      return false;
    }
  }
  return true;
}

std::int64_t PlacementCost::span(const Box& box) {
  return 4 * ((static_cast<std::int64_t>(box.maxColumn) - box.minColumn) +
              (static_cast<std::int64_t>(box.maxRow) - box.minRow));
}

namespace {

// Four 32-bit lanes: two slots of a small net (row, column, row, column).
// The extent of a small net is then a handful of lane-wise minima and maxima
// instead of a chain of scalar comparisons.
using Lanes = std::int32_t __attribute__((vector_size(16)));

struct alignas(64) SlotLanes {
  std::array<std::int32_t, 4> low;     // slots 0 and 1
  std::array<std::int32_t, 4> high;    // slots 2 and 3
  std::array<std::int16_t, 8> narrow;  // all four in 16 bits
};

// min(a - b, 0), for a and b of one sign (so that a - b cannot overflow):
// what lifts b to the greater of the two and lowers a to the lesser.
Lanes belowZero(Lanes a, Lanes b) {
  const Lanes difference = a - b;
  return difference & (difference >> 31);
}

// For each set of a small net's slots (bit k for slot k), the lanes that a
// cell in those slots writes.
constexpr std::array<SlotLanes, 16> kSlotMasks = [] {
  std::array<SlotLanes, 16> masks{};
  for (std::size_t set = 0; set < masks.size(); ++set) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::int32_t lanes = (set >> k & 1) != 0 ? -1 : 0;
      std::array<std::int32_t, 4>& half = k < 2 ? masks[set].low : masks[set].high;
      half[2 * (k % 2)] = lanes;
      half[2 * (k % 2) + 1] = lanes;
      masks[set].narrow[2 * k] = static_cast<std::int16_t>(lanes);
      masks[set].narrow[2 * k + 1] = static_cast<std::int16_t>(lanes);
    }
  }
  return masks;
}();

}  // namespace

inline std::uint32_t PlacementCost::extentOfLanes(Lanes low, Lanes high) {
  // Slots are never negative. The lesser and greater of slots 0 and 2, and
  // of 1 and 3, row and column each; then the greatest rows and columns
  // beside the negated least, so that one more lane-wise maximum and a sum
  // of lanes give (greatest - least) for rows plus the same for columns.
  const Lanes lift = belowZero(low, high);
  const Lanes least = high + lift;
  const Lanes most = low - lift;
  const Lanes negatedLeast = -least;
  const Lanes upper = __builtin_shufflevector(most, negatedLeast, 0, 1, 4, 5);
  const Lanes lower = __builtin_shufflevector(most, negatedLeast, 2, 3, 6, 7);
  const Lanes extremes = upper - belowZero(upper, lower);
  // Rows spanned in lane 0, columns in lane 1: each below 2^31, their sum
  // below 2^32.
  const Lanes spanned = extremes + __builtin_shufflevector(extremes, extremes, 2, 3, 0, 1);
  return static_cast<std::uint32_t>(spanned[0]) + static_cast<std::uint32_t>(spanned[1]);
}

inline PlacementCost::NarrowLanes PlacementCost::narrowLanesOf(Slot at) {
  const auto row = static_cast<std::int16_t>(at.row - kNarrowShift);
  const auto column = static_cast<std::int16_t>(at.column - kNarrowShift);
  return NarrowLanes{row, column, row, column, row, column, row, column};
}

inline std::uint32_t PlacementCost::extentOfNarrowLanes(NarrowLanes slots) {
  using Unsigned = std::uint16_t __attribute__((vector_size(16)));
  // Lanes 0 and 1 end up with the row and column extremes of all four.
  const NarrowLanes other = __builtin_shufflevector(slots, slots, 4, 5, 6, 7, 0, 1, 2, 3);
  NarrowLanes least = slots < other ? slots : other;
  NarrowLanes most = slots > other ? slots : other;
  const NarrowLanes leastOther = __builtin_shufflevector(least, least, 2, 3, 0, 1, 6, 7, 4, 5);
  const NarrowLanes mostOther = __builtin_shufflevector(most, most, 2, 3, 0, 1, 6, 7, 4, 5);
  least = least < leastOther ? least : leastOther;
  most = most > mostOther ? most : mostOther;
  // Each difference lies in 0 to 65535: exact in 16 unsigned bits.
  const Unsigned spanned = reinterpret_cast<Unsigned>(most) - reinterpret_cast<Unsigned>(least);
  return std::uint32_t{spanned[0]} + std::uint32_t{spanned[1]};
}

inline std::uint32_t PlacementCost::extentOfSlots(const NarrowSlots& slots) {
  NarrowLanes lanes;
  std::memcpy(&lanes, slots.data(), sizeof lanes);
  return extentOfNarrowLanes(lanes);
}

inline PlacementCost::NarrowLanes PlacementCost::lanesOf(const NarrowSlots& slots) {
  NarrowLanes lanes;
  std::memcpy(&lanes, slots.data(), sizeof lanes);
  return lanes;
}

inline void PlacementCost::storeLanes(NarrowSlots& slots, NarrowLanes lanes) {
  std::memcpy(slots.data(), &lanes, sizeof lanes);
}

inline std::uint32_t PlacementCost::writeSlots(NarrowSlots& slots, std::int32_t slotSet,
                                               NarrowLanes written, NarrowLanes current) {
  const auto mask =
      std::bit_cast<NarrowLanes>(kSlotMasks[static_cast<std::size_t>(slotSet)].narrow);
  const NarrowLanes lanes = (written & mask) | (current & ~mask);
  storeLanes(slots, lanes);
  return extentOfNarrowLanes(lanes);
}

inline std::uint32_t PlacementCost::writeSlots(NarrowSlots& slots, std::int32_t slotSet,
                                               NarrowLanes written) {
  return writeSlots(slots, slotSet, written, lanesOf(slots));
}

inline std::uint32_t PlacementCost::extentOfSlots(const WideSlots& slots) {
  // All four slots of a small net hold cells of the net (see SmallShape), so
  // no count is needed.
  Lanes low;
  Lanes high;
  std::memcpy(&low, slots.data(), sizeof low);
  std::memcpy(&high, slots.data() + 2, sizeof high);
  return extentOfLanes(low, high);
}

// Lanes hold a large net's box as (minRow, maxRow, minColumn, maxColumn) with
// the maxima negated, so that every lane is a minimum and takes the same
// steps. The tests are arithmetic, not branches: which way they go depends on
// where a random move took a cell, which no predictor can learn.
inline bool PlacementCost::moveMember(Box& box, EdgeCounts& edges, Slot from, Slot to) {
  const Lanes negated{0, -1, 0, -1};
  const auto turned = [&](Lanes lanes) { return (lanes ^ negated) - negated; };
  Lanes extremes;
  Lanes counts;
  std::memcpy(&extremes, &box, sizeof extremes);
  std::memcpy(&counts, &edges, sizeof counts);
  extremes = turned(extremes);
  const Lanes added = turned(Lanes{to.row, to.row, to.column, to.column});
  const Lanes removed = turned(Lanes{from.row, from.row, from.column, from.column});
  // The new slot first, which keeps the counts right when the cell stays on
  // an edge: beyond an edge it is the only cell there, on it one more.
  const Lanes beyond = added < extremes;
  const Lanes on = added == extremes;  // -1 where true
  counts = (beyond & 1) | (~beyond & (counts - on));
  extremes = (added & beyond) | (extremes & ~beyond);
  const Lanes left = removed == extremes;
  counts += left;
  const Lanes emptied = left & (counts == 0);
  extremes = turned(extremes);
  std::memcpy(&box, &extremes, sizeof extremes);
  std::memcpy(&edges, &counts, sizeof counts);
  return (emptied[0] | emptied[1] | emptied[2] | emptied[3]) == 0;
}

inline PlacementCost::WideLanes PlacementCost::lanesOf(const WideSlots& slots) {
  WideLanes lanes;
  std::memcpy(&lanes.low, slots.data(), sizeof lanes.low);
  std::memcpy(&lanes.high, slots.data() + 2, sizeof lanes.high);
  return lanes;
}

inline void PlacementCost::storeLanes(WideSlots& slots, const WideLanes& lanes) {
  std::memcpy(static_cast<void*>(slots.data()), &lanes.low, sizeof lanes.low);
  std::memcpy(static_cast<void*>(slots.data() + 2), &lanes.high, sizeof lanes.high);
}

inline std::uint32_t PlacementCost::writeSlots(WideSlots& slots, std::int32_t slotSet,
                                               Lanes written, const WideLanes& current) {
  const SlotLanes& masks = kSlotMasks[static_cast<std::size_t>(slotSet)];
  const auto lowMask = std::bit_cast<Lanes>(masks.low);
  const auto highMask = std::bit_cast<Lanes>(masks.high);
  const WideLanes lanes{(written & lowMask) | (current.low & ~lowMask),
                        (written & highMask) | (current.high & ~highMask)};
  storeLanes(slots, lanes);
  return extentOfLanes(lanes.low, lanes.high);
}

inline std::uint32_t PlacementCost::writeSlots(WideSlots& slots, std::int32_t slotSet,
                                               Lanes written) {
  return writeSlots(slots, slotSet, written, lanesOf(slots));
}

void PlacementCost::rebuildLarge(LargeNet& net) const {
  // Two slots to a vector (row, column, row, column); slots are never
  // negative, so differences fit and belowZero gives minima and maxima. An
  // odd last slot is taken twice for the extremes and counted on its own.
  const Slot* const slots = members_.data() + net.firstMember;
  const auto count = static_cast<std::size_t>(net.memberCount);
  const auto pairAt = [&](std::size_t k) {
    Lanes pair;
    std::memcpy(&pair, slots + k, sizeof pair);
    return pair;
  };
  const Slot odd = slots[count - 1];
  Lanes least = count % 2 == 0 ? pairAt(0) : wideLanesOf(odd);
  Lanes most = least;
  for (std::size_t k = 0; k + 1 < count; k += 2) {
    const Lanes pair = pairAt(k);
    least += belowZero(pair, least);
    most -= belowZero(most, pair);
  }
  least += belowZero(__builtin_shufflevector(least, least, 2, 3, 0, 1), least);
  most -= belowZero(most, __builtin_shufflevector(most, most, 2, 3, 0, 1));
  const Lanes leastTwice = __builtin_shufflevector(least, least, 0, 1, 0, 1);
  const Lanes mostTwice = __builtin_shufflevector(most, most, 0, 1, 0, 1);
  Lanes onLeast{0, 0, 0, 0};
  Lanes onMost{0, 0, 0, 0};
  const auto countEdges = [&](Lanes pair) {
    onLeast -= pair == leastTwice;
    onMost -= pair == mostTwice;
  };
  for (std::size_t k = 0; k + 1 < count; k += 2) {
    countEdges(pairAt(k));
  }
  const Box box{least[0], most[0], least[1], most[1]};
  EdgeCounts edges{onLeast[0] + onLeast[2], onMost[0] + onMost[2], onLeast[1] + onLeast[3],
                   onMost[1] + onMost[3]};
  if (count % 2 != 0) {
    edges.onMinRow += odd.row == box.minRow;
    edges.onMaxRow += odd.row == box.maxRow;
    edges.onMinColumn += odd.column == box.minColumn;
    edges.onMaxColumn += odd.column == box.maxColumn;
  }
  net.shape = LargeShape{box, edges};
}

namespace {

// The slots a small net's first cell takes, for nets of 1 to 4 cells: slot
// 0 and the slots that no cell of the net takes. A later cell r takes slot r.
constexpr std::int32_t firstMemberSlots(std::int32_t members) {
  return 1 | (0b1111 & ~((1 << members) - 1));
}

}  // namespace

void PlacementCost::refuseSixNets(const Cell& cell, std::span<const std::int32_t> weights) {
  // Six distinct nets on six pins: refused when all six carry weight.
  for (const std::int32_t net : cell.pins) {
    if (weights[static_cast<std::size_t>(net - 1)] == 0) {
      return;
    }
  }
  throw std::invalid_argument("cell " + std::to_string(cell.number) +
                              " carries six nets; a cell carries at most five");
}

void PlacementCost::build(const Netlist& netlist, const CellLattice& lattice) {
  const std::int64_t weighted = netlist.weightedNetCount();
  const std::span<const Cell> cells =
      netlist.cells().first(static_cast<std::size_t>(lattice.placedCells()));
  const std::span<const std::int32_t> weights = netlist.netWeights();
  // A cell's nets lie anywhere in the tables below, and a large netlist's
  // tables are far larger than the caches: each pass asks for the entries of
  // the cell a few places ahead, so that many of them are on their way at
  // once instead of one at a time.
  constexpr std::size_t kAhead = 8;
  std::vector<std::int32_t> dense(static_cast<std::size_t>(weighted), 0);
  const auto fetchAhead = [&](std::size_t id) {
    if (id + kAhead < cells.size()) {
      // Every pin, a net repeated or not: cheaper than finding which repeat.
      for (const std::int32_t net : cells[id + kAhead].pins) {
        if (net >= 1 && net <= weighted) {
          __builtin_prefetch(dense.data() + (net - 1));
        }
      }
    }
  };

  // How many placed cells carry each net.
  for (std::size_t id = 0; id < cells.size(); ++id) {
    fetchAhead(id);
    int distinct = 0;
    forEachDistinctNet(cells[id], weighted, [&](std::int32_t net) {
      ++dense[static_cast<std::size_t>(net - 1)];
      ++distinct;
    });
    if (distinct > Cell::kMaxNets) [[unlikely]] {
      refuseSixNets(cells[id], weights);
    }
  }
  // 16-bit slots while every cell stands in a row and a column from 0 to
  // 65535; a lattice handed over with longer rows, or a move that later
  // takes a cell further, turns the slots to 32 bits (see update).
  std::uint32_t bits = 0;
  for (std::size_t id = 0; id < cells.size(); ++id) {
    bits |= slotBits(lattice.positionOf(static_cast<CellId>(id)));
  }
  narrow_ = bits <= kNarrowMost;
  // A move takes a cell to a row of the lattice and to a column at most its
  // row's length, which no more than the placed cells can make: where both
  // stay below 65536, no move can take a cell beyond 16 bits.
  narrowForGood_ = narrow_ && lattice.getRows() <= static_cast<std::int32_t>(kNarrowMost) + 1 &&
                   cells.size() <= std::size_t{kNarrowMost};
  std::size_t smallCount = 0;
  std::size_t largeCount = 0;
  for (std::size_t k = 0; k < dense.size(); ++k) {
    if (dense[k] > 1 && weights[k] != 0) {
      ++(dense[k] <= kInlineMembers ? smallCount : largeCount);
    }
  }
  // The nets that carry weight and at least two placed cells, each kind
  // numbered in net number order: dense[k] becomes a small net's number, or
  // -2 - a large net's, or -1. Each record is written once, as it is made
  // (filling a large table with zeros first costs a pass of its own). Nets
  // no placed cell carries add a constant; a net of one cell spans nothing
  // wherever the cell stands, so no move need touch it.
  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  total_ = 0;
  narrowNets_.clear();
  wideNets_.clear();
  largeNets_.clear();
  if (narrow_) {
    narrowNets_.reserve(smallCount);
  } else {
    wideNets_.reserve(smallCount);
  }
  largeNets_.reserve(largeCount);
  std::int32_t external = 0;
  for (std::size_t k = 0; k < dense.size(); ++k) {
    const std::int32_t members = dense[k];
    if (members <= 1 || weights[k] == 0) {
      total_ += members == 0 ? empty * weights[k] : 0;
      dense[k] = -1;
    } else if (members <= kInlineMembers) {
      if (narrow_) {
        dense[k] = static_cast<std::int32_t>(narrowNets_.size());
        narrowNets_.push_back(NarrowNet{{}, weights[k], 0, members});
      } else {
        dense[k] = static_cast<std::int32_t>(wideNets_.size());
        wideNets_.push_back(WideNet{{}, weights[k], 0, members});
      }
    } else {
      dense[k] = -2 - static_cast<std::int32_t>(largeNets_.size());
      largeNets_.push_back(LargeNet{weights[k], 0, {}, 0, members, external});
      external += members;
    }
  }

  // The tracked nets of each cell, from the small table.
  members_.assign(static_cast<std::size_t>(external), Slot{});
  cellNets_.clear();
  cellNets_.reserve(cells.size());
  for (std::size_t id = 0; id < cells.size(); ++id) {
    fetchAhead(id);
    CellNets& memberships = cellNets_.emplace_back();
    forEachDistinctNet(cells[id], weighted, [&](std::int32_t number) {
      const std::int32_t n = dense[static_cast<std::size_t>(number - 1)];
      if (n != -1) {
        memberships.nets[memberships.count++] = n;
      }
    });
  }
  if (narrow_) {
    placeMembers(narrowNets_, lattice);
  } else {
    placeMembers(wideNets_, lattice);
  }
  stamp_ = 0;
  // Nothing to take back yet: a revert now leaves the cost as it is.
  savedTotal_ = total_;
  forgetUpdate();
  measureTables();
}

template <class Small>
void PlacementCost::placeMembers(std::vector<Small>& smallNets, const CellLattice& lattice) {
  // With the memberships at hand a few cells ahead, the nets themselves; a
  // membership names a small net by its number, a large one by -2 - its
  // number. A net's stamp counts the members placed so far.
  constexpr std::size_t kAhead = 8;
  const auto record = [&](std::int32_t n) -> const void* {
    return n >= 0 ? static_cast<const void*>(smallNets.data() + n)
                  : static_cast<const void*>(largeNets_.data() + (-2 - n));
  };
  farMembers_.clear();
  for (std::size_t id = 0; id < cellNets_.size(); ++id) {
    if (id + kAhead < cellNets_.size()) {
      const CellNets& ahead = cellNets_[id + kAhead];
      for (std::size_t i = 0; i < ahead.count; ++i) {
        __builtin_prefetch(record(ahead.nets[i]));
      }
    }
    const Slot at = lattice.positionOf(static_cast<CellId>(id));
    CellNets& memberships = cellNets_[id];
    // Small nets go to the front of the record as they come, large ones
    // aside and then after them.
    std::array<std::int32_t, Cell::kMaxNets> largeNumbers{};
    std::array<std::uint16_t, Cell::kMaxNets> largeRanks{};
    std::size_t small = 0;
    std::size_t larges = 0;
    for (std::size_t i = 0; i < memberships.count; ++i) {
      const std::int32_t n = memberships.nets[i];
      if (n >= 0) {
        Small& net = smallNets[static_cast<std::size_t>(n)];
        const auto member = static_cast<std::int32_t>(net.stamp++);
        // The first cell of the net also fills the slots no cell takes.
        const std::int32_t slotSet = member == 0 ? firstMemberSlots(net.memberCount) : 1 << member;
        if constexpr (std::is_same_v<Small, NarrowNet>) {
          writeSlots(net.shape.slots, slotSet, narrowLanesOf(at));
        } else {
          writeSlots(net.shape.slots, slotSet, wideLanesOf(at));
        }
        memberships.nets[small] = n;
        memberships.where[small] = static_cast<std::uint16_t>(slotSet);
        ++small;
      } else {
        const std::int32_t number = -2 - n;
        LargeNet& net = largeNets_[static_cast<std::size_t>(number)];
        const std::uint32_t rank = net.stamp++;
        const std::int32_t index = static_cast<std::int32_t>(rank) + net.firstMember;
        members_[static_cast<std::size_t>(index)] = at;
        if (rank >= kFarRank) {
          farMembers_.push_back(FarMember{static_cast<CellId>(id), number, index});
        }
        largeNumbers[larges] = number;
        largeRanks[larges] = static_cast<std::uint16_t>(std::min<std::uint32_t>(rank, kFarRank));
        ++larges;
      }
    }
    std::copy_n(largeNumbers.begin(), larges, memberships.nets.begin() + small);
    std::copy_n(largeRanks.begin(), larges, memberships.where.begin() + small);
    memberships.smallCount = static_cast<std::uint8_t>(small);
  }
  for (Small& net : smallNets) {
    net.stamp = 0;
    net.shape.extent = extentOfSlots(net.shape.slots);
    total_ += 4 * std::int64_t{net.shape.extent} * net.weight;
  }
  for (LargeNet& net : largeNets_) {
    net.stamp = 0;
    rebuildLarge(net);
    total_ += span(net.shape.box) * net.weight;
  }
}

std::int32_t PlacementCost::farMember(CellId cell, std::int32_t net) const {
  auto at = std::lower_bound(farMembers_.begin(), farMembers_.end(), cell,
                             [](const FarMember& m, CellId c) { return m.cell < c; });
  while (at->net != net) {  // the cell has an entry for each of its far nets
    ++at;
  }
  return at->index;
}

void PlacementCost::measureTables() {
  constexpr std::size_t kCacheBytes = std::size_t{512} << 10;
  const std::size_t tableBytes =
      narrowNets_.size() * sizeof(NarrowNet) + wideNets_.size() * sizeof(WideNet) +
      largeNets_.size() * sizeof(LargeNet) + cellNets_.size() * sizeof(CellNets);
  fitsInCache_ = tableBytes <= kCacheBytes;
  boxesAtTouchFit_ = tableBytes <= kLastLevelCacheBytes;
}

void PlacementCost::forgetUpdate() {
  smallTouched_ = 0;
  largeTouched_ = savedNets_.size();
  savedMemberCount_ = 0;
}

void PlacementCost::startUpdate(std::size_t shifts) {
  savedTotal_ = total_;
  // Room for every net of every shifted cell, so that the update can write
  // its records without asking.
  const std::size_t most = shifts * Cell::kMaxNets;
  if (savedNets_.size() < most) {
    savedNets_.resize(most, SavedNet{});
    touched_.resize(most);
    savedMembers_.resize(most);
  }
  forgetUpdate();
  if (++stamp_ == 0) {
    // The stamps wrapped: no net may look touched by this update.
    const auto clear = [](auto& nets) {
      for (auto& net : nets) {
        net.stamp = 0;
      }
    };
    clear(narrowNets_);
    clear(wideNets_);
    clear(largeNets_);
    stamp_ = 1;
  }
}

void PlacementCost::widen() {
  wideNets_.clear();
  wideNets_.reserve(narrowNets_.size());
  for (const NarrowNet& net : narrowNets_) {
    WideNet& wide = wideNets_.emplace_back(WideNet{{}, net.weight, net.stamp, net.memberCount});
    wide.shape.extent = net.shape.extent;
    for (std::size_t k = 0; k < kInlineMembers; ++k) {
      wide.shape.slots[k] =
          Slot{net.shape.slots[2 * k] + kNarrowShift, net.shape.slots[2 * k + 1] + kNarrowShift};
    }
  }
  narrowNets_ = {};
  narrow_ = false;
  narrowForGood_ = false;
  measureTables();
}

void PlacementCost::update(std::span<const CellShift> shifts) {
  if (narrow_ && !narrowForGood_) {
    std::uint32_t bits = 0;
    for (const CellShift& shift : shifts) {
      bits |= slotBits(shift.to);
    }
    if (bits > kNarrowMost) {
      widen();
    }
  }
  // Where the tables stay in a core's cache, a pass at the end costs more
  // than working a net out again when a move touches it twice.
  // Tables that fit a core's cache are also fetched ahead by no update.
  if (fitsInCache_) {
    narrow_ ? updateWith<true, true, false>(shifts) : updateWith<true, false, false>(shifts);
    return;
  }
  const bool atTouch = boxesAtTouchFit_ && shifts.size() > kShiftsForBoxesAtTouch;
  if (narrow_) {
    atTouch ? updateWith<true, true, true>(shifts) : updateWith<false, true, true>(shifts);
  } else {
    atTouch ? updateWith<true, false, true>(shifts) : updateWith<false, false, true>(shifts);
  }
}

template <bool kBoxAtTouch, bool kNarrow, bool kFetchAhead>
void PlacementCost::updateWith(std::span<const CellShift> shifts) {
  startUpdate(shifts.size());
  // The change in spans of large nets, and in extents (quarter spans) of
  // small ones.
  std::int64_t change = 0;
  std::int64_t smallChange = 0;
  // The tables and counts in locals: the loops store through pointers the
  // compiler cannot tell from this object's fields, which it would otherwise
  // read again after every store.
  auto* const smallNets = [&] {
    if constexpr (kNarrow) {
      return narrowNets_.data();
    } else {
      return wideNets_.data();
    }
  }();
  // A small net's shape as undo gives it back, field by field: a load that
  // spans two earlier stores (the slots and the extent of a net touched just
  // before) waits for both to reach the cache.
  // The slots are loaded once, before any store the compiler cannot tell
  // from them, and serve both the record and the new slots.
  const auto keep = [](SavedNet& saved, const auto& lanes, std::uint32_t extent) {
    if constexpr (kNarrow) {
      storeLanes(saved.narrow.slots, lanes);
      saved.narrow.extent = extent;
    } else {
      storeLanes(saved.wide.slots, lanes);
      saved.wide.extent = extent;
    }
  };
  const auto keptExtent = [](const SavedNet& saved) {
    return kNarrow ? saved.narrow.extent : saved.wide.extent;
  };
  LargeNet* const largeNets = largeNets_.data();
  // Where the nets of each kind start, and the size of a record of each as
  // a shift: large first.
  const std::uintptr_t tables[2] = {reinterpret_cast<std::uintptr_t>(largeNets),
                                    reinterpret_cast<std::uintptr_t>(smallNets)};
  static_assert(sizeof(LargeNet) == 64 && (sizeof *smallNets == 32 || sizeof *smallNets == 64));
  constexpr unsigned recordShifts[2] = {6, sizeof *smallNets == 32 ? 5u : 6u};
  Slot* const members = members_.data();
  const CellNets* const cellNets = cellNets_.data();
  const std::uint32_t stamp = stamp_;
  SavedMember* const savedMembers = savedMembers_.data();
  std::size_t savedMemberCount = 0;
  // Small nets are written down from the front of the saved records, large
  // ones from the back, so that the box of each kind is brought up to date
  // in its own loop without asking which kind a net is.
  SavedNet* const saved = savedNets_.data();
  std::int32_t* const touched = touched_.data();
  const std::size_t savedCount = savedNets_.size();
  std::size_t small = 0;
  std::size_t large = savedCount;
  // A long row shift of a large netlist walks cells scattered in memory:
  // fetch each cell's memberships, and then its nets, a few cells ahead.
  constexpr std::size_t kMembershipsAhead = 8;
  constexpr std::size_t kNetsAhead = 4;
  for (std::size_t s = 0; s < shifts.size(); ++s) {
    if (kFetchAhead && s + kMembershipsAhead < shifts.size()) {
      __builtin_prefetch(&cellNets[static_cast<std::size_t>(shifts[s + kMembershipsAhead].cell)]);
    }
    if (kFetchAhead && s + kNetsAhead < shifts.size()) {
      // All five entries, used or not (an unused one names net 0 of the
      // large table, or the small one for a cell with no large net): a fixed
      // count of prefetches costs less than a loop whose end is hard to guess.
      // The table is chosen by indexing, as a branch on it would be guessed
      // wrong every other cell.
      const CellNets& ahead = cellNets[static_cast<std::size_t>(shifts[s + kNetsAhead].cell)];
      for (std::size_t i = 0; i < ahead.nets.size(); ++i) {
        const auto net = static_cast<std::uintptr_t>(ahead.nets[i]);
        const std::size_t inSmall = static_cast<std::int32_t>(i) < ahead.smallCount;
        __builtin_prefetch(
            reinterpret_cast<const void*>(tables[inSmall] + (net << recordShifts[inSmall])));
      }
    }
    const CellShift& shift = shifts[s];
    const CellNets& memberships = cellNets[static_cast<std::size_t>(shift.cell)];
    const std::int32_t smallCount = memberships.smallCount;
    const std::int32_t count = memberships.count;
    const auto written = [&] {
      if constexpr (kNarrow) {
        return narrowLanesOf(shift.to);
      } else {
        return wideLanesOf(shift.to);
      }
    }();
    std::int32_t i = 0;
    for (; i < smallCount; ++i) {
      const std::int32_t n = memberships.nets[static_cast<std::size_t>(i)];
      auto& net = smallNets[n];
      // The net as it was is written down every time and kept only the first
      // time: cheaper than a branch that goes either way.
      const auto lanes = lanesOf(net.shape.slots);
      const std::uint32_t extentBefore = net.shape.extent;
      keep(saved[small], lanes, extentBefore);
      touched[small] = n;
      if constexpr (kBoxAtTouch) {
        // Every touch is kept, a net touched twice twice: undo restores them
        // last to first, so the net gets back the shape it had before the
        // first. No stamp to read and write.
        ++small;
      } else {
        // The boxes are worked out once a net at the end: each net is kept
        // once, at its first touch.
        small += net.stamp != stamp;
        net.stamp = stamp;
      }
      const std::uint32_t extent = writeSlots(
          net.shape.slots, memberships.where[static_cast<std::size_t>(i)], written, lanes);
      if constexpr (kBoxAtTouch) {
        // A net touched again in this update adds the change since its
        // last touch: the sum is the change of the whole update.
        smallChange += (std::int64_t{extent} - extentBefore) * net.weight;
        net.shape.extent = extent;
      }
    }
    for (; i < count; ++i) {
      const std::int32_t n = memberships.nets[static_cast<std::size_t>(i)];
      LargeNet& net = largeNets[n];
      const std::uint16_t rank = memberships.where[static_cast<std::size_t>(i)];
      std::int32_t member = net.firstMember + rank;
      if (rank == kFarRank) [[unlikely]] {
        member = farMember(shift.cell, n);
      }
      const bool first = net.stamp != stamp;
      saved[large - 1].large = net.shape;
      touched[large - 1] = n;
      large -= first;
      net.stamp = stamp;
      net.needsRebuild &= !first;
      savedMembers[savedMemberCount++] = SavedMember{member, shift.from};
      members[member] = shift.to;
      if (net.needsRebuild == 0) {
        net.needsRebuild = !moveMember(net.shape.box, net.shape.edges, shift.from, shift.to);
      }
    }
  }
  smallTouched_ = small;
  largeTouched_ = large;
  savedMemberCount_ = savedMemberCount;
  if constexpr (!kBoxAtTouch) {
    for (std::size_t i = 0; i < small; ++i) {
      auto& net = smallNets[touched[i]];
      net.shape.extent = extentOfSlots(net.shape.slots);
      smallChange += (std::int64_t{net.shape.extent} - keptExtent(saved[i])) * net.weight;
    }
  }
  for (std::size_t i = large; i < savedCount; ++i) {
    LargeNet& net = largeNets[touched[i]];
    if (net.needsRebuild != 0) {
      rebuildLarge(net);
    }
    change += (span(net.shape.box) - span(saved[i].large.box)) * net.weight;
  }
  total_ += change + 4 * smallChange;
}

void PlacementCost::revert() {
  // Last to first: a net kept at more than one touch ends with its first.
  for (std::size_t i = smallTouched_; i-- > 0;) {
    const auto n = static_cast<std::size_t>(touched_[i]);
    if (narrow_) {
      narrowNets_[n].shape = savedNets_[i].narrow;
    } else {
      wideNets_[n].shape = savedNets_[i].wide;
    }
  }
  for (std::size_t i = largeTouched_; i < savedNets_.size(); ++i) {
    largeNets_[static_cast<std::size_t>(touched_[i])].shape = savedNets_[i].large;
  }
  for (std::size_t i = 0; i < savedMemberCount_; ++i) {
    members_[static_cast<std::size_t>(savedMembers_[i].index)] = savedMembers_[i].at;
  }
  total_ = savedTotal_;
  forgetUpdate();
}

}  // namespace orvalen
