#pragma once

#include <cstdint>
#include <vector>

#include "model/cell_lattice.h"

namespace orvalen::oracle {

// The lattice kept the obvious way: one row-major array of rows x columns
// slots, each empty or naming a cell, with the row operations acting slot by
// slot. Slow and large, and the reference the packed lattice is checked against.
class PlainLattice {
 public:
  void allocate(std::int32_t columns, std::int32_t rows);
  void copyFrom(const PlainLattice& source);

  std::int32_t getRows() const { return rows_; }
  std::int32_t getColumns() const { return columns_; }
  // The first slot of row r, or null for a row at or beyond getRows().
  CellId* row(std::int32_t r);
  const CellId* row(std::int32_t r) const;

  // False when no slot is empty.
  bool insertFirstFree(CellId cell);
  std::int32_t rowOccupancy(std::int32_t r) const;
  bool makeRoom(std::int32_t r, std::int32_t c);
  void closeGap(std::int32_t r);

 private:
  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  std::vector<CellId> slots_;
};

}  // namespace orvalen::oracle
