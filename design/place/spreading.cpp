/*
 * Measures how much cell area each bin of a grid can take, moves cell centres until the bins'
 * loads fit, and then lines up the cells of each bin side by side. A grid starts without room and
 * gets it from rows or from its whole box before spreading reads it. Spreading halves the grid
 * recursively down to single bins, shifting cells over a cut when one side is short of room.
 * Packing reads only the grid's geometry, not its room, and finds each cell's bin from its centre,
 * so it belongs after spreading, which leaves every centre inside its bin.
 */
#include "design/place/spreading.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvalen {

// The bin sizes and the length of `room_` are worked out from the members `columns_` and `rows_`,
// which are raised to at least 1, and not from the parameters. This relies on those two being
// declared before the members that use them.
BinGrid::BinGrid(Point low, Point high, std::int32_t columns, std::int32_t rows)
    : low_(low),
      high_(high),
      columns_(std::max(columns, 1)),
      rows_(std::max(rows, 1)),
      binWidth_((high.x - low.x) / columns_),
      binHeight_((high.y - low.y) / rows_),
      room_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0.0) {}

void BinGrid::addRoom(std::int32_t column, std::int32_t row, double area) {
  // A bin outside the grid or an area that is not positive is passed over, so callers may offer
  // bins that a span merely touches.
  if (column >= 0 && column < columns_ && row >= 0 && row < rows_ && area > 0) {
    room_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
          static_cast<std::size_t>(column)] += area;
  }
}

double BinGrid::totalRoom() const {
  return std::accumulate(room_.begin(), room_.end(), 0.0);
}

