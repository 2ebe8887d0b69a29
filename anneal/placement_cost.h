#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "model/cell_lattice.h"
#include "model/netlist.h"

namespace orvalen {

// What the annealer minimises: a value of the placement that it builds once,
// then keeps up to date after each change of the lattice and takes back when
// the change is undone. A new cost term is a new type of this shape. It may
// also offer expectChange(cell), told of a cell that may move soon.
template <class T>
concept Objective = requires(T objective, const T& kept, const Netlist& netlist,
                             const CellLattice& lattice, std::span<const CellShift> shifts) {
  // From scratch, for the cells as they stand in `lattice`.
  objective.build(netlist, lattice);
  // After the cells in `shifts` moved (each from its `from` slot to its `to`).
  objective.update(shifts);
  // Back to the value before the last update, once its cells have moved back.
  objective.revert();
  { kept.total() } -> std::same_as<std::int64_t>;
};

// Span of a net that no placed cell carries: the box keeps its starting
// corners (-1, -1) and (4 columns + 40, 4 rows + 40).
std::int64_t uncarriedNetSpan(std::int32_t rows, std::int32_t columns);

// The weighted half-perimeter cost of a lattice, computed from scratch: nets 1
// to netCount, each cell counted once per net it carries.
std::int64_t placementCost(const Netlist& netlist, const CellLattice& lattice);

// False when some placement of this netlist could have a cost, or a partial
// sum of one, outside the 64-bit range.
bool costFitsIn64Bits(const Netlist& netlist);

// The same cost, kept up to date move by move: each net's bounding box is
// updated from the cells whose slots changed, and only the nets of those cells
// are touched. Nets of weight 0, nets above netCount or below 1 take no part;
// nets no placed cell carries add a constant.
class PlacementCost {
 public:
  // Builds the boxes of every net from the cells as they stand in `lattice`.
  // A cell carries at most five nets, as every construction of one gives it;
  // a cell made by hand with six distinct nets of nonzero weight is refused
  // with std::invalid_argument, the cost left as it was.
  void build(const Netlist& netlist, const CellLattice& lattice);
  std::int64_t total() const { return total_; }
  // Brings the cost up to date after the cells in `shifts` moved in the
  // lattice it was built from.
  void update(std::span<const CellShift> shifts);
  // Takes the last update back, once its cells have moved back exactly.
  void revert();
  // `cell` may move soon: where the tables are larger than the caches, its
  // nets are asked for ahead.
  void expectChange(CellId cell) const {
    if (!fitsInCache_) {
      __builtin_prefetch(&cellNets_[static_cast<std::size_t>(cell)]);
    }
  }

 private:
  // Nets with at most this many cells keep their cells' slots beside the box
  // and recompute the box from them; larger nets keep their slots apart and
  // update the box incrementally, counting the cells on each edge.
  static constexpr std::int32_t kInlineMembers = 4;

  struct Box {
    std::int32_t minRow, maxRow, minColumn, maxColumn;
  };
  struct EdgeCounts {
    std::int32_t onMinRow, onMaxRow, onMinColumn, onMaxColumn;
  };
  using NarrowSlots = std::array<std::int16_t, 2 * kInlineMembers>;
  using WideSlots = std::array<Slot, kInlineMembers>;
  // What an update changes of a net, and undo gives back in one piece. A
  // small net keeps its cells' slots and only the rows plus the columns its
  // box spans (a quarter of its span), all an update needs of the box it
  // works out afresh from the slots. A small net with fewer than
  // kInlineMembers cells repeats its first cell's slot in the slots it
  // leaves, so its box is always the box of all four.
  template <class Slots>
  struct SmallShape {
    Slots slots;
    std::uint32_t extent;
  };
  // A large net keeps its box and how many of its cells stand on each edge.
  struct LargeShape {
    Box box;
    EdgeCounts edges;
  };
  // Small and large nets live in tables of their own, so that a small net
  // with 16-bit slots takes half a cache line; every record holds all that
  // one net's update touches. The slots come first, on a 16-byte boundary
  // as their vector loads and stores want.
  template <class Slots, std::size_t kAlign>
  struct alignas(kAlign) SmallNet {
    SmallShape<Slots> shape;
    std::int32_t weight;
    // The update that last touched the net, where boxes are worked out at
    // the end of an update (see updateWith).
    std::uint32_t stamp;
    std::int32_t memberCount;
  };
  // Slots in 16 bits (row, column, row, column, ...), each shifted down by
  // kNarrowShift, while every cell's slot fits (see narrow_); else in 32.
  using NarrowNet = SmallNet<NarrowSlots, 32>;
  using WideNet = SmallNet<WideSlots, 64>;
  static_assert(sizeof(NarrowNet) == 32 && sizeof(WideNet) == 64);
  struct alignas(64) LargeNet {
    std::int32_t weight;
    std::uint32_t stamp;
    LargeShape shape;
    std::int32_t needsRebuild;  // in the update in progress
    std::int32_t memberCount;
    std::int32_t firstMember;  // in members_
  };
  static_assert(sizeof(LargeNet) == 64);
  // What undo gives back to a net. Its stamp stays: the next update has a
  // stamp of its own, and starts a large net's rebuild flag afresh.
  union alignas(16) SavedNet {
    SmallShape<NarrowSlots> narrow;
    SmallShape<WideSlots> wide;
    LargeShape large;
  };

