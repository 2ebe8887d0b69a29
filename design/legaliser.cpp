#include "design/legaliser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <tuple>
#include <utility>

#include "design/number_format.h"

namespace orvalen {
namespace {

// A row is used to its first 2^36 sites at most: far past any real design,
// and small enough that every site number and every sum of a row's site
// numbers over its cells stays exact enough in a double.
constexpr std::int64_t kMostSites = std::int64_t{1} << 36;
// The sites of a cell no row can hold.
constexpr std::int64_t kTooWide = std::numeric_limits<std::int64_t>::max() / 4;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The one formula for a site's x, so that the sites found free around a
// blockage and the corners written out round alike.
double siteX(const SiteRow& row, std::int64_t site) {
  return row.x0 + static_cast<double>(site) * row.siteSpacing;
}

std::int64_t usableSites(const SiteRow& row) {
  return std::min(row.sites, kMostSites);
}

bool usable(const SiteRow& row) {
  if (!std::isfinite(row.y) || !std::isfinite(row.height) || row.height < 0 ||
      !std::isfinite(row.x0) || !std::isfinite(row.siteSpacing) || row.siteSpacing <= 0 ||
      row.sites <= 0) {
    return false;
  }
  const double end = siteX(row, usableSites(row));
  // Neighbouring sites must stay far apart next to the rounding of their
  // corners, or the sites around a blockage could not be told apart.
  return std::isfinite(end) && row.siteSpacing > (std::fabs(row.x0) + std::fabs(end)) * 0x1p-40;
}

// An endless edge is kept (it blocks to the row's end); an edge of no number
// blocks nothing, as no comparison with it holds.
bool usable(const Blockage& b) {
  return b.width > 0 && b.height > 0 && !std::isnan(b.x + b.width) && !std::isnan(b.y + b.height);
}

// The fewest whole sites whose span holds `width`: n with n * spacing >= width
// and (n - 1) * spacing < width, as the doubles compute it. The epsilon
// keeps a width of exactly 3 sites, which the division may round up past 3,
// at 3; the two loops then settle the last bit either way.
std::int64_t sitesFor(double width, double spacing) {
  const double ratio = width / spacing;
  if (!(ratio >= 0 && ratio <= static_cast<double>(kMostSites))) {
    return kTooWide;
  }
  auto n = static_cast<std::int64_t>(std::ceil(ratio * (1 - 1e-12)));
  while (n > 0 && static_cast<double>(n - 1) * spacing >= width) {
    --n;
  }
  while (static_cast<double>(n) * spacing < width) {
    ++n;
  }
  return n;
}

// How far two edges may stand apart and still be one edge: a millionth of the
// size they are measured against, or a few roundings of where they lie. In
// decimal units sums round apart (17.1 + 1.71 is 18.810000000000002, above
// the row at 18.81), and rows that abut must not be taken to overlap. Never
// more than the evaluation counts as equal there (a millionth of the
// magnitude, at least 1e-9), so that it finds legal what is placed.
double slack(double size, double a, double b) {
  const double magnitude = std::max(std::fabs(a), std::fabs(b));
  if (!std::isfinite(magnitude) || !std::isfinite(size)) {
    return 0;
  }
  return std::max(8 * std::numeric_limits<double>::epsilon() * magnitude,
                  std::min(1e-6 * size, std::max(1e-9, 1e-6 * magnitude)));
}

// Whether [bottom1, top1) and [bottom2, top2) overlap by more than the slack
// of the lower of the two heights; false when either edge is no number.
bool overlapsInY(double bottom1, double height1, double bottom2, double height2) {
  const double top1 = bottom1 + height1;
  const double top2 = bottom2 + height2;
  const double overlap = std::min(top1, top2) - std::max(bottom1, bottom2);
  return overlap >
         slack(std::min(height1, height2), std::max(bottom1, bottom2), std::min(top1, top2));
}

// A site number from a double that may lie anywhere, NaN aside.
std::int64_t siteNear(double value, std::int64_t low, std::int64_t high) {
  const double clamped =
      std::max(static_cast<double>(low), std::min(static_cast<double>(high), value));
  return std::max(low, std::min(high, static_cast<std::int64_t>(std::llround(clamped))));
}

// The sites [first, last] of `row` that `b` overlaps by more than the slack
// of a site, decided on the corners as siteX computes them; first > last
// when none.
std::pair<std::int64_t, std::int64_t> blockedSites(const SiteRow& row, Blockage b) {
  const std::int64_t sites = usableSites(row);
  // An edge within the slack of a site corner stands on that corner.
  const double right = b.x + b.width - slack(row.siteSpacing, b.x + b.width, b.x + b.width);
  b.x += slack(row.siteSpacing, b.x, b.x);
  if (!(right > b.x)) {
    return {1, 0};
  }
  if (right <= row.x0 || b.x >= siteX(row, sites)) {
    return {1, 0};
  }
  const auto start = [&](double value) {
    return static_cast<std::int64_t>(
        std::max(0.0, std::min(static_cast<double>(sites - 1), std::floor(value))));
  };
  // The first site whose right edge passes the blockage's left edge.
  std::int64_t first = start((b.x - row.x0) / row.siteSpacing);
  while (first > 0 && siteX(row, first) > b.x) {
    --first;
  }
  while (first < sites - 1 && siteX(row, first + 1) <= b.x) {
    ++first;
  }
  // The last site whose left edge falls short of the blockage's right edge.
  std::int64_t last = start((right - row.x0) / row.siteSpacing);
  while (last < sites - 1 && siteX(row, last + 1) < right) {
    ++last;
  }
  while (last > 0 && siteX(row, last) >= right) {
    --last;
  }
  if (siteX(row, first + 1) <= b.x || siteX(row, last) >= right) {
    return {1, 0};
  }
  return {first, last};
}

// A stretch of free sites [begin, end) of one row, between blockages.
struct Segment {
  std::int32_t row = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
  double left = 0;  // the corners of its span in the design's units
  double right = 0;
  double y = 0;
  double spacing = 1;
};

std::vector<Segment> freeSegments(const std::vector<SiteRow>& rows,
                                  const std::vector<Blockage>& blockages) {
  const std::size_t rowCount =
      std::min(rows.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()));
  std::vector<std::size_t> byY;
  double tallest = 0;
  for (std::size_t r = 0; r < rowCount; ++r) {
    if (usable(rows[r])) {
      byY.push_back(r);
      tallest = std::max(tallest, rows[r].height);
    }
  }
  std::sort(byY.begin(), byY.end(),
            [&](std::size_t a, std::size_t b) { return rows[a].y < rows[b].y; });

  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> blocked(rowCount);
  for (const Blockage& b : blockages) {
    if (!usable(b)) {
      continue;
    }
    const double top = b.y + b.height;
    // Only rows whose bottom lies within a row's height below the blockage can reach it.
    auto it = std::upper_bound(byY.begin(), byY.end(), b.y - tallest,
                               [&](double y, std::size_t r) { return y < rows[r].y; });
    for (; it != byY.end() && rows[*it].y < top; ++it) {
      const SiteRow& row = rows[*it];
      if (!overlapsInY(row.y, row.height, b.y, b.height)) {
        continue;
      }
      const auto [first, last] = blockedSites(row, b);
      if (first <= last) {
        blocked[*it].emplace_back(first, last + 1);
      }
    }
  }