namespace {

double overlap(double a0, double a1, double b0, double b1) {
  // Spans that do not meet give a negative difference, held at 0.
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The bins from `from` to `to` along one axis of the grid that a span meets.
std::pair<std::int32_t, std::int32_t> binsOf(double from, double to, double origin, double size,
                                             std::int32_t count) {
  // Without an extent along this axis there is nothing to divide by, so the span is offered to
  // every bin.
  if (!(size > 0)) {
    return {0, count - 1};
  }
  const auto clampBin = [&](double at) {
    // A place on a bin's edge counts in the bin after it: with origin 0, size 10 and 4 bins, a
    // span from 5 to 20 gives bins 0 to 2, and bin 2 later gets an overlap of 0. The clamp comes
    // before the cast, so that a far place cannot overflow the integer.
    const double bin = std::floor((at - origin) / size);
    return static_cast<std::int32_t>(std::clamp(bin, 0.0, static_cast<double>(count - 1)));
  };
  return {clampBin(from), clampBin(to)};
}

}  // namespace

// Walks each row's free stretches from left to right and shares each out over the bins it
// overlaps. Room is added to what the bins already hold.
void BinGrid::addRows(const std::vector<SiteRow>& rows, const std::vector<Blockage>& blockages,
                      double share) {
  std::vector<std::pair<double, double>> blocked;
  for (const SiteRow& row : rows) {
    const double rowLeft = row.x0;
    const double rowRight = row.x0 + static_cast<double>(row.sites) * row.siteSpacing;
    const double rowTop = row.y + row.height;
    blocked.clear();
    for (const Blockage& b : blockages) {
      if (b.y < rowTop && b.y + b.height > row.y && b.x < rowRight && b.x + b.width > rowLeft) {
        // Clipped to the row, so that no blockage takes `freeFrom` past the row's right end.
        blocked.emplace_back(std::max(b.x, rowLeft), std::min(b.x + b.width, rowRight));
      }
    }
    std::sort(blocked.begin(), blocked.end());
    // An empty blockage at the row's end closes the last free stretch, which spares a separate
    // step after the loop. Added after the sort, it stays last.
    blocked.emplace_back(rowRight, rowRight);
    const auto [firstRow, lastRow] = binsOf(row.y, rowTop, low_.y, binHeight_, rows_);
    double freeFrom = rowLeft;
    for (const auto& [start, end] : blocked) {
      if (start > freeFrom) {
        const auto [firstColumn, lastColumn] = binsOf(freeFrom, start, low_.x, binWidth_, columns_);
        for (std::int32_t r = firstRow; r <= lastRow; ++r) {
          const double binBottom = low_.y + r * binHeight_;
          // With a single row of bins the site row counts at its full height, even where it
          // reaches out of the box or the box has no height; a single column treats widths the
          // same way.
          const double height =
              rows_ == 1 ? row.height : overlap(row.y, rowTop, binBottom, binBottom + binHeight_);
          for (std::int32_t c = firstColumn; c <= lastColumn; ++c) {
            const double binLeft = low_.x + c * binWidth_;
            const double width = columns_ == 1
                                     ? start - freeFrom
                                     : overlap(freeFrom, start, binLeft, binLeft + binWidth_);
            addRoom(c, r, width * height * share);
          }
        }
      }
      // The larger end is kept because blockages may overlap: with 20 to 50 and 30 to 40 on a row
      // from 0 to 100, the free stretches are 0 to 20 and 50 to 100.
      freeFrom = std::max(freeFrom, end);
    }
  }
}

// Replaces whatever room the bins had, unlike addRows, which adds to it.
void BinGrid::addEverywhere(double share) {
  const double area = std::max(0.0, binWidth_) * std::max(0.0, binHeight_) * share;
  std::fill(room_.begin(), room_.end(), area);
}

namespace {

// One spreading run. It moves the caller's `x` and `y` in place and keeps a reference to the grid
// and views of the caller's arrays, so it must not outlive them.
class Spreader {
 public:
  Spreader(const BinGrid& grid, std::span<const double> area, std::span<double> x,
           std::span<double> y)
      : grid_(grid), area_(area), x_(x), y_(y) {
    const auto columns = static_cast<std::size_t>(grid.columns());
    const auto rows = static_cast<std::size_t>(grid.rows());
    // Entry (c, r) is the room of all bins left of column c and below row r. The first row and
    // column stay 0, so the sums need no special case at the edges.
    prefix_.assign((columns + 1) * (rows + 1), 0.0);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        prefix_[(r + 1) * (columns + 1) + c + 1] =
            grid.room(static_cast<std::int32_t>(c), static_cast<std::int32_t>(r)) +
            prefix_[r * (columns + 1) + c + 1] + prefix_[(r + 1) * (columns + 1) + c] -
            prefix_[r * (columns + 1) + c];
      }
    }
    double cellArea = 0;
    for (const double a : area) {
      cellArea += a;
    }
    const double room = grid.totalRoom();
    // Cells of area 120 on room for 100 give 1.2, which lets the grid as a whole hold them. A grid
    // with no room keeps 1.
    scale_ = room > 0 && cellArea > room ? cellArea / room : 1.0;
    order_.resize(area.size());
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    // Every centre inside the grid first, so that each region holds its own.
    for (std::size_t i = 0; i < area.size(); ++i) {
      x_[i] = std::clamp(x_[i], grid.low().x, grid.high().x);
      y_[i] = std::clamp(y_[i], grid.low().y, grid.high().y);
    }
  }

  void run() { spread(0, 0, grid_.columns(), grid_.rows(), 0, order_.size()); }

 private:
  double room(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1) const {
    const auto w = static_cast<std::size_t>(grid_.columns()) + 1;
    const auto at = [&](std::int32_t c, std::int32_t r) {
      return prefix_[static_cast<std::size_t>(r) * w + static_cast<std::size_t>(c)];
    };
    // Four entries of the table give the region's sum, whatever its size.
    return (at(c1, r1) - at(c0, r1) - at(c1, r0) + at(c0, r0)) * scale_;
  }

