#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/cell_lattice.h"
#include "model/netlist.h"

namespace orvalen {

// The row of a cell number that no cell has.
inline constexpr std::int32_t kNoRow = -1;

// The two slots a swap exchanges, and the cells in them where the index
// knows them without reading the slots.
struct SwapSlots {
  Slot source;
  Slot target;
  CellId sourceCell = kNoCell;
  CellId targetCell = kNoCell;
};

// Finds cells by number without scanning the lattice, giving exactly the slot
// a row-major scan would settle on. Cell numbers never change, so the index
// holds, per number, the cells that carry it; their slots come from the
// lattice, which keeps every cell's position up to date.
class CellIndex {
 public:
  // Indexes the cells of `lattice` whose numbers a move can draw, 1 to
  // min(cellCount, 32768).
  void build(const Netlist& netlist, const CellLattice& lattice);

  // The first slot in row-major order whose cell has `number`.
  std::optional<Slot> locateCell(std::int32_t number, const CellLattice& lattice) const;
  // The row of that slot. A number that one cell alone carries has its row
  // kept here, in a table small enough to stay in cache, so that finding the
  // row costs no look at the cell's position, wherever in memory it lies.
  std::int32_t locateRow(std::int32_t number, const CellLattice& lattice) const {
    // Inline: a displacement attempt on a full lattice does little else.
    if (const OnlyCell* only = onlyCellOf(number); only != nullptr && only->cell >= 0) {
      return only->row;
    }
    return locateRowOfSeveral(number, lattice);
  }
  // The number of an indexed cell, from a table four bytes a cell.
  std::int32_t numberOf(CellId cell) const { return numbers_[static_cast<std::size_t>(cell)]; }
  // The cell numbered `number` now stands in `row` (for any number; only
  // those one cell carries are kept).
  void cellChangedRow(std::int32_t number, std::int32_t row) {
    if (OnlyCell* only = onlyCellOf(number); only != nullptr && only->cell >= 0) {
      only->row = row;
    }
  }

  // The slots a swap scan settles on: it walks the lattice in row-major order,
  // marks the slot of every cell numbered `first` as the source and of every
  // cell numbered `second` as the target, and stops once both are marked. So a
  // later cell with the first number can still take over the source.
  // `ahead` is told of the two cells, when one cell each carries the
  // numbers, before their slots are read: the swap is likely to move them.
  // Their numbers are asked for ahead here (a swap that takes a cell to
  // another row looks its number up).
  template <class Ahead>
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second,
                                           const CellLattice& lattice, Ahead ahead) const {
    const OnlyCell* firstOnly = onlyCellOf(first);
    const OnlyCell* secondOnly = onlyCellOf(second);
    if (firstOnly != nullptr && secondOnly != nullptr && firstOnly->cell >= 0 &&
        secondOnly->cell >= 0) {
      for (const CellId cell : {firstOnly->cell, secondOnly->cell}) {
        __builtin_prefetch(&numbers_[static_cast<std::size_t>(cell)]);
        ahead(cell);
      }
      // One cell each: the scan settles on their slots.
      return SwapSlots{lattice.positionOf(firstOnly->cell), lattice.positionOf(secondOnly->cell),
                       firstOnly->cell, secondOnly->cell};
    }
    return scanForSwapCells(first, second, lattice);
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second,
                                           const CellLattice& lattice) const {
    return locateSwapCells(first, second, lattice, [](CellId) {});
  }

 private:
  // Cells numbered n are cells_[begin_[n]] to cells_[begin_[n + 1] - 1].
  std::vector<std::int32_t> begin_;
  std::vector<CellId> cells_;
  // For number n: its one cell and that cell's row, or as the cell
  // kNoCellNumbered or kSeveralNumbered.
  static constexpr CellId kNoCellNumbered = -1;
  static constexpr CellId kSeveralNumbered = -2;
  struct OnlyCell {
    CellId cell = kNoCellNumbered;
    std::int32_t row = 0;
  };
  std::vector<OnlyCell> only_;
  // locateRow and locateSwapCells for the numbers that not exactly one cell
  // carries: several cells, or none.
  std::int32_t locateRowOfSeveral(std::int32_t number, const CellLattice& lattice) const;
  std::optional<SwapSlots> scanForSwapCells(std::int32_t first, std::int32_t second,
                                            const CellLattice& lattice) const;
  // The entry of a drawable number; null for a number no move can draw.
  const OnlyCell* onlyCellOf(std::int32_t number) const {
    return number >= 1 && static_cast<std::size_t>(number) < only_.size()
               ? &only_[static_cast<std::size_t>(number)]
               : nullptr;
  }
  OnlyCell* onlyCellOf(std::int32_t number) {
    return const_cast<OnlyCell*>(std::as_const(*this).onlyCellOf(number));
  }
  // The number of each cell of the lattice.
  std::vector<std::int32_t> numbers_;
};

}  // namespace orvalen