  // Rows that overlap (a design's fault, or sub-rows drawn twice): a row
  // gives up the sites it shares with an earlier one that still holds them,
  // so no two cells meet and a row that gave up its sites takes none from
  // the next (rows 16 high every 8 keep every other row, not the first).
  // In the order given, so that the earlier rows' sites are settled first.
  std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> held(rowCount);
  std::vector<std::size_t> inOrder = byY;
  std::sort(inOrder.begin(), inOrder.end());
  for (const std::size_t r : inOrder) {
    const SiteRow& row = rows[r];
    std::vector<std::pair<std::int64_t, std::int64_t>> shared;
    auto it = std::upper_bound(byY.begin(), byY.end(), row.y - tallest,
                               [&](double y, std::size_t q) { return y < rows[q].y; });
    for (; it != byY.end() && rows[*it].y < row.y + row.height; ++it) {
      const SiteRow& earlier = rows[*it];
      if (*it >= r || !overlapsInY(row.y, row.height, earlier.y, earlier.height)) {
        continue;
      }
      for (const auto& [begin, end] : held[*it]) {
        const double left = siteX(earlier, begin);
        const Blockage span{left, earlier.y, siteX(earlier, end) - left, earlier.height};
        if (!usable(span)) {
          continue;
        }
        const auto [first, last] = blockedSites(row, span);
        if (first <= last) {
          shared.emplace_back(first, last + 1);
        }
      }
    }
    std::sort(shared.begin(), shared.end());
    shared.emplace_back(usableSites(row), usableSites(row));
    std::int64_t from = 0;
    for (const auto& [first, end] : shared) {
      if (first > from) {
        held[r].emplace_back(from, first);
      }
      from = std::max(from, end);
    }
    blocked[r].insert(blocked[r].end(), shared.begin(), shared.end() - 1);
  }

