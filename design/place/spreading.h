#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "design/legaliser.h"
#include "design/place/placement_model.h"

// Spreading of a coarse placement: the area is cut into a grid of bins, each
// with room for the cell area its rows hold free of blockages, and cells are
// moved, keeping their order along each cut, until no bin holds more cell
// area than its room.
namespace orvalen {

class BinGrid {
 public:
  // `columns` x `rows` bins over the box from `low` to `high`, each with no
  // room yet.
  BinGrid(Point low, Point high, std::int32_t columns, std::int32_t rows);

  // Room from the rows, less what the blockages take (a blockage takes the
  // whole height of every row it reaches into), times `share`.
  void addRows(const std::vector<SiteRow>& rows, const std::vector<Blockage>& blockages,
               double share);
  // Room for the whole box, times `share`, as when there are no rows.
  void addEverywhere(double share);

  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }
  Point low() const { return low_; }
  Point high() const { return high_; }
  double binWidth() const { return binWidth_; }
  double binHeight() const { return binHeight_; }
  double room(std::int32_t column, std::int32_t row) const {
    return room_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                 static_cast<std::size_t>(column)];
  }
  double totalRoom() const;

 private:
  void addRoom(std::int32_t column, std::int32_t row, double area);

  Point low_, high_;
  std::int32_t columns_, rows_;
  double binWidth_, binHeight_;
  std::vector<double> room_;
};

// Moves the cells' centres (`x`, `y`, one per cell, with the cells' areas)
// so that each bin of `grid` holds cells of no more area than its room (every
// room scaled up alike when the cells' whole area exceeds the grid's), up to
// one cell's area where a cell does not divide. Every centre ends inside its
// bin. Regions are cut in two in turn; where one side of a cut has too
// little room, the cells nearest the cut cross it, and the side they join is
// squeezed into its half, order kept.
void spreadCells(const BinGrid& grid, std::span<const double> area, std::span<double> x,
                 std::span<double> y);

// Lays the cells of each bin side by side along x, in their order, as near to
// their places as the bin's width allows, and stands each on its bin's
// bottom: on bins one row high, a placement that a legaliser need only
// nudge. `x` and `y` are centres, one per cell, each inside its bin.
void packBins(const BinGrid& grid, std::span<const double> width, std::span<const double> height,
              std::span<double> x, std::span<double> y);

}  // namespace orvalen
