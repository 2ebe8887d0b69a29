#include "anneal/placement_cost.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace orvalen {
namespace {

// Calls visit(net) once for each net in 1..weighted that the cell carries.
template <class Visit>
void forEachDistinctNet(const Cell& cell, std::int64_t weighted, Visit visit) {
  for (int slot = 0; slot < Cell::kPinSlots; ++slot) {
    const std::int32_t net = cell.pins[static_cast<std::size_t>(slot)];
    if (net < 1 || net > weighted) {
      continue;
    }
    if (cell.findNet(net) == slot) {  // the first slot holding the net
      visit(net);
    }
  }
}

}  // namespace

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

inline std::uint32_t PlacementCost::extentOfNarrowSlots(const Net& net) {
  NarrowLanes slots;
  std::memcpy(&slots, net.members.narrowSlots.data(), sizeof slots);
  return extentOfNarrowLanes(slots);
}

inline std::uint32_t PlacementCost::writeNarrowSlots(Net& net, std::int32_t slotSet,
                                                     NarrowLanes written) {
  NarrowLanes slots;
  std::memcpy(&slots, net.members.narrowSlots.data(), sizeof slots);
  const auto mask =
      std::bit_cast<NarrowLanes>(kSlotMasks[static_cast<std::size_t>(slotSet)].narrow);
  slots = (written & mask) | (slots & ~mask);
  std::memcpy(net.members.narrowSlots.data(), &slots, sizeof slots);
  return extentOfNarrowLanes(slots);
}

