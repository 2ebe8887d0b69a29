#pragma once

#include <compare>
#include <cstdint>
#include <span>
#include <vector>

#include "model/cell.h"

namespace orvalen {

// Cells live in the netlist (Netlist::cells); lattices refer to them by index.
using CellId = std::int32_t;
inline constexpr CellId kNoCell = -1;

// A lattice position; -1 marks a position not yet known.
struct Slot {
  std::int32_t row = -1;
  std::int32_t column = -1;
  friend constexpr auto operator<=>(const Slot&, const Slot&) = default;
};

// A cell whose slot a lattice operation changed: the slot it left and the one it took.
// An operation lists first the cells it takes to another row, then those that
// stay in their rows, so that the row changes of a change are found at the
// front of its shifts.
struct CellShift {
  CellId cell = kNoCell;
  Slot from;
  Slot to;
};

// The lattice of cell slots: `rows` rows of `columns` slots. Every row is packed
// to the left and the rows that hold cells form a prefix of the lattice, so a row
// is stored as the list of its cells in column order, and only the rows that hold
// cells (and the one after them) take storage: memory follows the cells, not
// rows x columns. Every write keeps the position of each cell up to date.
class CellLattice {
 public:
  // Sizes the lattice, all slots empty.
  void allocate(std::int32_t columns, std::int32_t rows);
  // A lattice holding the given rows of cells, each packed to the left; rows
  // after the last given one are empty.
  static CellLattice withRows(std::int32_t columns, std::int32_t rows,
                              const std::vector<std::vector<CellId>>& cells);
  // A lattice holding cells 0 to count - 1 in row-major order, as that many
  // calls of insertFirstFree on an empty lattice would leave it (cells
  // beyond the last slot are not stored), built row by row.
  static CellLattice packedInOrder(std::int32_t columns, std::int32_t rows, std::int64_t count);

  std::int32_t getRows() const { return rows_; }
  std::int32_t getColumns() const { return columns_; }
  // The cells of row r in column order; empty for an empty row or one outside.
  std::span<const CellId> row(std::int32_t r) const {
    if (r < 0 || static_cast<std::size_t>(r) >= cells_.size()) {
      return {};
    }
    return cells_[static_cast<std::size_t>(r)];
  }
  // Number of cells in row r, or -1 for a row outside the lattice.
  std::int32_t rowOccupancy(std::int32_t r) const {
    if (r < 0 || r >= rows_) {
      return -1;
    }
    return static_cast<std::size_t>(r) < lengths_.size() ? lengths_[static_cast<std::size_t>(r)]
                                                         : 0;
  }
  // Rows 0 to occupiedRows() - 1 hold cells, all later rows are empty.
  std::int32_t occupiedRows() const { return occupiedRows_; }
  // The cell in slot s, or kNoCell when it is empty or outside the lattice.
  CellId cellAt(Slot s) const;
  Slot positionOf(CellId cell) const { return positions_[static_cast<std::size_t>(cell)]; }
  // The cells stored are those numbered 0 to placedCells() - 1.
  std::int32_t placedCells() const { return static_cast<std::int32_t>(positions_.size()); }

  // Stores the cell in the first empty slot in row-major order; false (and
  // nothing stored) when there is none.
  bool insertFirstFree(CellId cell);

  // Takes the cell at `from` out of its slot and inserts it at `to` of its own
  // or another row, as opening a slot at `to` by shifting that row right, moving
  // the cell, and closing the gap it left by shifting its row left would. The
  // target row must not be full and to.column must be at most its occupancy.
  // Every cell whose slot changes is appended to `shifts`.
  void displace(Slot from, Slot to, std::vector<CellShift>& shifts);
  // Exchanges the contents of two occupied slots (nothing when they are one).
  void exchange(Slot a, Slot b, std::vector<CellShift>& shifts);
  // The same, told the cells that stand in them: on a large lattice the
  // slots then take two writes instead of two reads that wait for memory.
  void exchange(Slot a, CellId atA, Slot b, CellId atB, std::vector<CellShift>& shifts);
  // Takes back the change that recorded `shifts`, whatever operation made it:
  // each row gets back its length and each shifted cell its old slot.
  void undo(std::span<const CellShift> shifts);

 private:
  std::vector<CellId>& storedRow(std::int32_t r);
  void placeRange(std::int32_t r, std::size_t first, std::size_t last,
                  std::vector<CellShift>& shifts);

  std::int32_t rows_ = 0;
  std::int32_t columns_ = 0;
  std::int32_t occupiedRows_ = 0;
  // Rows before this one are full; only insertFirstFree uses it.
  std::int32_t firstOpenRow_ = 0;
  std::vector<std::vector<CellId>> cells_;
  // The length of each stored row, apart from the rows: a displacement
  // attempt on a full lattice asks for little else, and this table stays in
  // a core's cache where the rows' own records would not.
  std::vector<std::int32_t> lengths_;
  void keepLength(std::size_t r) { lengths_[r] = static_cast<std::int32_t>(cells_[r].size()); }
  std::vector<Slot> positions_;
  // Scratch of undo: how much each touched row's length changed.
  struct LengthChange {
    std::int32_t row;
    std::int32_t change;
  };
  std::vector<LengthChange> lengthChanges_;
};

// The rows of a lattice as they stood when last copied, cell by cell in
// column order, without the positions of the cells: a copy that is kept up to
// date row by row or slot by slot, and only ever read whole.
class SavedRows {
 public:
  void copyFrom(const CellLattice& source);
  // Brings the given rows (and the row count) up to date from `source`, which
  // must differ from this copy in no other row. Reuses this copy's storage.
  void copyRowsFrom(const CellLattice& source, std::span<const std::int32_t> rows);
  // A cell written to a slot.
  struct SlotWrite {
    Slot at;
    CellId cell;
  };
  // The same, when `writes` are, in order, the slot writes by which those rows
  // came to differ from this copy since it was last brought up to date (of
  // changes taken back, neither the writes nor their undoing): the rows take
  // their new lengths, and each slot still inside its row its last write. For
  // a few writes in long rows, much less than copying the rows.
  void copyWritesFrom(const CellLattice& source, std::span<const std::int32_t> rows,
                      std::span<const SlotWrite> writes);
  // Rows 0 to occupiedRows() - 1 hold cells, all later rows are empty.
  std::int32_t occupiedRows() const { return occupiedRows_; }
  // The cells of row r in column order; empty for an empty row or one outside.
  std::span<const CellId> row(std::int32_t r) const;

 private:
  std::int32_t occupiedRows_ = 0;
  std::vector<std::vector<CellId>> cells_;
};

}  // namespace orvalen