  static std::int64_t span(const Box& box);
  using Lanes = std::int32_t __attribute__((vector_size(16)));
  // A member of a large net moved from `from` to `to`: its box and edge
  // counts brought up to date. False when the box may have shrunk and must
  // be rebuilt from its members.
  static bool moveMember(Box& box, EdgeCounts& edges, Slot from, Slot to);
  using NarrowLanes = std::int16_t __attribute__((vector_size(16)));
  static std::uint32_t extentOfNarrowLanes(NarrowLanes slots);
  static std::uint32_t extentOfSlots(const NarrowSlots& slots);
  static std::uint32_t writeSlots(NarrowSlots& slots, std::int32_t slotSet, NarrowLanes written);
  // The same with the slots as they stand already loaded into `current`.
  static std::uint32_t writeSlots(NarrowSlots& slots, std::int32_t slotSet, NarrowLanes written,
                                  NarrowLanes current);
  static NarrowLanes lanesOf(const NarrowSlots& slots);
  static void storeLanes(NarrowSlots& slots, NarrowLanes lanes);
  // 16-bit slots are kept shifted down by this, so that the signed 16-bit
  // minimum and maximum order 0 to 65535 as they are ordered.
  static constexpr std::int32_t kNarrowShift = 32768;
  static constexpr std::uint32_t kNarrowMost = 65535;
  static NarrowLanes narrowLanesOf(Slot at);
  static Lanes wideLanesOf(Slot at) { return Lanes{at.row, at.column, at.row, at.column}; }
  // Above kNarrowMost when the slot's row or column lies outside 0 to
  // kNarrowMost (a negative one sets the sign bit); ORed over many slots,
  // one test for all of them.
  static std::uint32_t slotBits(Slot at) {
    return static_cast<std::uint32_t>(at.row) | static_cast<std::uint32_t>(at.column);
  }
  // Small nets' slots from 16 bits to 32, for good.
  void widen();
  static std::uint32_t extentOfLanes(Lanes low, Lanes high);
  static std::uint32_t extentOfSlots(const WideSlots& slots);
  // Writes a slot, given as {row, column, row, column}, into a small net's
  // slots of `slotSet` (bit k for slot k); the net's new extent.
  static std::uint32_t writeSlots(WideSlots& slots, std::int32_t slotSet, Lanes written);
  // Wide slots as two vectors: slots 0 and 1, and 2 and 3.
  struct WideLanes {
    Lanes low;
    Lanes high;
  };
  static std::uint32_t writeSlots(WideSlots& slots, std::int32_t slotSet, Lanes written,
                                  const WideLanes& current);
  static WideLanes lanesOf(const WideSlots& slots);
  static void storeLanes(WideSlots& slots, const WideLanes& lanes);
  void rebuildLarge(LargeNet& net) const;
  static void refuseSixNets(const Cell& cell, std::span<const std::int32_t> weights);
  // Every cell takes its place among its nets' members (see build).
  template <class Small>
  void placeMembers(std::vector<Small>& smallNets, const CellLattice& lattice);
  // Whether the tables fit the caches, from their sizes.
  void measureTables();
  void startUpdate(std::size_t shifts);
  // kBoxAtTouch: each small net's box is brought up to date as it is touched
  // rather than in one pass at the end. kFetchAhead: the memberships and
  // nets of the cells a few shifts on are asked for ahead.
  template <bool kBoxAtTouch, bool kNarrow, bool kFetchAhead>
  void updateWith(std::span<const CellShift> shifts);
  // No update to take back.
  void forgetUpdate();