inline std::uint32_t PlacementCost::extentOfSlots(const Net& net) {
  // All four slots of a small net hold cells of the net (see Net), so no
  // count is needed.
  Lanes low;
  Lanes high;
  std::memcpy(&low, net.members.slots.data(), sizeof low);
  std::memcpy(&high, net.members.slots.data() + 2, sizeof high);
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

inline std::uint32_t PlacementCost::writeSlots(Net& net, std::int32_t slotSet, Lanes written) {
  Lanes low;
  Lanes high;
  std::memcpy(&low, net.members.slots.data(), sizeof low);
  std::memcpy(&high, net.members.slots.data() + 2, sizeof high);
  const SlotLanes& masks = kSlotMasks[static_cast<std::size_t>(slotSet)];
  const auto lowMask = std::bit_cast<Lanes>(masks.low);
  const auto highMask = std::bit_cast<Lanes>(masks.high);
  low = (written & lowMask) | (low & ~lowMask);
  high = (written & highMask) | (high & ~highMask);
  std::memcpy(static_cast<void*>(net.members.slots.data()), &low, sizeof low);
  std::memcpy(static_cast<void*>(net.members.slots.data() + 2), &high, sizeof high);
  return extentOfLanes(low, high);
}

void PlacementCost::rebuildLarge(Net& net) const {
  // Two slots to a vector (row, column, row, column); slots are never
  // negative, so differences fit and belowZero gives minima and maxima. An
  // odd last slot is taken twice for the extremes and counted on its own.
  const Slot* const slots = members_.data() + net.members.large.firstMember;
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
  net.bounds.box = box;
  net.members.large.edges = edges;
}

namespace {

// The slots a small net's first cell takes, for nets of 1 to 4 cells: slot
// 0 and the slots that no cell of the net takes. A later cell r takes slot r.
constexpr std::int32_t firstMemberSlots(std::int32_t members) {
  return 1 | (0b1111 & ~((1 << members) - 1));
}

}  // namespace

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

  // How many placed cells carry each net; then dense numbers, in net number
  // order, for the nets that carry weight and a placed cell.
  for (std::size_t id = 0; id < cells.size(); ++id) {
    fetchAhead(id);
    forEachDistinctNet(cells[id], weighted,
                       [&](std::int32_t net) { ++dense[static_cast<std::size_t>(net - 1)]; });
  }
  std::size_t tracked = 0;
  for (std::size_t k = 0; k < dense.size(); ++k) {
    tracked += dense[k] != 0 && weights[k] != 0 ? 1 : 0;
  }
  // Each record is written once, as it is made (filling a large table with
  // zeros first costs a pass of its own). Nets no placed cell carries add a
  // constant.
  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  total_ = 0;
  nets_.clear();
  nets_.reserve(tracked);
  std::int32_t external = 0;
  for (std::size_t k = 0; k < dense.size(); ++k) {
    const std::int32_t members = dense[k];
    if (members == 0 || weights[k] == 0) {
      total_ += members == 0 ? empty * weights[k] : 0;
      dense[k] = -1;
      continue;
    }
    dense[k] = static_cast<std::int32_t>(nets_.size());
    Net& net = nets_.emplace_back(Net{});
    net.weight = weights[k];
    net.memberCount = members;
    // Large nets get their share of members_.
    if (!net.isSmall()) {
      net.members.large = LargeNet{EdgeCounts{0, 0, 0, 0}, external};
      external += members;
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
  // Every cell takes its place among its nets' members; a net's stamp counts
  // the members placed so far.
  members_.assign(static_cast<std::size_t>(external), Slot{});
  cellNets_.clear();
  cellNets_.reserve(cells.size());
  // First the tracked nets of each cell, from the small table; then, with
  // those at hand a few cells ahead, the nets themselves.
  for (std::size_t id = 0; id < cells.size(); ++id) {
    fetchAhead(id);
    CellNets& memberships = cellNets_.emplace_back();
    forEachDistinctNet(cells[id], weighted, [&](std::int32_t number) {
      const std::int32_t n = dense[static_cast<std::size_t>(number - 1)];
      if (n >= 0) {
        memberships.nets[static_cast<std::size_t>(memberships.count++)].net = n;
      }
    });
  }
  for (std::size_t id = 0; id < cells.size(); ++id) {
    if (id + kAhead < cells.size()) {
      for (const Membership& m : cellNets_[id + kAhead].nets) {
        __builtin_prefetch(nets_.data() + m.net);
      }
    }
    const Slot at = lattice.positionOf(static_cast<CellId>(id));
    CellNets& memberships = cellNets_[id];
    // Small nets go to the front of the record as they come, large ones
    // aside and then after them.
    std::array<Membership, Cell::kMaxNets> large{};
    std::int32_t small = 0;
    std::int32_t larges = 0;
    for (std::int32_t i = 0; i < memberships.count; ++i) {
      const std::int32_t n = memberships.nets[static_cast<std::size_t>(i)].net;
      Net& net = nets_[static_cast<std::size_t>(n)];
      const auto member = static_cast<std::int32_t>(net.stamp++);
      if (net.isSmall()) {
        // The first cell of the net also fills the slots no cell takes.
        const std::int32_t slotSet = member == 0 ? firstMemberSlots(net.memberCount) : 1 << member;
        if (narrow_) {
          writeNarrowSlots(net, slotSet, narrowLanesOf(at));
        } else {
          writeSlots(net, slotSet, wideLanesOf(at));
        }
        memberships.nets[static_cast<std::size_t>(small++)] = Membership{n, slotSet};
      } else {
        const std::int32_t index = member + net.members.large.firstMember;
        members_[static_cast<std::size_t>(index)] = at;
        large[static_cast<std::size_t>(larges++)] = Membership{n, index};
      }
    }
    std::copy_n(large.begin(), larges, memberships.nets.begin() + small);
    memberships.smallCount = small;
  }

  for (Net& net : nets_) {
    net.stamp = 0;
    if (net.isSmall()) {
      net.bounds.extent = extentOf(net);
      total_ += 4 * std::int64_t{net.bounds.extent} * net.weight;
    } else {
      rebuildLarge(net);
      total_ += span(net.bounds.box) * net.weight;
    }
  }
  stamp_ = 0;
  // Nothing to take back yet: a revert now leaves the cost as it is.
  savedTotal_ = total_;
  forgetUpdate();
  constexpr std::size_t kCacheBytes = std::size_t{256} << 10;
  const std::size_t tableBytes = (nets_.size() + cellNets_.size()) * sizeof(Net);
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
    for (Net& net : nets_) {
      net.stamp = 0;
    }
    stamp_ = 1;
  }
}

void PlacementCost::widen() {
  for (Net& net : nets_) {
    if (net.isSmall()) {
      const std::array<std::int16_t, 2 * kInlineMembers> narrow = net.members.narrowSlots;
      for (std::size_t k = 0; k < kInlineMembers; ++k) {
        net.members.slots[k] = Slot{narrow[2 * k] + kNarrowShift, narrow[2 * k + 1] + kNarrowShift};
      }
    }
  }
  narrow_ = false;
}

void PlacementCost::update(std::span<const CellShift> shifts) {
  if (narrow_) {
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
  const bool atTouch = boxesAtTouchFit_ && (fitsInCache_ || shifts.size() > kShiftsForBoxesAtTouch);
  if (narrow_) {
    atTouch ? updateWith<true, true>(shifts) : updateWith<false, true>(shifts);
  } else {
    atTouch ? updateWith<true, false>(shifts) : updateWith<false, false>(shifts);
  }
}

template <bool kBoxAtTouch, bool kNarrow>
void PlacementCost::updateWith(std::span<const CellShift> shifts) {
  startUpdate(shifts.size());
  // The change in spans of large nets, and in extents (quarter spans) of
  // small ones.
  std::int64_t change = 0;
  std::int64_t smallChange = 0;
  // The tables and counts in locals: the loops store through pointers the
  // compiler cannot tell from this object's fields, which it would otherwise
  // read again after every store.
  Net* const nets = nets_.data();
  Slot* const members = members_.data();
  const CellNets* const cellNets = cellNets_.data();
  const std::uint32_t stamp = stamp_;
  const bool fetchAhead = !fitsInCache_;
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
    if (fetchAhead && s + kMembershipsAhead < shifts.size()) {
      __builtin_prefetch(&cellNets[static_cast<std::size_t>(shifts[s + kMembershipsAhead].cell)]);
    }
    if (fetchAhead && s + kNetsAhead < shifts.size()) {
      // All five entries, used or not (an unused one names net 0): a fixed
      // count of prefetches costs less than a loop whose end is hard to guess.
      const CellNets& ahead = cellNets[static_cast<std::size_t>(shifts[s + kNetsAhead].cell)];
      for (const Membership& m : ahead.nets) {
        __builtin_prefetch(nets + m.net);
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
      const Membership m = memberships.nets[static_cast<std::size_t>(i)];
      Net& net = nets[m.net];
      // The net as it was is written down every time and kept only the first
      // time: cheaper than a branch that goes either way.
      const bool first = net.stamp != stamp;
      save(saved[small], net);
      touched[small] = m.net;
      small += first;
      net.stamp = stamp;
      std::uint32_t extent = 0;
      if constexpr (kNarrow) {
        extent = writeNarrowSlots(net, m.member, written);
      } else {
        extent = writeSlots(net, m.member, written);
      }
      if constexpr (kBoxAtTouch) {
        // A net touched again in this update adds the change since its
        // last touch: the sum is the change of the whole update.
        smallChange += (std::int64_t{extent} - net.bounds.extent) * net.weight;
        net.bounds.extent = extent;
      }
    }
    for (; i < count; ++i) {
      const Membership m = memberships.nets[static_cast<std::size_t>(i)];
      Net& net = nets[m.net];
      const bool first = net.stamp != stamp;
      save(saved[large - 1], net);
      touched[large - 1] = m.net;
      large -= first;
      net.stamp = stamp;
      net.needsRebuild &= !first;
      savedMembers[savedMemberCount++] = SavedMember{m.member, shift.from};
      members[m.member] = shift.to;
      if (net.needsRebuild == 0) {
        net.needsRebuild =
            !moveMember(net.bounds.box, net.members.large.edges, shift.from, shift.to);
      }
    }
  }
  smallTouched_ = small;
  largeTouched_ = large;
  savedMemberCount_ = savedMemberCount;
  if constexpr (!kBoxAtTouch) {
    for (std::size_t i = 0; i < small; ++i) {
      Net& net = nets[touched[i]];
      net.bounds.extent = kNarrow ? extentOfNarrowSlots(net) : extentOfSlots(net);
      smallChange += (std::int64_t{net.bounds.extent} - saved[i].bounds.extent) * net.weight;
    }
  }
  for (std::size_t i = large; i < savedCount; ++i) {
    Net& net = nets[touched[i]];
    if (net.needsRebuild != 0) {
      rebuildLarge(net);
    }
    change += (span(net.bounds.box) - span(saved[i].bounds.box)) * net.weight;
  }
  total_ += change + 4 * smallChange;
}

void PlacementCost::revert() {
  const auto restore = [&](std::size_t i) {
    Net& net = nets_[static_cast<std::size_t>(touched_[i])];
    net.bounds = savedNets_[i].bounds;
    net.members = savedNets_[i].members;
  };
  for (std::size_t i = 0; i < smallTouched_; ++i) {
    restore(i);
  }
  for (std::size_t i = largeTouched_; i < savedNets_.size(); ++i) {
    restore(i);
  }
  for (std::size_t i = 0; i < savedMemberCount_; ++i) {
    members_[static_cast<std::size_t>(savedMembers_[i].index)] = savedMembers_[i].at;
  }
  total_ = savedTotal_;
  forgetUpdate();
}

}  // namespace orvalen
