/*
 * Stores a grid of cells as one flat array and edits its rows slot by slot. Moving a cell takes
 * makeRoom on the target row, then the caller's own writes through row(), then closeGap on the
 * source row. Rows are expected to be packed to the left between such moves.
 */
#include "oracle/plain_lattice.h"

namespace orvalen::oracle {

void PlainLattice::allocate(std::int32_t columns, std::int32_t rows) {
  columns_ = columns;
  rows_ = rows;
  slots_.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), kNoCell);
}

void PlainLattice::copyFrom(const PlainLattice& source) {
  columns_ = source.getColumns();
  rows_ = source.getRows();
  slots_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_), kNoCell);
  for (std::int32_t r = 0; r < rows_; ++r) {
    for (std::int32_t c = 0; c < columns_; ++c) {
      row(r)[c] = source.row(r)[c];
    }
  }
}

CellId* PlainLattice::row(std::int32_t r) {
  // The other methods index the returned pointer without a null check, so they must stay within
  // the rows themselves.
  if (r < 0 || r >= rows_ || slots_.empty()) {
    return nullptr;
  }
  return slots_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_);
}

const CellId* PlainLattice::row(std::int32_t r) const {
  return const_cast<PlainLattice*>(this)->row(r);
}

bool PlainLattice::insertFirstFree(CellId cell) {
  for (std::int32_t r = 0; r < rows_; ++r) {
    for (std::int32_t c = 0; c < columns_; ++c) {
      if (row(r)[c] == kNoCell) {
        row(r)[c] = cell;
        return true;
      }
    }
  }
  return false;
}

std::int32_t PlainLattice::rowOccupancy(std::int32_t r) const {
  if (r < 0 || r >= rows_) {
    return -1;
  }
  std::int32_t count = 0;
  for (std::int32_t c = 0; c < columns_; ++c) {
    count += row(r)[c] != kNoCell ? 1 : 0;
  }
  return count;
}

// Frees slot c by shifting what stands from c on one to the right: A B C _ with c = 1 becomes A _
// B C. On false the row is unchanged.
bool PlainLattice::makeRoom(std::int32_t r, std::int32_t c) {
  if (r < 0 || r >= rows_ || c < 0 || c >= columns_) {
    return false;
  }
  CellId* slots = row(r);
  if (slots[c] == kNoCell) {
    return true;
  }
  if (rowOccupancy(r) == columns_) {
    return false;
  }
  // Runs from the right so that no slot is overwritten before it is copied. The last slot's
  // content is lost, so it has to be empty.
  for (std::int32_t i = columns_ - 2; i >= c; --i) {
    slots[i + 1] = slots[i];
  }
  slots[c] = kNoCell;
  return true;
}

void PlainLattice::closeGap(std::int32_t r) {
  const std::int32_t k = rowOccupancy(r);
  if (k == 0 || k == -1) {
    return;
  }
  CellId* slots = row(r);
  std::int32_t j = 0;
  while (j < columns_ - 1 && slots[j] != kNoCell) {
    ++j;
  }
  // An empty slot followed by another, or by the row's end, marks the end of the cells. Otherwise
  // the gap closes: A _ B C becomes A B C _.
  if (j >= columns_ - 1 || slots[j + 1] == kNoCell) {
    return;
  }
  for (std::int32_t i = j + 1; i < columns_; ++i) {
    slots[i - 1] = slots[i];
  }
  slots[columns_ - 1] = kNoCell;
}

}  // namespace orvalen::oracle