  std::int64_t total_ = 0;
  // Tracked nets: those of nonzero weight that a placed cell carries. Small
  // nets are in narrowNets_ while narrow_, else in wideNets_.
  std::vector<NarrowNet> narrowNets_;
  std::vector<WideNet> wideNets_;
  std::vector<LargeNet> largeNets_;
  // The slots of the cells of the large nets, net after net.
  std::vector<Slot> members_;
  // The tracked nets of each cell: the number of each in the table of its
  // kind, and where the cell stands among its members. For a small net that
  // is the slots that hold the cell's slot (bit k for slot k); for a large
  // one the cell's rank among the net's members, its entry in members_
  // counted from the net's first (kFarRank from there on: see farMembers_).
  // A cell carries at most five nets, so the record is half a cache line.
  // Small nets come first, so that the update takes each kind in a loop of
  // its own rather than asking of every net which kind it is.
  struct alignas(32) CellNets {
    std::uint8_t count = 0;
    std::uint8_t smallCount = 0;
    std::array<std::uint16_t, Cell::kMaxNets> where{};
    std::array<std::int32_t, Cell::kMaxNets> nets{};
  };
  static_assert(sizeof(CellNets) == 32);
  static constexpr std::uint16_t kFarRank = 0xFFFF;
  std::vector<CellNets> cellNets_;
  // The entries in members_ of cells ranked kFarRank or later in a large
  // net (only nets of more than 65535 cells have them), by cell and net.
  struct FarMember {
    CellId cell;
    std::int32_t net;
    std::int32_t index;
  };
  std::vector<FarMember> farMembers_;
  // The entry in members_ of `cell`, a member of large net `net` ranked
  // kFarRank or later.
  std::int32_t farMember(CellId cell, std::int32_t net) const;
  std::uint32_t stamp_ = 0;
  // The nets and memberships are few enough to stay in a core's cache, where
  // fetching them ahead only costs time.
  bool fitsInCache_ = false;
  // A long shift touches more nets than a core's first-level cache holds, so
  // a pass over them at the end would fetch them all again: their boxes are
  // brought up to date as they are touched instead. A short one, or tables
  // beyond the last-level cache, leave the boxes to that pass, which lets
  // the nets of many cells be on their way from memory at once.
  static constexpr std::size_t kShiftsForBoxesAtTouch = 16;
  static constexpr std::size_t kLastLevelCacheBytes = std::size_t{8} << 20;
  bool boxesAtTouchFit_ = false;
  // Every cell has stood in a row and a column below 65536: small nets keep
  // their slots in 16 bits, so that one vector holds all four.
  bool narrow_ = false;
  // No move of the lattice the cost was built from can take a cell beyond
  // 16 bits: update need not look at the slots for that.
  bool narrowForGood_ = false;
  // What the last update changed, for revert: the nets it touched, each as
  // it was, and the slots of large nets' members. Sized for the largest
  // update so far; the counts say how much of each is in use.
  struct SavedMember {
    std::int32_t index;
    Slot at;
  };
  std::int64_t savedTotal_ = 0;
  std::vector<std::int32_t> touched_;
  std::vector<SavedNet> savedNets_;
  // Small nets fill the records from the front up to smallTouched_, large ones
  // from the back down to largeTouched_.
  std::size_t smallTouched_ = 0;
  std::size_t largeTouched_ = 0;
  std::vector<SavedMember> savedMembers_;
  std::size_t savedMemberCount_ = 0;
};
static_assert(Objective<PlacementCost>);

}  // namespace orvalen