  std::vector<Segment> segments;
  for (const std::size_t r : byY) {
    const SiteRow& row = rows[r];
    auto& taken = blocked[r];
    std::sort(taken.begin(), taken.end());
    taken.emplace_back(usableSites(row), usableSites(row));
    std::int64_t from = 0;
    for (const auto& [first, end] : taken) {
      if (first > from) {
        segments.push_back({static_cast<std::int32_t>(r), from, first, siteX(row, from),
                            siteX(row, first), row.y, row.siteSpacing});
      }
      from = std::max(from, end);
    }
  }
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    if (a.y != b.y)
      return a.y < b.y;
    if (a.left != b.left)
      return a.left < b.left;
    return std::pair(a.row, a.begin) < std::pair(b.row, b.begin);
  });
  return segments;
}

// The most room left in any segment of a range, so that a search skips the
// full ones in logarithmic time. A segment's room is its free sites times its
// spacing: a cell's width within it is needed for the cell to fit, and the
// search asks the segment itself at the leaves.
class RoomTree {
 public:
  explicit RoomTree(std::size_t leaves)
      : size_(std::bit_ceil(std::max<std::size_t>(leaves, 1))), room_(2 * size_, -1.0) {}

  void set(std::size_t leaf, double room) {
    std::size_t node = leaf + size_;
    room_[node] = room;
    for (node /= 2; node >= 1; node /= 2) {
      room_[node] = std::max(room_[2 * node], room_[2 * node + 1]);
    }
  }
  double most() const { return room_[1]; }

  // The first leaf in [from, to) with room for `width` that `fits`, or kNone:
  // up from `from` to the first subtree on the right with room, then down
  // its leftmost branch with room.
  template <typename Fits>
  std::size_t first(std::size_t from, std::size_t to, double width, const Fits& fits) const {
    if (from >= to)
      return kNone;
    std::size_t node = from + size_;
    for (;;) {
      if (room_[node] >= width) {
        while (node < size_) {
          node *= 2;
          if (room_[node] < width)
            ++node;
        }
        const std::size_t leaf = node - size_;
        if (leaf >= to)
          return kNone;
        if (fits(leaf))
          return leaf;
        if (leaf + 1 >= to)
          return kNone;
        node = leaf + 1 + size_;
        continue;
      }
      while (node % 2 == 1) {
        node /= 2;  // a right child: what lies right of it lies right of its parent
      }
      if (node == 0)
        return kNone;
      ++node;
    }
  }

  // The last such leaf, or kNone; the mirror image of `first`.
  template <typename Fits>
  std::size_t last(std::size_t from, std::size_t to, double width, const Fits& fits) const {
    if (from >= to)
      return kNone;
    std::size_t node = to - 1 + size_;
    for (;;) {
      if (room_[node] >= width) {
        while (node < size_) {
          node = 2 * node + 1;
          if (room_[node] < width)
            --node;
        }
        const std::size_t leaf = node - size_;
        if (leaf < from)
          return kNone;
        if (fits(leaf))
          return leaf;
        if (leaf <= from)
          return kNone;
        node = leaf - 1 + size_;
        continue;
      }
      while (node % 2 == 0) {
        node /= 2;
      }
      if (node == 1)
        return kNone;
      --node;
    }
  }

 private:
  std::size_t size_;
  std::vector<double> room_;
};

struct Target {
  double x = 0;
  double y = 0;
};

