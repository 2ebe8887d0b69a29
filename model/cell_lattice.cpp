#include "model/cell_lattice.h"

#include <algorithm>

namespace orvalen {

// Only the bounds are set: rows get storage when first needed, through storedRow or a resize.
void CellLattice::allocate(std::int32_t columns, std::int32_t rows) {
  rows_ = rows;
  columns_ = columns;
  occupiedRows_ = 0;
  firstOpenRow_ = 0;
  cells_.clear();
  lengths_.clear();
  positions_.clear();
}

CellLattice CellLattice::withRows(std::int32_t columns, std::int32_t rows,
                                  const std::vector<std::vector<CellId>>& cells) {
  CellLattice lattice;
  lattice.allocate(columns, rows);
  for (std::size_t r = 0; r < cells.size(); ++r) {
    const auto row = static_cast<std::int32_t>(r);
    std::vector<CellId>& stored = lattice.storedRow(row);
    stored = cells[r];
    lattice.keepLength(r);
    for (std::size_t c = 0; c < stored.size(); ++c) {
      const auto cell = static_cast<std::size_t>(stored[c]);
      // Cell numbers may come in any order and with gaps, so the index grows to the highest number
      // met so far.
      if (lattice.positions_.size() <= cell) {
        lattice.positions_.resize(cell + 1);
      }
      lattice.positions_[cell] = Slot{row, static_cast<std::int32_t>(c)};
    }
    if (!stored.empty()) {
      ++lattice.occupiedRows_;
    }
  }
  return lattice;
}

CellLattice CellLattice::packedInOrder(std::int32_t columns, std::int32_t rows,
                                       std::int64_t count) {
  CellLattice lattice;
  lattice.allocate(columns, rows);
  if (columns <= 0 || rows <= 0 || count <= 0) {
    return lattice;
  }
  // Cells beyond the capacity are left out; widening columns first keeps the product from
  // overflowing 32 bits. With 4 columns, 5 rows and a count of 10, placed is 10 and filled is (10
  // + 3) / 4 = 3, giving rows of 4, 4 and 2 cells.
  const std::int64_t placed = std::min(count, static_cast<std::int64_t>(columns) * rows);
  const std::int64_t filled = (placed + columns - 1) / columns;
  lattice.positions_.resize(static_cast<std::size_t>(placed));
  lattice.cells_.resize(static_cast<std::size_t>(filled));
  lattice.lengths_.resize(static_cast<std::size_t>(filled));
  CellId next = 0;
  for (std::int32_t r = 0; r < filled; ++r) {
    std::vector<CellId>& cells = lattice.cells_[static_cast<std::size_t>(r)];
    cells.resize(static_cast<std::size_t>(std::min<std::int64_t>(columns, placed - next)));
    lattice.keepLength(static_cast<std::size_t>(r));
    for (std::size_t c = 0; c < cells.size(); ++c) {
      cells[c] = next;
      lattice.positions_[static_cast<std::size_t>(next++)] = Slot{r, static_cast<std::int32_t>(c)};
    }
  }
  lattice.occupiedRows_ = static_cast<std::int32_t>(filled);
  // The row of the last cell placed, 9 / 4 = 2 in that case. It may be full, as with 8 cells, and
  // insertFirstFree then steps past it.
  lattice.firstOpenRow_ = static_cast<std::int32_t>((placed - 1) / columns);
  return lattice;
}

CellId CellLattice::cellAt(Slot s) const {
  const std::span<const CellId> cells = row(s.row);
  if (s.column < 0 || static_cast<std::size_t>(s.column) >= cells.size()) {
    return kNoCell;
  }
  return cells[static_cast<std::size_t>(s.column)];
}

// Grows cells_ and lengths_ together so that both cover row r. Growth can move the stored rows, so
// references to rows taken before the call may dangle.
std::vector<CellId>& CellLattice::storedRow(std::int32_t r) {
  if (cells_.size() <= static_cast<std::size_t>(r)) {
    cells_.resize(static_cast<std::size_t>(r) + 1);
    lengths_.resize(static_cast<std::size_t>(r) + 1, 0);
  }
  return cells_[static_cast<std::size_t>(r)];
}

bool CellLattice::insertFirstFree(CellId cell) {
  if (columns_ <= 0) {
    return false;
  }
  while (firstOpenRow_ < rows_ && rowOccupancy(firstOpenRow_) == columns_) {
    ++firstOpenRow_;
  }
  if (firstOpenRow_ >= rows_) {
    return false;
  }
  std::vector<CellId>& cells = storedRow(firstOpenRow_);
  if (cells.empty()) {
    ++occupiedRows_;
  }
  if (positions_.size() <= static_cast<std::size_t>(cell)) {
    positions_.resize(static_cast<std::size_t>(cell) + 1);
  }
  // The column is the row's size before the push, so this has to come ahead of push_back.
  positions_[static_cast<std::size_t>(cell)] =
      Slot{firstOpenRow_, static_cast<std::int32_t>(cells.size())};
  cells.push_back(cell);
  keepLength(static_cast<std::size_t>(firstOpenRow_));
  return true;
}

// Records the new column of every cell in [first, last) of row r.
void CellLattice::placeRange(std::int32_t r, std::size_t first, std::size_t last,
                             std::vector<CellShift>& shifts) {
  if (first >= last) {
    return;
  }
  // Sized once and written through pointers: an append a cell would store
  // a pointer of `shifts` each time, which the compiler cannot tell from the
  // tables', and load those again.
  const std::size_t start = shifts.size();
  shifts.resize(start + (last - first));
  CellShift* out = shifts.data() + start;
  const CellId* const cells = cells_[static_cast<std::size_t>(r)].data();
  Slot* const positions = positions_.data();
  for (std::size_t c = first; c < last; ++c, ++out) {
    const CellId cell = cells[c];
    Slot& at = positions[static_cast<std::size_t>(cell)];
    const Slot now{r, static_cast<std::int32_t>(c)};
    *out = CellShift{cell, at, now};
    at = now;
  }
}

// Moves a cell and closes the gap it leaves. Across rows, to.column may equal the target row's
// size, which appends. Taking column 1 of A B C to column 0 of D E gives A C and B D E, with
// shifts recorded for B, D, E and then C.
void CellLattice::displace(Slot from, Slot to, std::vector<CellShift>& shifts) {
  const auto s = static_cast<std::size_t>(from.column);
  const auto g = static_cast<std::size_t>(to.column);
  if (from.row != to.row) {
    // Growing for the higher row first covers both, so the two references below stay valid.
    storedRow(std::max(from.row, to.row));
    std::vector<CellId>& source = cells_[static_cast<std::size_t>(from.row)];
    std::vector<CellId>& target = cells_[static_cast<std::size_t>(to.row)];
    const CellId moved = source[s];
    if (target.empty()) {
      ++occupiedRows_;
    }
    target.insert(target.begin() + static_cast<std::ptrdiff_t>(g), moved);
    source.erase(source.begin() + static_cast<std::ptrdiff_t>(s));
    keepLength(static_cast<std::size_t>(to.row));
    keepLength(static_cast<std::size_t>(from.row));
    if (source.empty()) {
      --occupiedRows_;
    }
    // The target row's range begins with the cell that came from the source
    // row: the one row change comes first.
    placeRange(to.row, g, target.size(), shifts);
    placeRange(from.row, s, source.size(), shifts);
    return;
  }
  // Within one row, opening the slot and closing the gap act on the same row:
  // a target two or more columns right of the cell takes the cell to g - 1, one
  // two or more columns left of it brings the cell from s - 1 to g, and any
  // other target leaves the row as it was.
  std::vector<CellId>& cells = storedRow(from.row);
  const auto begin = cells.begin();
  // With s = 1 and g = 4, A B C D E becomes A C D B E: columns 1 to 3 change and are recorded. The
  // row's length stays the same, so neither it nor occupiedRows_ needs an update.
  if (g >= s + 2) {
    std::rotate(begin + static_cast<std::ptrdiff_t>(s), begin + static_cast<std::ptrdiff_t>(s + 1),
                begin + static_cast<std::ptrdiff_t>(g));
    placeRange(from.row, s, g, shifts);
  } else if (g + 2 <= s) {
    std::rotate(begin + static_cast<std::ptrdiff_t>(g), begin + static_cast<std::ptrdiff_t>(s - 1),
                begin + static_cast<std::ptrdiff_t>(s));
    placeRange(from.row, g, s, shifts);
  }
}

void CellLattice::exchange(Slot a, Slot b, std::vector<CellShift>& shifts) {
  if (a == b) {
    return;
  }
  exchange(a, cellAt(a), b, cellAt(b), shifts);
}

// For callers that already know both cells: atA and atB must be what the slots hold now, and both
// must be real cells because they index positions_. Row lengths do not change.
void CellLattice::exchange(Slot a, CellId atA, Slot b, CellId atB, std::vector<CellShift>& shifts) {
  if (a == b) {
    return;
  }
  cells_[static_cast<std::size_t>(a.row)][static_cast<std::size_t>(a.column)] = atB;
  cells_[static_cast<std::size_t>(b.row)][static_cast<std::size_t>(b.column)] = atA;
  shifts.push_back(CellShift{atB, b, a});
  shifts.push_back(CellShift{atA, a, b});
  positions_[static_cast<std::size_t>(atB)] = a;
  positions_[static_cast<std::size_t>(atA)] = b;
}

void CellLattice::undo(std::span<const CellShift> shifts) {
  // A cell that left a row shortened it and one that entered lengthened it.
  lengthChanges_.clear();
  auto change = [&](std::int32_t row, std::int32_t by) {
    for (LengthChange& l : lengthChanges_) {
      if (l.row == row) {
        l.change += by;
        return;
      }
    }
    lengthChanges_.push_back(LengthChange{row, by});
  };
  // Operations list the cells they take to another row first: the rest of a
  // long row shift changes no length and is not looked at here.
  for (const CellShift& shift : shifts) {
    if (shift.from.row == shift.to.row) {
      break;
    }
    change(shift.from.row, 1);
    change(shift.to.row, -1);
  }
  for (const LengthChange& l : lengthChanges_) {
    if (l.change == 0) {
      continue;
    }
    std::vector<CellId>& cells = storedRow(l.row);
    const bool wasEmpty = cells.empty();
    cells.resize(static_cast<std::size_t>(static_cast<std::int64_t>(cells.size()) + l.change),
                 kNoCell);
    keepLength(static_cast<std::size_t>(l.row));
    if (wasEmpty != cells.empty()) {
      occupiedRows_ += wasEmpty ? 1 : -1;
    }
  }
  // Every slot a lengthened row gained is one that a shifted cell left.
  for (const CellShift& shift : shifts) {
    cells_[static_cast<std::size_t>(shift.from.row)][static_cast<std::size_t>(shift.from.column)] =
        shift.cell;
    positions_[static_cast<std::size_t>(shift.cell)] = shift.from;
  }
}

void SavedRows::copyFrom(const CellLattice& source) {
  // The count of occupied rows serves as the end index, so those rows must come first: with row
  // lengths 3, 0, 2 only rows 0 and 1 would be copied.
  cells_.assign(static_cast<std::size_t>(source.occupiedRows()), {});
  for (std::int32_t r = 0; r < source.occupiedRows(); ++r) {
    const std::span<const CellId> from = source.row(r);
    cells_[static_cast<std::size_t>(r)].assign(from.begin(), from.end());
  }
  occupiedRows_ = source.occupiedRows();
}

// Refreshes the listed rows alone, so each other row must already match the source.
void SavedRows::copyRowsFrom(const CellLattice& source, std::span<const std::int32_t> rows) {
  for (const std::int32_t r : rows) {
    const auto at = static_cast<std::size_t>(r);
    if (cells_.size() <= at) {
      cells_.resize(at + 1);
    }
    const std::span<const CellId> from = source.row(r);
    cells_[at].assign(from.begin(), from.end());
  }
  occupiedRows_ = source.occupiedRows();
}

// Takes only lengths from the source and contents from writes, so rows must name each row whose
// length changed, and writes each slot whose cell changed. Writes go in order, the last one to a
// slot winning.
void SavedRows::copyWritesFrom(const CellLattice& source, std::span<const std::int32_t> rows,
                               std::span<const SlotWrite> writes) {
  for (const std::int32_t r : rows) {
    const auto at = static_cast<std::size_t>(r);
    if (cells_.size() <= at) {
      cells_.resize(at + 1);
    }
    cells_[at].resize(source.row(r).size(), kNoCell);
  }
  // A slot that a later change took out of its row holds nothing now.
  for (const SlotWrite& write : writes) {
    std::vector<CellId>& cells = cells_[static_cast<std::size_t>(write.at.row)];
    // If a row grew to 5 cells and went back to 4, a write to its column 4 is dropped here.
    if (static_cast<std::size_t>(write.at.column) < cells.size()) {
      cells[static_cast<std::size_t>(write.at.column)] = write.cell;
    }
  }
  occupiedRows_ = source.occupiedRows();
}

// A row outside the copy reads as empty. The span views the stored row, so a later copy may
// invalidate it.
std::span<const CellId> SavedRows::row(std::int32_t r) const {
  if (r < 0 || static_cast<std::size_t>(r) >= cells_.size()) {
    return {};
  }
  return cells_[static_cast<std::size_t>(r)];
}

}  // namespace orvalen