  // The region of bins [c0, c1) x [r0, r1) holds the cells order_[begin, end).
  void spread(std::int32_t c0, std::int32_t r0, std::int32_t c1, std::int32_t r1, std::size_t begin,
              std::size_t end) {
    if (begin == end) {
      return;
    }
    const Point low = grid_.low();
    const double left = low.x + c0 * grid_.binWidth(), right = low.x + c1 * grid_.binWidth();
    const double bottom = low.y + r0 * grid_.binHeight(), top = low.y + r1 * grid_.binHeight();
    if (c1 - c0 == 1 && r1 - r0 == 1) {
      // A centre on the right or top edge would count in the next bin.
      const double lastX = right > left ? std::nextafter(right, left) : left;
      const double lastY = top > bottom ? std::nextafter(top, bottom) : bottom;
      for (std::size_t k = begin; k < end; ++k) {
        const std::size_t i = order_[k];
        x_[i] = std::clamp(x_[i], left, lastX);
        y_[i] = std::clamp(y_[i], bottom, lastY);
      }
      return;
    }
    // Cuts the longer side, but not a side that is one bin long. The cut axis thus has at least
    // two bins, `mid` lies strictly inside it, and the recursion ends.
    const bool alongX = r1 - r0 == 1 || (c1 - c0 > 1 && (right - left) >= (top - bottom));
    std::span<double> at = alongX ? x_ : y_;
    const std::int32_t mid = alongX ? (c0 + c1) / 2 : (r0 + r1) / 2;
    const double from = alongX ? left : bottom, to = alongX ? right : top;
    const double cut = alongX ? low.x + mid * grid_.binWidth() : low.y + mid * grid_.binHeight();
    const double roomBelow = alongX ? room(c0, r0, mid, r1) : room(c0, r0, c1, mid);
    const double roomAbove = alongX ? room(mid, r0, c1, r1) : room(c0, mid, c1, r1);

    const auto first = order_.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = order_.begin() + static_cast<std::ptrdiff_t>(end);
    // Ties go by index, so that cells on one place are always ordered alike.
    std::sort(first, last, [&](std::size_t a, std::size_t b) {
      return at[a] < at[b] || (at[a] == at[b] && a < b);
    });
    // One buffer serves every level of the recursion, so it must not be read after the calls to
    // spread below.
    areaBefore_.assign(end - begin + 1, 0.0);
    for (std::size_t k = begin; k < end; ++k) {
      areaBefore_[k - begin + 1] = areaBefore_[k - begin] + area_[order_[k]];
    }
    const double total = areaBefore_.back();
    std::size_t split = begin;
    while (split < end && at[order_[split]] < cut) {
      ++split;
    }
    const double below = areaBefore_[split - begin];
    if (below > roomBelow) {
      // The last cells below the cut cross it, and the cells above are
      // squeezed into their half.
      while (split > begin && areaBefore_[split - begin] > roomBelow) {
        // With room for 10 and three cells of area 4 below the cut, 12 is too much and 8 fits, so
        // one cell crosses.
        --split;
      }
      // With the cut at 50, `to` at 100 and the lowest crossing cell at 40, cells at 40, 70 and
      // 100 land on 50, 75 and 100. The old bounds are passed by value, because squeeze overwrites
      // the places they are read from.
      squeeze(at, split, end, cut, to, at[order_[split]], std::max(at[order_[end - 1]], to));
    } else if (total - below > roomAbove) {
      // The mirror case: the cells just above the cut join the lower half until the rest fit
      // above.
      while (split < end && total - areaBefore_[split - begin] > roomAbove) {
        ++split;
      }
      squeeze(at, begin, split, from, cut, std::min(at[order_[begin]], from),
              at[order_[split - 1]]);
    }
    if (alongX) {
      spread(c0, r0, mid, r1, begin, split);
      spread(mid, r0, c1, r1, split, end);
    } else {
      spread(c0, r0, c1, mid, begin, split);
      spread(c0, mid, c1, r1, split, end);
    }
  }

  // Maps the cells order_[begin, end) from [from, to] onto [onto0, onto1],
  // order kept.
  void squeeze(std::span<double> at, std::size_t begin, std::size_t end, double onto0, double onto1,
               double from, double to) {
    const double span = to - from;
    for (std::size_t k = begin; k < end; ++k) {
      double& v = at[order_[k]];
      // Cells that all share one place have no span to stretch and land on `onto0`.
      v = span > 0 ? onto0 + (v - from) / span * (onto1 - onto0) : onto0;
      v = std::clamp(v, std::min(onto0, onto1), std::max(onto0, onto1));
    }
  }

  const BinGrid& grid_;
  std::span<const double> area_;
  std::span<double> x_, y_;
  std::vector<double> prefix_;
  std::vector<std::size_t> order_;
  std::vector<double> areaBefore_;
  double scale_ = 1;
};

}  // namespace