// Decides a segment for every cell, counting free sites only; where in the
// segment is left to placeInSegment.
class RowAssignment {
 public:
  explicit RowAssignment(std::vector<Segment> segments)
      : segments_(std::move(segments)), free_(segments_.size()), tree_(segments_.size()) {
    for (std::size_t s = 0; s < segments_.size(); ++s) {
      const Segment& segment = segments_[s];
      free_[s] = segment.end - segment.begin;
      tree_.set(s, room(s));
      if (s == 0 || segment.y != segments_[s - 1].y) {
        levelStart_.push_back(s);
        levelY_.push_back(segment.y);
      }
      levelOf_.push_back(levelY_.size() - 1);
      lowX_ = std::min(lowX_, segment.left);
      highX_ = std::max(highX_, segment.right);
    }
    levelStart_.push_back(segments_.size());
  }

  const std::vector<Segment>& segments() const { return segments_; }

  // The target moved into the box of the rows; the nearest segment is the
  // same, as every estimate outside the box grows by the same amount.
  Target inCore(const Target& t) const {
    if (levelY_.empty())
      return t;
    return {std::max(lowX_, std::min(highX_, t.x)),
            std::max(levelY_.front(), std::min(levelY_.back(), t.y))};
  }

  // The segment with room for `width` nearest to the target (in the box),
  // by |dy| + the horizontal distance to the segment's span; kNone if none.
  std::size_t nearest(const Target& t, double width) const {
    const std::size_t levels = levelY_.size();
    const std::size_t above = static_cast<std::size_t>(
        std::lower_bound(levelY_.begin(), levelY_.end(), t.y) - levelY_.begin());
    std::size_t up = levelWithRoomFrom(above, width);
    std::size_t down = levelWithRoomBefore(above, width);
    double bestCost = kInfinity;
    std::size_t best = kNone;
    while (up != kNone || down != kNone) {
      const double dyUp = up != kNone ? levelY_[up] - t.y : kInfinity;
      const double dyDown = down != kNone ? t.y - levelY_[down] : kInfinity;
      // Ties go to the lower row.
      const bool takeDown = dyDown <= dyUp;
      const double dy = takeDown ? dyDown : dyUp;
      if (best != kNone && dy > bestCost) {
        break;
      }
      const std::size_t level = takeDown ? down : up;
      considerLevel(level, t, width, dy, best, bestCost);
      if (takeDown) {
        down = levelWithRoomBefore(level, width);
      } else {
        up = level + 1 < levels ? levelWithRoomFrom(level + 1, width) : kNone;
      }
    }
    return best;
  }

  // The segment with the most room, if it holds `width`; else the first
  // that does; kNone if none.
  std::size_t roomiest(double width) const {
    if (tree_.most() < width)
      return kNone;
    const auto fits = holds(width);
    const std::size_t most = tree_.first(0, segments_.size(), tree_.most(), fits);
    return most != kNone ? most : tree_.first(0, segments_.size(), width, fits);
  }

  // Takes the sites of a cell of `width` from segment `s`; their count.
  std::int64_t take(std::size_t s, double width) {
    const std::int64_t sites = sitesIn(s, width);
    free_[s] -= sites;
    tree_.set(s, room(s));
    return sites;
  }

 private:
  std::int64_t sitesIn(std::size_t s, double width) const {
    return sitesFor(width, segments_[s].spacing);
  }
  // Whether a segment holds a cell of `width`.
  struct Holds {
    const RowAssignment* assignment;
    double width;
    bool operator()(std::size_t s) const {
      return assignment->free_[s] >= assignment->sitesIn(s, width);
    }
  };
  Holds holds(double width) const { return {this, width}; }

  double room(std::size_t s) const { return static_cast<double>(free_[s]) * segments_[s].spacing; }

  std::size_t levelWithRoomFrom(std::size_t level, double width) const {
    if (level >= levelY_.size())
      return kNone;
    const std::size_t s = tree_.first(levelStart_[level], segments_.size(), width, holds(width));
    return s == kNone ? kNone : levelOf_[s];
  }
  std::size_t levelWithRoomBefore(std::size_t level, double width) const {
    const std::size_t s = tree_.last(0, levelStart_[level], width, holds(width));
    return s == kNone ? kNone : levelOf_[s];
  }

  double horizontalDistance(std::size_t s, const Target& t, double width) const {
    const Segment& segment = segments_[s];
    return std::max({0.0, segment.left - t.x, t.x + width - segment.right});
  }

