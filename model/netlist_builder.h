#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <span>
#include <vector>

#include "model/cell.h"
#include "model/netlist.h"

namespace orvalen {

// The counts a netlist's lines come to: the columns of the width, the highest
// net and cell numbers named by net and cell lines, and how many of those
// lines there are.
struct NetlistSizes {
  std::int32_t columnCount = 0;
  std::int32_t netCount = 0;
  std::int32_t cellCount = 0;
  std::int64_t netLines = 0;
  std::int64_t cellLines = 0;
  bool usable() const { return columnCount > 0 && netCount > 0 && cellCount > 0; }
  // The lattice's slots, which the cells take in file order.
  std::int64_t slots() const { return static_cast<std::int64_t>(columnCount) * cellCount; }

  // A width gives a quarter of it in columns, truncated toward zero.
  static constexpr std::int32_t columnsOf(std::int32_t width) { return width / 4; }
  // Only numbers above 0 raise a count.
  void countNetLine(std::int32_t number) {
    netCount = std::max(netCount, number);
    ++netLines;
  }
  void countCellLine(std::int32_t number) {
    cellCount = std::max(cellCount, number);
    ++cellLines;
  }
};

// Makes a Netlist of the lines of a netlist file given as numbers, in file
// order, by the rules the file is read by: the columns are a quarter of the
// width; the net and cell counts are the highest numbers their lines name;
// the k-th net line weighs net k whatever number it names, and a net line
// beyond the net count has no weight to give; a net line whose number is not
// its place among the net lines draws the net-order warning; the cells take
// the slots of a lattice of cellCount rows of columnCount in file order, and
// a cell line that finds none draws the out-of-room message, its cell left
// out. Counts that leave no columns, no nets or no cells give a netlist of
// those counts alone, with no warning.
class NetlistBuilder {
 public:
  // The number on the width line (0 for a file without one).
  explicit NetlistBuilder(std::int32_t width) : lines_{NetlistSizes::columnsOf(width)} {}
  // For a second pass over lines whose counts a first pass found: those
  // counts hold whatever the lines name, and only what the netlist keeps is
  // stored, however many lines there are.
  explicit NetlistBuilder(const NetlistSizes& counts);

  // Storage ahead for this many net and cell lines.
  void reserve(std::size_t netLines, std::size_t cellLines) {
    weights_.reserve(netLines);
    cells_.reserve(cellLines);
  }

  // A net line "N<number> <weight>".
  void addNet(std::int32_t number, std::int32_t weight) {
    if (static_cast<std::int64_t>(number) - 1 != lines_.netLines) {
      outOfOrder_.push_back(lines_.cellLines);
    }
    if (lines_.netLines < keptWeights_) {
      weights_.push_back(weight);
    }
    lines_.countNetLine(number);
  }
  // A cell line "C<number>" with the numbers of its net tokens: a line of
  // fewer than two has net 0 for the missing ones, and nets after the fifth
  // are not read.
  void addCell(std::int32_t number, std::span<const std::int32_t> nets) {
    if (lines_.cellLines < keptCells_) {
      cells_.push_back(Cell::withNets(number, nets));
    }
    lines_.countCellLine(number);
  }

  // The counts of the netlist the lines so far make.
  NetlistSizes sizes() const;
  // With counts found from the lines: true while no line to come can take
  // out a weight or a cell added so far, as no net line's place has reached
  // the net count so far and the cells so far fit the slots so far (counts
  // only grow).
  bool keepsAllSoFar() const { return keepsAllWeights() && keepsAllCells(); }
  // Its two halves: only a net line can change the first, a cell line the second.
  bool keepsAllWeights() const { return lines_.netLines <= lines_.netCount; }
  bool keepsAllCells() const { return lines_.cellLines <= lines_.slots(); }

  // The netlist, its warnings written to `err` in the order of their lines.
  Netlist build(std::ostream& err) &&;

 private:
  // The columns, and what the lines so far name and how many there are.
  NetlistSizes lines_;
  // Counts given ahead hold instead of what the lines name.
  bool countsGiven_ = false;
  std::int32_t givenNetCount_ = 0;
  std::int32_t givenCellCount_ = 0;
  // Lines beyond these keep nothing: limits known ahead, or none.
  std::int64_t keptWeights_ = std::numeric_limits<std::int64_t>::max();
  std::int64_t keptCells_ = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int32_t> weights_;
  std::vector<Cell> cells_;
  // For each net line out of order, the cell lines before it.
  std::vector<std::int64_t> outOfOrder_;
};

}  // namespace orvalen
