/*
 * Tells which slot a row-major scan of the lattice would find for a cell number, by visiting just
 * the cells that carry it. build groups cell ids by number in one array, with a table of group
 * starts, and notes for each number whether one cell, several or none has it. locateCell reads
 * that note first and walks a group when no single cell settles the answer. Slots come from the
 * lattice at each call, but the noted rows are copies, so build must run first and cellChangedRow
 * must report later row changes.
 */
#include "anneal/cell_index.h"

#include <algorithm>

namespace orvalen {
namespace {

// Moves draw cell numbers 15 bits wide.
constexpr std::int32_t kHighestDrawable = 32768;

}  // namespace

void CellIndex::build(const Netlist& netlist, const CellLattice& lattice) {
  const std::span<const Cell> cells =
      netlist.cells().first(static_cast<std::size_t>(lattice.placedCells()));
  const std::int32_t highest = std::min(netlist.cellCount(), kHighestDrawable);
  const auto numbers = static_cast<std::size_t>(std::max(highest, 0)) + 1;
  // The numbers first, four bytes a cell: the later passes walk them rather
  // than the cells, seven times the size.
  numbers_.resize(cells.size());
  // Counts go one place beyond their number, so that the running sum makes begin_[n] the start of
  // group n. Three cells numbered 2, 1, 2 take begin_ from 0 0 1 2 0 to 0 0 1 3 3: number 1 has
  // entry 0, number 2 entries 1 and 2, number 3 none.
  begin_.assign(numbers + 1, 0);
  for (std::size_t id = 0; id < cells.size(); ++id) {
    const std::int32_t number = cells[id].number;
    numbers_[id] = number;
    if (number >= 1 && number <= highest) {
      ++begin_[static_cast<std::size_t>(number) + 1];
    }
  }
  for (std::size_t n = 1; n < begin_.size(); ++n) {
    begin_[n] += begin_[n - 1];
  }
  cells_.assign(static_cast<std::size_t>(begin_.back()), kNoCell);
  // A copy of the starts serves as write positions, since the lookups need begin_ intact.
  std::vector<std::int32_t> fill(begin_.begin(), begin_.end() - 1);
  for (std::size_t id = 0; id < numbers_.size(); ++id) {
    const std::int32_t number = numbers_[id];
    if (number >= 1 && number <= highest) {
      cells_[static_cast<std::size_t>(fill[static_cast<std::size_t>(number)]++)] =
          static_cast<CellId>(id);
    }
  }
  only_.assign(numbers, OnlyCell{});
  for (std::size_t n = 1; n < numbers; ++n) {
    const std::int32_t count = begin_[n + 1] - begin_[n];
    if (count == 1) {
      const CellId cell = cells_[static_cast<std::size_t>(begin_[n])];
      only_[n] = OnlyCell{cell, lattice.positionOf(cell).row};
    } else if (count > 1) {
      only_[n].cell = kSeveralNumbered;
    }
  }
}

std::int32_t CellIndex::locateRowOfSeveral(std::int32_t number, const CellLattice& lattice) const {
  const OnlyCell* only = onlyCellOf(number);
  if (only == nullptr || only->cell == kNoCellNumbered) {
    return kNoRow;
  }
  // The result holds a slot: any entry other than kNoCellNumbered stands for at least one indexed
  // cell.
  return locateCell(number, lattice)->row;
}

std::optional<Slot> CellIndex::locateCell(std::int32_t number, const CellLattice& lattice) const {
  const OnlyCell* only = onlyCellOf(number);
  if (only == nullptr) {
    return std::nullopt;
  }
  if (only->cell >= 0) {
    return lattice.positionOf(only->cell);
  }
  std::optional<Slot> first;
  for (auto i = begin_[static_cast<std::size_t>(number)];
       i < begin_[static_cast<std::size_t>(number) + 1]; ++i) {
    const Slot at = lattice.positionOf(cells_[static_cast<std::size_t>(i)]);
    if (!first || at < *first) {
      first = at;
    }
  }
  return first;
}

std::optional<SwapSlots> CellIndex::scanForSwapCells(std::int32_t first, std::int32_t second,
                                                     const CellLattice& lattice) const {
  const std::optional<Slot> firstAt = locateCell(first, lattice);
  const std::optional<Slot> secondAt = locateCell(second, lattice);
  if (!firstAt || !secondAt) {
    return std::nullopt;
  }
  if (first == second) {
    return SwapSlots{*firstAt, *firstAt};
  }
  // The scan stops at the later of the two first slots; up to there each mark
  // is overwritten by the last cell carrying its number.
  const Slot stop = std::max(*firstAt, *secondAt);
  // With first in columns 1 and 5 of row 0 and second in column 7, stop is column 7 and the source
  // becomes column 5.
  auto lastUpTo = [&](std::int32_t number) {
    Slot last = *(number == first ? firstAt : secondAt);
    for (auto i = begin_[static_cast<std::size_t>(number)];
         i < begin_[static_cast<std::size_t>(number) + 1]; ++i) {
      const Slot at = lattice.positionOf(cells_[static_cast<std::size_t>(i)]);
      if (at <= stop && at > last) {
        last = at;
      }
    }
    return last;
  };
  return SwapSlots{lastUpTo(first), lastUpTo(second)};
}

}  // namespace orvalen