  // On one level the segments lie side by side: left of the target the
  // nearest with room is the last, right of it the first.
  void considerLevel(std::size_t level, const Target& t, double width, double dy, std::size_t& best,
                     double& bestCost) const {
    const std::size_t begin = levelStart_[level];
    const std::size_t end = levelStart_[level + 1];
    const auto split = static_cast<std::size_t>(
        std::upper_bound(segments_.begin() + static_cast<std::ptrdiff_t>(begin),
                         segments_.begin() + static_cast<std::ptrdiff_t>(end), t.x,
                         [](double x, const Segment& segment) { return x < segment.left; }) -
        segments_.begin());
    const auto fits = holds(width);
    for (const std::size_t s :
         {tree_.last(begin, split, width, fits), tree_.first(split, end, width, fits)}) {
      if (s == kNone)
        continue;
      const double cost = dy + horizontalDistance(s, t, width);
      if (best == kNone || cost < bestCost) {
        best = s;
        bestCost = cost;
      }
    }
  }

  std::vector<Segment> segments_;
  std::vector<std::int64_t> free_;
  RoomTree tree_;
  std::vector<std::size_t> levelStart_;  // the first segment of each level, and one past the last
  std::vector<double> levelY_;
  std::vector<std::size_t> levelOf_;
  double lowX_ = kInfinity;
  double highX_ = -kInfinity;
};

// One cell of a segment, in the order it is placed.
struct Member {
  std::int64_t sites = 0;
  std::int64_t wanted = 0;  // the site nearest its target, inside the segment
  double weight = 0;        // 0 for a cell without a target: it pulls nowhere
};

// Cells that abut, from the member `first` on.
struct Cluster {
  std::size_t first = 0;
  std::int64_t sites = 0;
  double weight = 0;
  double sum = 0;  // of weight * (wanted - offset in the cluster)
  std::int64_t at = 0;
};

// Puts the members, in their order, on whole sites of the segment without
// overlap, each cluster of abutting cells at the rounded mean of where its
// members want it to start; a cluster of cells without a target keeps to the
// right end. `at` gets each member's site.
void placeInSegment(const Segment& segment, const std::vector<Member>& members,
                    std::vector<Cluster>& clusters, std::vector<std::int64_t>& at) {
  const auto place = [&](Cluster& c) {
    const std::int64_t high = segment.end - std::max<std::int64_t>(c.sites, 1);
    c.at = c.weight > 0 ? siteNear(c.sum / c.weight, segment.begin, high)
                        : std::max(segment.begin, high);
  };
  clusters.clear();
  for (std::size_t m = 0; m < members.size(); ++m) {
    const Member& member = members[m];
    Cluster current{m, member.sites, member.weight,
                    member.weight * static_cast<double>(member.wanted), 0};
    place(current);
    while (!clusters.empty() && clusters.back().at + clusters.back().sites > current.at) {
      Cluster merged = clusters.back();
      clusters.pop_back();
      merged.sum += current.sum - current.weight * static_cast<double>(merged.sites);
      merged.weight += current.weight;
      merged.sites += current.sites;
      place(merged);
      current = merged;
    }
    clusters.push_back(current);
  }
  at.resize(members.size());
  for (std::size_t c = 0; c < clusters.size(); ++c) {
    const std::size_t end = c + 1 < clusters.size() ? clusters[c + 1].first : members.size();
    std::int64_t site = clusters[c].at;
    for (std::size_t m = clusters[c].first; m < end; ++m) {
      at[m] = site;
      site += members[m].sites;
    }
  }
}

// A cell on its way, with all that the assignment and the placement read of
// it, so that both walk through memory in order.
struct Placing {
  std::size_t cell = 0;
  double width = 0;
  bool targeted = false;
  Target target;  // as given, when targeted
  std::size_t segment = kNone;
  std::int64_t sites = 0;
};

// The search that packs when the nearest-room pass leaves a cell without
// room: the stretches in order, each given one of its fullest fills (so many
// cells of each width that no further cell fits), depth first, with a bound
// on the work. Any packing can be made one of such fills, stretch by
// stretch (a cell that fits an earlier stretch can move there), so within
// its bound the search misses none: it tries up to kFillsPerStretch fills of
// each stretch, the least room left first, and kMostSteps steps in all.
// Cells of more than kMostWidths widths are not searched.
constexpr std::size_t kFillsPerStretch = 64;
constexpr std::int64_t kMostSteps = std::int64_t{1} << 22;
constexpr std::size_t kMostWidths = 256;