void spreadCells(const BinGrid& grid, std::span<const double> area, std::span<double> x,
                 std::span<double> y) {
  Spreader(grid, area, x, y).run();
}

void packBins(const BinGrid& grid, std::span<const double> width, std::span<const double> height,
              std::span<double> x, std::span<double> y) {
  const auto columns = static_cast<std::size_t>(grid.columns());
  const std::size_t bins = columns * static_cast<std::size_t>(grid.rows());
  const auto binOf = [&](std::size_t i) {
    const double c = std::floor((x[i] - grid.low().x) / grid.binWidth());
    const double r = std::floor((y[i] - grid.low().y) / grid.binHeight());
    const auto column =
        static_cast<std::size_t>(std::clamp(c, 0.0, static_cast<double>(grid.columns() - 1)));
    const auto row =
        static_cast<std::size_t>(std::clamp(r, 0.0, static_cast<double>(grid.rows() - 1)));
    return row * columns + column;
  };
  // The cells of each bin, in order of their x.
  std::vector<std::size_t> start(bins + 1, 0), cells(x.size());
  // A counting sort: the cells of bin b come to stand in `cells` from start[b] up to start[b + 1].
  // No centre may move until both passes are done, since each works out the bins anew.
  for (std::size_t i = 0; i < x.size(); ++i) {
    ++start[binOf(i) + 1];
  }
  for (std::size_t b = 0; b < bins; ++b) {
    start[b + 1] += start[b];
  }
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    cells[fill[binOf(i)]++] = i;
  }
  // Runs of cells that touch, each at the mean of its cells' wanted
  // corners less their offsets within the run, as far as the bin allows.
  struct Run {
    std::size_t first;
    double width, sum;
    double count;
    double at;
  };
  std::vector<Run> runs;
  for (std::size_t b = 0; b < bins; ++b) {
    const auto first = cells.begin() + static_cast<std::ptrdiff_t>(start[b]);
    const auto last = cells.begin() + static_cast<std::ptrdiff_t>(start[b + 1]);
    if (first == last) {
      continue;
    }
    std::sort(first, last,
              [&](std::size_t a, std::size_t c) { return x[a] < x[c] || (x[a] == x[c] && a < c); });
    const double left = grid.low().x + static_cast<double>(b % columns) * grid.binWidth();
    const double right = left + grid.binWidth();
    const double bottom = grid.low().y + static_cast<double>(b / columns) * grid.binHeight();
    const auto place = [&](Run& run) {
      const double slack = right - left - run.width;
      // A run wider than its bin sticks out equally at both ends: a width of 14 in a bin from 0 to
      // 10 starts at -2 and ends at 12.
      run.at = slack >= 0 ? std::clamp(run.sum / run.count, left, left + slack) : left + slack / 2;
    };
    runs.clear();
    for (std::size_t k = start[b]; k < start[b + 1]; ++k) {
      const std::size_t i = cells[k];
      const double w = std::max(0.0, width[i]);
      runs.push_back({k, w, x[i] - w / 2, 1, 0});
      place(runs.back());
      // Joining can pull a run left into the one before it, so the test is repeated. Runs that
      // just touch stay apart.
      while (runs.size() > 1 &&
             runs[runs.size() - 2].at + runs[runs.size() - 2].width > runs.back().at) {
        const Run next = runs.back();
        runs.pop_back();
        Run& run = runs.back();
        // The joined cells' offsets grow by the run's width so far, so this must come before
        // `width` is raised. Two cells 4 wide that want corners 10 and 12 give 10 + 12 - 4 = 18, a
        // mean of 9, and stand at 9 and 13.
        run.sum += next.sum - next.count * run.width;
        run.count += next.count;
        run.width += next.width;
        place(run);
      }
    }
    for (std::size_t r = 0; r < runs.size(); ++r) {
      const std::size_t end = r + 1 < runs.size() ? runs[r + 1].first : start[b + 1];
      double at = runs[r].at;
      for (std::size_t k = runs[r].first; k < end; ++k) {
        const std::size_t i = cells[k];
        const double w = std::max(0.0, width[i]);
        x[i] = at + w / 2;
        y[i] = bottom + std::max(0.0, height[i]) / 2;
        at += w;
      }
    }
  }
}

}  // namespace orvalen