class StretchPacking {
 public:
  StretchPacking(const std::vector<Segment>& segments, std::vector<Placing>& placing)
      : segments_(segments), placing_(placing) {
    for (const Placing& p : placing_) {
      widths_.push_back(p.width);
    }
    std::sort(widths_.begin(), widths_.end(), std::greater<>());
    widths_.erase(std::unique(widths_.begin(), widths_.end()), widths_.end());
    left_.assign(widths_.size(), 0);
    for (const Placing& p : placing_) {
      ++left_[classOf(p.width)];
    }
    // The least length a cell of each width takes on any stretch: a bound on
    // the room the cells still need.
    std::vector<double> spacings;
    for (const Segment& segment : segments_) {
      spacings.push_back(segment.spacing);
    }
    std::sort(spacings.begin(), spacings.end());
    spacings.erase(std::unique(spacings.begin(), spacings.end()), spacings.end());
    for (const double width : widths_) {
      double least = kInfinity;
      for (const double spacing : spacings) {
        least = std::min(least, static_cast<double>(sitesFor(width, spacing)) * spacing);
      }
      leastLength_.push_back(least);
    }
    roomFrom_.assign(segments_.size() + 1, 0);
    for (std::size_t s = segments_.size(); s-- > 0;) {
      const Segment& segment = segments_[s];
      roomFrom_[s] =
          roomFrom_[s + 1] + static_cast<double>(segment.end - segment.begin) * segment.spacing;
    }
  }

  // Sets every cell's segment and sites; false, leaving them, when the
  // search finds no packing within its bound. Only the path is kept: the
  // fills of a stretch are made again when the search comes back to it.
  bool pack() {
    using Fill = std::vector<std::pair<std::size_t, std::int64_t>>;  // (class, cells)
    std::vector<Fill> applied;        // the fill taken on each stretch of the path
    std::vector<std::size_t> chosen;  // on each stretch, the fill taken or next to try
    if (widths_.size() > kMostWidths) {
      return false;
    }
    std::size_t s = 0;
    chosen.push_back(0);
    for (;;) {
      steps_ += 1 + static_cast<std::int64_t>(widths_.size());
      if (steps_ > kMostSteps) {
        return false;
      }
      if (done()) {
        break;
      }
      if (s < segments_.size() && needed() <= roomFrom_[s] * (1 + 1e-9)) {
        const auto fills = fillsOf(s);
        if (chosen[s] < fills.size()) {
          Fill fill;
          for (std::size_t c = 0; c < widths_.size(); ++c) {
            if (fills[chosen[s]][c] > 0) {
              fill.emplace_back(c, fills[chosen[s]][c]);
            }
          }
          apply(fill, -1);
          applied.push_back(std::move(fill));
          ++s;
          chosen.push_back(0);
          continue;
        }
      }
      // Every fill of this stretch tried, or too little room after it: back
      // to the one before.
      if (s == 0) {
        return false;
      }
      chosen.pop_back();
      --s;
      apply(applied.back(), +1);
      applied.pop_back();
      ++chosen[s];
    }
    // Cells of one width to the stretches in order, by where they want to be.
    std::vector<std::vector<std::size_t>> byClass(widths_.size());
    for (std::size_t i = 0; i < placing_.size(); ++i) {
      byClass[classOf(placing_[i].width)].push_back(i);
    }
    for (auto& members : byClass) {
      std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
        const Placing& p = placing_[a];
        const Placing& q = placing_[b];
        return std::tuple(!p.targeted, p.target.y, p.target.x, p.cell) <
               std::tuple(!q.targeted, q.target.y, q.target.x, q.cell);
      });
    }
    std::vector<std::size_t> next(widths_.size(), 0);
    for (std::size_t t = 0; t < applied.size(); ++t) {
      for (const auto& [c, count] : applied[t]) {
        for (std::int64_t k = 0; k < count; ++k) {
          Placing& p = placing_[byClass[c][next[c]++]];
          p.segment = t;
          p.sites = sitesFor(p.width, segments_[t].spacing);
        }
      }
    }
    return true;
  }

 private:
  std::size_t classOf(double width) const {
    return static_cast<std::size_t>(
        std::lower_bound(widths_.begin(), widths_.end(), width, std::greater<>()) -
        widths_.begin());
  }
  bool done() const {
    return std::all_of(left_.begin(), left_.end(), [](std::int64_t n) { return n == 0; });
  }
  double needed() const {
    double length = 0;
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      length += static_cast<double>(left_[c]) * leastLength_[c];
    }
    return length;
  }
  void apply(const std::vector<std::pair<std::size_t, std::int64_t>>& fill, std::int64_t sign) {
    for (const auto& [c, count] : fill) {
      left_[c] += sign * count;
    }
  }

  // The fullest fills of stretch `s` with the cells left, the least room
  // left first, at most kFillsPerStretch of them.
  std::vector<std::vector<std::int64_t>> fillsOf(std::size_t s) {
    const Segment& segment = segments_[s];
    steps_ += static_cast<std::int64_t>(widths_.size());
    std::vector<std::int64_t> size(widths_.size());
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      size[c] = left_[c] > 0 ? sitesFor(widths_[c], segment.spacing) : kTooWide;
    }
    // What the classes from c on could take at most, for the bound below.
    std::vector<std::int64_t> later(widths_.size() + 1, 0);
    for (std::size_t c = widths_.size(); c-- > 0;) {
      const std::int64_t each = size[c] >= kTooWide ? 0 : size[c];
      const std::int64_t most = each == 0 ? 0 : std::min(left_[c], kMostSites / each);
      later[c] = std::min(kMostSites, later[c + 1] + most * each);
    }
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> found;
    std::vector<std::int64_t> fill(widths_.size(), 0);
    // Depth first over the classes, widest first and the most of each first.
    // `smallestLeft` is the fewest sites of a class some of whose cells stay
    // out: a fill is fullest when less room than that is left.
    const auto walk = [&](auto& self, std::size_t c, std::int64_t room,
                          std::int64_t smallestLeft) -> void {
      if (found.size() >= kFillsPerStretch || steps_ > kMostSteps) {
        return;
      }
      ++steps_;
      if (c == widths_.size()) {
        if (room < smallestLeft) {
          found.emplace_back(room, fill);
        }
        return;
      }
      // No fullest fill lies below: even the later classes whole leave room
      // for a cell kept out.
      if (room - later[c] >= smallestLeft) {
        return;
      }
      if (left_[c] == 0 || size[c] >= kTooWide) {
        self(self, c + 1, room, smallestLeft);
        return;
      }
      const std::int64_t most = std::min(left_[c], room / size[c]);
      for (std::int64_t k = most; k >= 0; --k) {
        if (found.size() >= kFillsPerStretch || steps_ > kMostSteps) {
          break;
        }
        const std::int64_t rest = room - k * size[c];
        const std::int64_t smallest = k < left_[c] ? std::min(smallestLeft, size[c]) : smallestLeft;
        if (rest - later[c + 1] >= smallest) {
          break;  // fewer of this class leave more room still
        }
        fill[c] = k;
        self(self, c + 1, rest, smallest);
      }
      fill[c] = 0;
    };
    walk(walk, 0, segment.end - segment.begin, kTooWide);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::int64_t>> fills;
    for (auto& [room, counts] : found) {
      fills.push_back(std::move(counts));
    }
    return fills;
  }

  const std::vector<Segment>& segments_;
  std::vector<Placing>& placing_;
  std::vector<double> widths_;      // the cells' widths, each once, widest first
  std::vector<std::int64_t> left_;  // cells of each width not yet given a stretch
  std::vector<double> leastLength_;
  std::vector<double> roomFrom_;  // the length of the stretches from each on
  std::int64_t steps_ = 0;
};

}  // namespace

Legalised legalise(const std::vector<SiteRow>& rows, const std::vector<Blockage>& blockages,
                   const std::vector<CellToPlace>& cells) {
  RowAssignment assignment(freeSegments(rows, blockages));
  const std::vector<Segment>& segments = assignment.segments();

  std::optional<std::size_t> noRoomFor;
  bool unplaceable = false;  // a width no search can place
  std::vector<Placing> placing;
  placing.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const CellToPlace& cell = cells[i];
    if (!(std::isfinite(cell.width) && cell.width >= 0)) {
      noRoomFor = noRoomFor.value_or(i);
      unplaceable = true;
      continue;
    }
    Placing p;
    p.cell = i;
    // A cell of width 0 takes a site too, so that it stands on a site of its own.
    p.width = std::max(cell.width, std::numeric_limits<double>::denorm_min());
    p.targeted = cell.targetX && cell.targetY && std::isfinite(*cell.targetX) &&
                 std::isfinite(*cell.targetY);
    if (p.targeted) {
      p.target = {*cell.targetX, *cell.targetY};
    }
    placing.push_back(p);
  }

  // The cells with a target first; among them and then among the others,
  // widest first, so that a design whose cells barely fit still packs.
  std::sort(placing.begin(), placing.end(), [](const Placing& a, const Placing& b) {
    return std::tuple(!a.targeted, -a.width, a.cell) < std::tuple(!b.targeted, -b.width, b.cell);
  });
  for (Placing& p : placing) {
    p.segment = p.targeted ? assignment.nearest(assignment.inCore(p.target), p.width)
                           : assignment.roomiest(p.width);
    if (p.segment == kNone) {
      noRoomFor = std::min(noRoomFor.value_or(p.cell), p.cell);
      continue;
    }
    p.sites = assignment.take(p.segment, p.width);
  }
  bool packed = false;
  if (noRoomFor && !unplaceable && !segments.empty()) {
    packed = StretchPacking(segments, placing).pack();
  }
  if (noRoomFor && !packed) {
    return {{}, noRoomFor, false};
  }

  // By segment, bucketed in one pass; in one, left to right by target, then
  // by target y and by the order given, the cells without a target after
  // them all.
  std::vector<std::size_t> start(segments.size() + 1, 0);
  for (const Placing& p : placing) {
    ++start[p.segment + 1];
  }
  for (std::size_t s = 0; s < segments.size(); ++s) {
    start[s + 1] += start[s];
  }
  {
    std::vector<Placing> bySegment(placing.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (const Placing& p : placing) {
      bySegment[next[p.segment]++] = p;
    }
    placing = std::move(bySegment);
  }
  const auto before = [](const Placing& a, const Placing& b) {
    return std::tuple(!a.targeted, a.target.x, a.target.y, a.cell) <
           std::tuple(!b.targeted, b.target.x, b.target.y, b.cell);
  };

  Legalised result;
  result.packed = packed;
  result.spots.resize(cells.size());
  std::vector<Member> members;
  std::vector<Cluster> clusters;
  std::vector<std::int64_t> at;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const Segment& segment = segments[s];
    const SiteRow& row = rows[static_cast<std::size_t>(segment.row)];
    const auto first = placing.begin() + static_cast<std::ptrdiff_t>(start[s]);
    const auto last = placing.begin() + static_cast<std::ptrdiff_t>(start[s + 1]);
    std::sort(first, last, before);
    members.clear();
    for (auto p = first; p != last; ++p) {
      Member member{p->sites, segment.end, 0};
      if (p->targeted) {
        const double x = assignment.inCore(p->target).x;
        member.wanted = siteNear((x - row.x0) / segment.spacing, segment.begin,
                                 segment.end - std::max<std::int64_t>(member.sites, 1));
        member.weight = 1;
      }
      members.push_back(member);
    }
    placeInSegment(segment, members, clusters, at);
    for (auto p = first; p != last; ++p) {
      const std::int64_t site = at[static_cast<std::size_t>(p - first)];
      result.spots[p->cell] = {segment.row, site, siteX(row, site), row.y};
    }
  }
  return result;
}

std::vector<FreeStretch> freeStretches(const std::vector<SiteRow>& rows,
                                       const std::vector<Blockage>& blockages) {
  std::vector<FreeStretch> stretches;
  for (const Segment& segment : freeSegments(rows, blockages)) {
    stretches.push_back({segment.row, segment.begin, segment.end});
  }
  return stretches;
}

std::int64_t sitesTaken(double width, double spacing) {
  return std::max<std::int64_t>(sitesFor(width, spacing), 1);
}

std::string noRoomReason(std::string_view node, double width, double longestRow) {
  const std::string name(node);
  return width > longestRow
             ? "node " + name + " (" + exactNumber(width) +
                   " wide) is wider than every row of the design (the longest spans " +
                   exactNumber(longestRow) + ")"
             : "the rows of the design have no room left for node " + name + " (" +
                   exactNumber(width) + " wide)";
}

}  // namespace orvalen
