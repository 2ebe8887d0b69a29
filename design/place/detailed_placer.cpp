/*
 * Improves a legal placement by moving cells between free sites of the rows while they stay on
 * sites and apart. Greedy passes swap, reorder, shift and mirror cells, an optional annealing
 * follows, and greedy passes then run again on its outcome. Each change is priced by a trial on
 * the wire objective, which must be committed or dropped before the next one. The objective holds
 * the corners and the row structure holds segments and sites, so a committed move has to be
 * entered in both. One random generator and one sticky stop flag are shared by all the steps.
 */
#include "design/place/detailed_placer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "design/place/wire_objective.h"

namespace orvalen {
namespace {

constexpr std::int32_t kNone = -1;
constexpr double kInf = std::numeric_limits<double>::infinity();

// A free stretch of a row and its cells, sorted by site; the gaps between
// them are its free sites.
struct Segment {
  std::int32_t row = 0;
  std::int64_t begin = 0;
  // One past the last free site, so a cell fits when its site plus its sites is at most `end`.
  std::int64_t end = 0;
  std::vector<std::int32_t> cells;
};

// The segments of rows at one height, left to right.
struct Level {
  double y = 0;
  std::vector<std::int32_t> segments;
};

// One or two moves tried as a unit: entry i of `moves`, `segment` and `site` describe the same
// node. `delta` starts at infinity, so a candidate that was never tried loses to any finite one
// and is refused by keep().
struct Candidate {
  std::array<NodeMove, 2> moves{};
  std::array<std::int32_t, 2> segment{};
  std::array<std::int64_t, 2> site{};
  std::size_t count = 0;
  double delta = kInf;
};

// Indexes steps_, so the order must match the list built in run(). kMirror has an entry there only
// when the model turns cells.
enum Step : std::size_t { kGlobalSwap, kVerticalSwap, kReorder, kShift, kAnneal, kMirror, kSteps };

// Keeps one invariant between moves: segmentOf_, site_ and sites_ agree with the cell lists of
// segments_, each list is sorted by site without overlaps, and the corners in objective_ match the
// sites. The binary searches and gap computations below rely on it. The model and the deadline are
// held by reference and must outlive the placer.
class Placer {
 public:
  Placer(const PlacementModel& model, const std::vector<LegalSpot>& spots,
         std::vector<Point> corners, const DetailedOptions& options, const Deadline& deadline)
      : model_(model),
        rows_(model.rows()),
        options_(options),
        deadline_(deadline),
        objective_(model, std::move(corners), options.weighted),
        random_(options.seed),
        segmentOf_(model.nodeCount(), kNone),
        site_(model.nodeCount(), 0),
        sites_(model.nodeCount(), 0) {
    // Has to come first, as segmentHolding() searches the byRow_ lists built here.
    buildSegments();
    for (const std::int32_t node : model.movableNodes()) {
      const auto n = static_cast<std::size_t>(node);
      const LegalSpot& spot = spots[n];
      const std::int32_t s = segmentHolding(spot.row, spot.site);
      if (s == kNone) {
        // A node whose spot lies in no free stretch keeps segmentOf_ at kNone: it joins no cell
        // list and is never picked as a mover.
        continue;
      }
      const SiteRow& row = rows_[static_cast<std::size_t>(spot.row)];
      segmentOf_[n] = s;
      site_[n] = spot.site;
      sites_[n] = sitesTaken(model.width(n), row.siteSpacing);
      segments_[static_cast<std::size_t>(s)].cells.push_back(node);
      // A node taller than its row reaches into the next: it stays put.
      if (model.height(n) <= row.height) {
        movers_.push_back(node);
      }
    }
    // Nodes arrived in model order; the lists must be in site order before indexOf() or any gap
    // search runs.
    for (Segment& segment : segments_) {
      std::sort(segment.cells.begin(), segment.cells.end(), [&](std::int32_t a, std::int32_t b) {
        return site_[static_cast<std::size_t>(a)] < site_[static_cast<std::size_t>(b)];
      });
    }
  }

  DetailedResult run() {
    DetailedResult result;
    result.before = objective_.total();
    // Same order as the Step enum, since the steps count their moves and savings through
    // steps_[step].
    result.steps = {{"global swap"}, {"vertical swap"}, {"reordering"}, {"shift"}, {"annealing"}};
    if (model_.turnsCells()) {
      result.steps.push_back({"mirroring"});
    }
    steps_ = result.steps;
    greedyPasses(result.passes);
    if (options_.annealMovesPerCell > 0 && !stopped_) {
      anneal();
      // The annealing ends in a placement the greedy moves can still better.
      greedyPasses(result.passes);
    }
    result.after = objective_.total();
    // Also reported when time merely drove the cooling of the annealing, even if no step was
    // broken off.
    result.deadlineReached = stopped_ || cutByTime_;
    result.steps = steps_;
    result.corners = objective_.corners();
    if (model_.turnsCells()) {
      result.mirroredX = objective_.mirroredX();
    }
    return result;
  }

 private:
  // Greedy passes until one saves too little.
  void greedyPasses(int& passes) {
    double last = objective_.total();
    for (int pass = 0; pass < options_.passes && !stopped_; ++pass) {
      globalSwaps();
      reorderings();
      shifts();
      mirrorings();
      objective_.resum();
      ++passes;
      const double now = objective_.total();
      // The least saving is a share of the length before the pass: with minImprovement 0.01 and a
      // length of 1000, a pass must save more than 10 for another to follow.
      if (last - now <= options_.minImprovement * last) {
        break;
      }
      last = now;
    }
  }

  // Builds the fixed frame of the placement: the segments, their index by row, and the levels from
  // bottom to top. Only the cell lists change after this, so segment and level numbers stay valid
  // for the placer's whole life.
  void buildSegments() {
    for (const FreeStretch& stretch : freeStretches(rows_, model_.blockages())) {
      segments_.push_back({stretch.row, stretch.begin, stretch.end, {}});
    }
    // By row, then begin, for finding a spot's segment.
    byRow_.assign(rows_.size(), {});
    for (std::size_t s = 0; s < segments_.size(); ++s) {
      byRow_[static_cast<std::size_t>(segments_[s].row)].push_back(static_cast<std::int32_t>(s));
    }
    for (auto& list : byRow_) {
      std::sort(list.begin(), list.end(), [&](std::int32_t a, std::int32_t b) {
        return segments_[static_cast<std::size_t>(a)].begin <
               segments_[static_cast<std::size_t>(b)].begin;
      });
    }
    std::vector<std::int32_t> order(segments_.size());
    for (std::size_t s = 0; s < order.size(); ++s) {
      order[s] = static_cast<std::int32_t>(s);
    }
    // Ordered by height, then by left edge, so that segments of one level end up next to each
    // other. Rows that lie side by side at exactly the same y share a level.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      const double ya = rowOf(a).y, yb = rowOf(b).y;
      return ya != yb ? ya < yb : left(a) < left(b);
    });
    for (const std::int32_t s : order) {
      if (levels_.empty() || levels_.back().y != rowOf(s).y) {
        levels_.push_back({rowOf(s).y, {}});
      }
      levels_.back().segments.push_back(s);
    }
    // The reverse of Level::segments: from a segment to its level, so a cell's level is found
    // through segmentOf_ without a search.
    levelOf_.assign(segments_.size(), 0);
    for (std::size_t l = 0; l < levels_.size(); ++l) {
      for (const std::int32_t s : levels_[l].segments) {
        levelOf_[static_cast<std::size_t>(s)] = l;
      }
    }
  }

  const SiteRow& rowOf(std::int32_t s) const {
    return rows_[static_cast<std::size_t>(segments_[static_cast<std::size_t>(s)].row)];
  }
  Segment& segment(std::int32_t s) { return segments_[static_cast<std::size_t>(s)]; }
  double left(std::int32_t s) const {
    return siteCorner(rowOf(s), segments_[static_cast<std::size_t>(s)].begin);
  }
  double right(std::int32_t s) const {
    return siteCorner(rowOf(s), segments_[static_cast<std::size_t>(s)].end);
  }

  // Yields kNone for a row outside the list and for a site under a blockage. The test is
  // half-open: in a segment from 5 to 9, site 8 is held and site 9 is not.
  std::int32_t segmentHolding(std::int32_t row, std::int64_t site) const {
    if (row < 0 || static_cast<std::size_t>(row) >= byRow_.size()) {
      return kNone;
    }
    for (const std::int32_t s : byRow_[static_cast<std::size_t>(row)]) {
      const Segment& seg = segments_[static_cast<std::size_t>(s)];
      if (site >= seg.begin && site < seg.end) {
        return s;
      }
    }
    return kNone;
  }

  Point cornerAt(std::int32_t s, std::int64_t site) const {
    const SiteRow& row = rowOf(s);
    return {siteCorner(row, site), row.y};
  }
  // Counted for the row of `s`, because rows may differ in site spacing and a cell may then take
  // another number of sites than in its present row.
  std::int64_t sitesIn(std::int32_t node, std::int32_t s) const {
    return sitesTaken(model_.width(static_cast<std::size_t>(node)), rowOf(s).siteSpacing);
  }
  // Tests kNone first, since rowOf() would index out of range with it. Guards the swap partners
  // and reordering runs, which come from the cell lists and so may include cells too tall to move.
  bool isMover(std::int32_t node) const {
    const auto n = static_cast<std::size_t>(node);
    return segmentOf_[n] != kNone && model_.height(n) <= rowOf(segmentOf_[n]).height;
  }
  // The nearest site to x for a cell of `sites` in [low, high - sites].
  std::int64_t siteNear(std::int32_t s, double x, std::int64_t low, std::int64_t high,
                        std::int64_t sites) const {
    const SiteRow& row = rowOf(s);
    const double k = std::round((x - row.x0) / row.siteSpacing);
    // Clamped while still a double, so an x far outside the row cannot overflow the conversion to
    // an integer.
    const double clamped =
        std::clamp(k, static_cast<double>(low), static_cast<double>(high - sites));
    return static_cast<std::int64_t>(clamped);
  }

  // Finds the node by its site, which works only while site_ and the cell list agree. The node
  // must be in a segment; no two cells of a segment share a site, so the match is unique.
  std::size_t indexOf(std::int32_t node) const {
    const Segment& seg =
        segments_[static_cast<std::size_t>(segmentOf_[static_cast<std::size_t>(node)])];
    const std::int64_t site = site_[static_cast<std::size_t>(node)];
    const auto it = std::lower_bound(
        seg.cells.begin(), seg.cells.end(), site,
        [&](std::int32_t c, std::int64_t v) { return site_[static_cast<std::size_t>(c)] < v; });
    return static_cast<std::size_t>(it - seg.cells.begin());
  }
  std::int64_t endOf(std::int32_t node) const {
    return site_[static_cast<std::size_t>(node)] + sites_[static_cast<std::size_t>(node)];
  }
  // The free span around position `index` of a segment's cells, the cells
  // in `ignore` taken as gone: from the end of the cell before to the start
  // of the cell after.
  std::pair<std::int64_t, std::int64_t> spanAround(std::int32_t s, std::size_t index,
                                                   std::int32_t ignoreA,
                                                   std::int32_t ignoreB) const {
    const Segment& seg = segments_[static_cast<std::size_t>(s)];
    std::int64_t low = seg.begin, high = seg.end;
    for (std::size_t i = index; i-- > 0;) {
      if (seg.cells[i] != ignoreA && seg.cells[i] != ignoreB) {
        low = endOf(seg.cells[i]);
        break;
      }
    }
    for (std::size_t i = index + 1; i < seg.cells.size(); ++i) {
      if (seg.cells[i] != ignoreA && seg.cells[i] != ignoreB) {
        high = site_[static_cast<std::size_t>(seg.cells[i])];
        break;
      }
    }
    return {low, high};
  }

  // The box of corners where the node's nets, the node aside, are shortest:
  // the median of the bounds of its nets' other pins. False for a node on no
  // net with other pins.
  bool optimalRegion(std::int32_t node, double& xl, double& xh, double& yl, double& yh) {
    xs_.clear();
    ys_.clear();
    const auto nets = model_.nets();
    const auto& corners = objective_.corners();
    for (const std::int32_t k : model_.netsOf(static_cast<std::size_t>(node))) {
      double l = kInf, r = -kInf, b = kInf, t = -kInf, dx = 0, dy = 0;
      bool own = false;
      for (const PlacementModel::Pin& pin : model_.pinsOf(nets[static_cast<std::size_t>(k)])) {
        if (pin.node == node) {
          // A node with several pins on one net is represented by the first of them.
          if (!own) {
            dx = pin.dx;
            dy = pin.dy;
            own = true;
          }
          continue;
        }
        const Point at = corners[static_cast<std::size_t>(pin.node)];
        l = std::min(l, at.x + pin.dx);
        r = std::max(r, at.x + pin.dx);
        b = std::min(b, at.y + pin.dy);
        t = std::max(t, at.y + pin.dy);
      }
      // The bounds are still crossed when the net had no pin on another node; such a net has no
      // pull.
      if (l > r) {
        continue;
      }
      xs_.push_back(l - dx);
      xs_.push_back(r - dx);
      ys_.push_back(b - dy);
      ys_.push_back(t - dy);
    }
    if (xs_.empty()) {
      return false;
    }
    // The count is even and at least 2, so the lower half is never empty. nth_element puts the
    // upper median at `half` with nothing larger before it, and the largest value before it is the
    // lower median.
    const std::size_t half = xs_.size() / 2;
    std::nth_element(xs_.begin(), xs_.begin() + static_cast<std::ptrdiff_t>(half), xs_.end());
    xh = xs_[half];
    xl = *std::max_element(xs_.begin(), xs_.begin() + static_cast<std::ptrdiff_t>(half));
    std::nth_element(ys_.begin(), ys_.begin() + static_cast<std::ptrdiff_t>(half), ys_.end());
    yh = ys_[half];
    yl = *std::max_element(ys_.begin(), ys_.begin() + static_cast<std::ptrdiff_t>(half));
    return true;
  }

  // Prices a candidate and takes the trial back, so many can be compared from the same placement.
  // The change is kept in c.delta, where a negative value means shorter wires.
  double tried(Candidate& c) {
    c.delta = objective_.trial(std::span<const NodeMove>(c.moves.data(), c.count));
    objective_.drop();
    return c.delta;
  }

  // Moves the candidate's nodes in the rows and the objective.
  void apply(const Candidate& c) {
    // The trial is made again because tried() dropped it; commit() acts on the pending trial. The
    // rows follow at once so that both views agree before the next search.
    objective_.trial(std::span<const NodeMove>(c.moves.data(), c.count));
    objective_.commit();
    moveInRows(c);
  }

  // The segment of a level nearest to x.
  std::int32_t segmentNear(std::size_t level, double x) const {
    const auto& list = levels_[level].segments;
    std::int32_t best = kNone;
    double bestDistance = kInf;
    for (const std::int32_t s : list) {
      const double d = x < left(s) ? left(s) - x : (x >= right(s) ? x - right(s) : 0);
      if (d < bestDistance) {
        bestDistance = d;
        best = s;
      }
      if (d == 0) {
        break;
      }
    }
    return best;
  }

  // Needs at least one level. Past either end the outermost level is taken; halfway between two
  // the lower one wins, so with levels at 0 and 10 a y of 5 gives the level at 0.
  std::size_t levelNear(double y) const {
    const auto it = std::lower_bound(levels_.begin(), levels_.end(), y,
                                     [](const Level& l, double v) { return l.y < v; });
    if (it == levels_.end()) {
      return levels_.size() - 1;
    }
    if (it == levels_.begin()) {
      return 0;
    }
    return (it->y - y) < (y - std::prev(it)->y)
               ? static_cast<std::size_t>(it - levels_.begin())
               : static_cast<std::size_t>(it - levels_.begin() - 1);
  }

  // The best legal move of `node` to about (x, the level's y): into a free
  // gap there, or swapped with the cell there.
  void bestAt(std::int32_t node, double x, std::size_t level, Candidate& best) {
    const std::int32_t t = segmentNear(level, x);
    if (t == kNone) {
      return;
    }
    const auto n = static_cast<std::size_t>(node);
    const std::int32_t own = segmentOf_[n];
    const Segment& seg = segments_[static_cast<std::size_t>(t)];
    const std::int64_t w = sitesIn(node, t);
    const SiteRow& row = rowOf(t);
    // Rounded down to the site that contains x, unlike siteNear(), and kept inside the segment so
    // that the search for cells starts at a real site.
    const double k = std::floor((x - row.x0) / row.siteSpacing);
    const std::int64_t target = static_cast<std::int64_t>(
        std::clamp(k, static_cast<double>(seg.begin), static_cast<double>(seg.end - 1)));
    // The first cell starting after the target site.
    const auto it = std::upper_bound(
        seg.cells.begin(), seg.cells.end(), target,
        [&](std::int64_t v, std::int32_t c) { return v < site_[static_cast<std::size_t>(c)]; });
    const auto after = static_cast<std::size_t>(it - seg.cells.begin());
    // The gaps among the cells around the target, the node taken as gone.
    gaps_.clear();
    const std::size_t from = after > kWindow ? after - kWindow : 0;
    const std::size_t to = std::min(seg.cells.size(), after + kWindow);
    std::int64_t low = seg.begin;
    // The first gap may begin before the window: its left edge is the end of the nearest cell
    // further left, or the segment's begin when there is none.
    for (std::size_t i = from; i-- > 0;) {
      if (seg.cells[i] != node) {
        low = endOf(seg.cells[i]);
        break;
      }
    }
    // Each cell closes one gap and opens the next. In a segment from 0 to 20 with cells on 5 to 8
    // and 12 to 15, the gaps are (0,5), (8,12) and (15,20). If the first cell is the node itself
    // it is skipped, and its sites join the gaps beside it as (0,12).
    for (std::size_t i = from; i < to; ++i) {
      if (seg.cells[i] != node) {
        gaps_.emplace_back(low, site_[static_cast<std::size_t>(seg.cells[i])]);
        low = endOf(seg.cells[i]);
      }
    }
    std::int64_t high = seg.end;
    for (std::size_t i = to; i < seg.cells.size(); ++i) {
      if (seg.cells[i] != node) {
        high = site_[static_cast<std::size_t>(seg.cells[i])];
        break;
      }
    }
    gaps_.emplace_back(low, high);
    for (const auto& [gapLow, gapHigh] : gaps_) {
      if (gapHigh - gapLow < w) {
        continue;
      }
      Candidate c;
      c.count = 1;
      c.segment[0] = t;
      c.site[0] = siteNear(t, x, gapLow, gapHigh, w);
      // Landing on its own site is no move; trying it would only cost time.
      if (t == own && c.site[0] == site_[n]) {
        continue;
      }
      c.moves[0] = {node, cornerAt(t, c.site[0])};
      if (tried(c) < best.delta) {
        best = c;
      }
    }
    // Swaps with the cells there; cells side by side in one segment are the
    // reordering's.
    const std::size_t ownIndex = indexOf(node);
    const std::size_t swapFrom = after > swapWindow_ ? after - swapWindow_ : 0;
    const std::size_t swapTo = std::min(seg.cells.size(), after + swapWindow_);
    for (std::size_t index = swapFrom; index < swapTo; ++index) {
      const std::int32_t other = seg.cells[index];
      // Direct neighbours must be left out: with both ignored, spanAround() gives the same span
      // for each, and the two sites chosen independently could overlap. Any cell standing between
      // the two keeps their spans apart.
      if (other == node || !isMover(other) ||
          (t == own && (ownIndex + 1 == index || index + 1 == ownIndex))) {
        continue;
      }
      const auto [dl, dh] = spanAround(t, index, node, other);
      const auto [cl, ch] = spanAround(own, ownIndex, node, other);
      const std::int64_t wd = sitesIn(other, own);
      // Both must fit: the node into the span left by the other cell, and the other, counted in
      // sites of the node's row, into the span left by the node.
      if (dh - dl < w || ch - cl < wd) {
        continue;
      }
      Candidate c;
      c.count = 2;
      c.segment = {t, own};
      c.site[0] = siteNear(t, x, dl, dh, w);
      // The other cell goes as near as its span allows to the corner the node leaves, while the
      // node aims at x.
      c.site[1] = siteNear(own, objective_.corners()[n].x, cl, ch, wd);
      c.moves[0] = {node, cornerAt(t, c.site[0])};
      c.moves[1] = {other, cornerAt(own, c.site[1])};
      if (tried(c) < best.delta) {
        best = c;
      }
    }
  }

  bool keep(const Candidate& c, Step step) {
    // The least gain grows with the total: 1e-9 up to a length of 1e6, and 1e-6 at 1e9, so that
    // rounding noise does not pass for a saving. Written as a negated "less than", the test also
    // turns down a NaN.
    if (!(c.delta < -kTiny * std::max(1.0, objective_.total() / 1e6))) {
      return false;
    }
    apply(c);
    ++steps_[step].moves;
    // The change is negative here, so subtracting it adds to the savings.
    steps_[step].saved -= c.delta;
    return true;
  }

  // Asks the clock only at every 64th index, starting with 0, as each reading calls a function.
  // Once set, stopped_ stays set, so the loops and passes that follow end as well.
  bool checkDeadline(std::size_t i) {
    if ((i & 63) == 0 && deadline_.due()) {
      stopped_ = true;
    }
    return stopped_;
  }

  // A Fisher-Yates shuffle of a copy, leaving movers_ as it is. It draws from random_ directly, so
  // the order follows from the generator's state alone; std::shuffle would leave the way it draws
  // to the library.
  std::vector<std::int32_t> shuffledMovers() {
    std::vector<std::int32_t> order = movers_;
    for (std::size_t i = order.size(); i > 1; --i) {
      std::swap(order[i - 1], order[static_cast<std::size_t>(random_() % i)]);
    }
    return order;
  }

  // Sends each cell outside its optimal box towards the centre of that box, trying the levels
  // around it, and falls back to a neighbouring level when nothing there saves enough. The moves
  // take effect at once, so later cells in the order see the earlier ones in their new places.
  void globalSwaps() {
    const std::vector<std::int32_t> order = shuffledMovers();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (checkDeadline(i)) {
        return;
      }
      const std::int32_t node = order[i];
      const auto n = static_cast<std::size_t>(node);
      double xl = 0, xh = 0, yl = 0, yh = 0;
      if (!optimalRegion(node, xl, xh, yl, yh)) {
        continue;
      }
      const Point at = objective_.corners()[n];
      const std::size_t ownLevel = levelOf_[static_cast<std::size_t>(segmentOf_[n])];
      if (at.x >= xl && at.x <= xh && at.y >= yl && at.y <= yh) {
        continue;
      }
      const double x = (xl + xh) / 2, y = (yl + yh) / 2;
      Candidate best;
      const std::size_t level = levelNear(y);
      const auto around = static_cast<std::size_t>(std::max(options_.rowsAround, 0));
      // With rowsAround 2, level 5 gives 3 to 7, while level 1 is cut to 0 to 3. The lower bound
      // is compared before subtracting because the indices are unsigned.
      for (std::size_t l = level > around ? level - around : 0;
           l <= std::min(levels_.size() - 1, level + around); ++l) {
        bestAt(node, x, l, best);
      }
      if (keep(best, kGlobalSwap)) {
        // The node has just moved, so `at` and `ownLevel` no longer describe it and the vertical
        // attempt must not use them.
        continue;
      }
      // Up or down a row, as near its place along x as room allows.
      Candidate vertical;
      const double vx = std::clamp(at.x, xl, xh);
      if (ownLevel + 1 < levels_.size() && y > at.y) {
        bestAt(node, vx, ownLevel + 1, vertical);
      }
      if (ownLevel > 0 && y < at.y) {
        bestAt(node, vx, ownLevel - 1, vertical);
      }
      keep(vertical, kVerticalSwap);
    }
  }

  // Every order of each run of `reorderWindow` neighbours (3 or 4) of a
  // segment, packed from the first one's site; the shortest kept.
  void reorderings() {
    // Anything below 4 means 3, which makes 6 orders a run, against 24 for a run of 4.
    const std::size_t width = options_.reorderWindow >= 4 ? 4 : 3;
    for (std::size_t s = 0; s < segments_.size(); ++s) {
      if (checkDeadline(s)) {
        return;
      }
      const auto sid = static_cast<std::int32_t>(s);
      for (std::size_t i = 0; i + width <= segments_[s].cells.size(); ++i) {
        std::array<std::int32_t, 4> cells{};
        bool movers = true;
        for (std::size_t j = 0; j < width; ++j) {
          cells[j] = segments_[s].cells[i + j];
          movers = movers && isMover(cells[j]);
        }
        if (!movers) {
          continue;
        }
        const std::int64_t start = site_[static_cast<std::size_t>(cells[0])];
        Candidate best;
        std::array<NodeMove, 4> moves{};
        std::array<std::size_t, 4> order{0, 1, 2, 3}, bestOrder{};
        // A view of `moves`, so refilling the array for each order changes what the next trial
        // sees.
        const std::span<const NodeMove> window(moves.data(), width);
        // Packing leaves out the gaps inside the run, so any order ends no later than the run did.
        // Cells of 2, 3 and 1 sites at 10, 14 and 20 end at 21; in any order they now end at 16,
        // and the free sites gather on the right. The original order counts too, since closing its
        // gaps may already save length.
        do {
          std::int64_t at = start;
          for (std::size_t j = 0; j < width; ++j) {
            const std::int32_t node = cells[order[j]];
            moves[j] = {node, cornerAt(sid, at)};
            at += sites_[static_cast<std::size_t>(node)];
          }
          const double delta = objective_.trial(window);
          objective_.drop();
          if (delta < best.delta) {
            best.delta = delta;
            bestOrder = order;
          }
        } while (std::next_permutation(order.begin(),
                                       order.begin() + static_cast<std::ptrdiff_t>(width)));
        if (!(best.delta < -kTiny * std::max(1.0, objective_.total() / 1e6))) {
          continue;
        }
        // Entered by hand rather than through apply(), whose candidates hold only two moves. The
        // cells stay in their segment, so segmentOf_ and sites_ remain right, and writing them
        // back in packed order keeps the list sorted.
        std::int64_t at = start;
        for (std::size_t j = 0; j < width; ++j) {
          const std::int32_t node = cells[bestOrder[j]];
          moves[j] = {node, cornerAt(sid, at)};
          site_[static_cast<std::size_t>(node)] = at;
          segments_[s].cells[i + j] = node;
          at += sites_[static_cast<std::size_t>(node)];
        }
        objective_.trial(window);
        objective_.commit();
        ++steps_[kReorder].moves;
        steps_[kReorder].saved -= best.delta;
      }
    }
  }

  // Slides a cell within its own gap towards the nearest x of its optimal box. The height is
  // ignored, as the row does not change here.
  void shifts() {
    const std::vector<std::int32_t> order = shuffledMovers();
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (checkDeadline(i)) {
        return;
      }
      const std::int32_t node = order[i];
      const auto n = static_cast<std::size_t>(node);
      double xl = 0, xh = 0, yl = 0, yh = 0;
      if (!optimalRegion(node, xl, xh, yl, yh)) {
        continue;
      }
      const Point at = objective_.corners()[n];
      if (at.x >= xl && at.x <= xh) {
        continue;
      }
      const std::int32_t s = segmentOf_[n];
      // The node is passed as both ignored cells because no partner leaves with it. The span holds
      // the node already, so siteNear() has room for it.
      const auto [low, high] = spanAround(s, indexOf(node), node, node);
      Candidate c;
      c.count = 1;
      c.segment[0] = s;
      c.site[0] = siteNear(s, std::clamp(at.x, xl, xh), low, high, sites_[n]);
      if (c.site[0] == site_[n]) {
        continue;
      }
      c.moves[0] = {node, cornerAt(s, c.site[0])};
      tried(c);
      keep(c, kShift);
    }
  }

  // Each cell the library lets mirror in x, mirrored where that shortens
  // its nets: its pins change sides, the cell stays where it is.
  void mirrorings() {
    if (!model_.turnsCells()) {
      return;
    }
    for (const std::int32_t node : movers_) {
      const auto n = static_cast<std::size_t>(node);
      if (!model_.mayMirrorX(n)) {
        continue;
      }
      const std::int8_t other = objective_.mirroredX()[n] != 0 ? 0 : 1;
      // The corner is the present one and only the mirror state differs, so the rows need no
      // update and the trial can be committed directly, without moveInRows().
      const NodeMove flip{node, objective_.corners()[n], other};
      const double delta = objective_.trial(std::span<const NodeMove>(&flip, 1));
      if (delta < -kTiny * std::max(1.0, objective_.total() / 1e6)) {
        objective_.commit();
        ++steps_[kMirror].moves;
        steps_[kMirror].saved -= delta;
      } else {
        objective_.drop();
      }
    }
  }

  // The row state the annealing may go back to: where each cell stands.
  struct Snapshot {
    std::vector<Point> corners;
    std::vector<std::uint8_t> mirroredX;
    std::vector<std::int32_t> segmentOf;
    std::vector<std::int64_t> site, sites;
    std::vector<std::vector<std::int32_t>> cells;
  };
  // Copies the cell lists but not the segments' bounds or the levels, which do not change after
  // construction.
  Snapshot snapshot() const {
    Snapshot s{objective_.corners(), objective_.mirroredX(), segmentOf_, site_, sites_, {}};
    s.cells.reserve(segments_.size());
    for (const Segment& segment : segments_) {
      s.cells.push_back(segment.cells);
    }
    return s;
  }
  // Takes over a snapshot of this same placer, so the number of segments matches. The objective is
  // built anew from the saved corners and mirror states, as there is no way here to undo moves
  // already committed.
  void restore(Snapshot s) {
    segmentOf_ = std::move(s.segmentOf);
    site_ = std::move(s.site);
    sites_ = std::move(s.sites);
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      segments_[k].cells = std::move(s.cells[k]);
    }
    objective_ =
        WireObjective(model_, std::move(s.corners), options_.weighted, std::move(s.mirroredX));
  }

  // The row structure after the objective took the candidate's moves.
  void moveInRows(const Candidate& c) {
    // All nodes are taken out before any is put back. indexOf() looks a node up by its old site,
    // so giving the first node of a swap its new site while the second is still listed could spoil
    // the sorted order the search needs.
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::int32_t node = c.moves[i].node;
      Segment& from = segment(segmentOf_[static_cast<std::size_t>(node)]);
      from.cells.erase(from.cells.begin() + static_cast<std::ptrdiff_t>(indexOf(node)));
    }
    for (std::size_t i = 0; i < c.count; ++i) {
      const std::int32_t node = c.moves[i].node;
      const auto n = static_cast<std::size_t>(node);
      segmentOf_[n] = c.segment[i];
      site_[n] = c.site[i];
      // Counted again, since the new row may have another site spacing.
      sites_[n] = sitesIn(node, c.segment[i]);
      Segment& to = segment(c.segment[i]);
      const auto at = std::lower_bound(to.cells.begin(), to.cells.end(), site_[n],
                                       [&](std::int32_t other, std::int64_t v) {
                                         return site_[static_cast<std::size_t>(other)] < v;
                                       });
      to.cells.insert(at, node);
    }
  }

  // One random legal move of `node` to about (x, a level): swapped with the
  // cell standing there, or into the free sites there, or along its own
  // gap. False when that spot offers none.
  bool randomMove(std::int32_t node, double x, std::size_t level, Candidate& c) {
    const std::int32_t t = segmentNear(level, x);
    if (t == kNone) {
      return false;
    }
    const auto n = static_cast<std::size_t>(node);
    const std::int32_t own = segmentOf_[n];
    const Segment& seg = segments_[static_cast<std::size_t>(t)];
    const SiteRow& row = rowOf(t);
    const double k = std::floor((x - row.x0) / row.siteSpacing);
    const auto target = static_cast<std::int64_t>(
        std::clamp(k, static_cast<double>(seg.begin), static_cast<double>(seg.end - 1)));
    const auto it = std::upper_bound(seg.cells.begin(), seg.cells.end(), target,
                                     [&](std::int64_t v, std::int32_t other) {
                                       return v < site_[static_cast<std::size_t>(other)];
                                     });
    auto after = static_cast<std::size_t>(it - seg.cells.begin());
    // The cell standing on the target site, if any.
    std::int32_t there = kNone;
    // The last cell starting at or before the target covers it only if it ends beyond it: a cell
    // at site 4 with 3 sites covers target 6 but not 7.
    if (after > 0 && endOf(seg.cells[after - 1]) > target) {
      there = seg.cells[after - 1];
    }
    c = Candidate{};
    const std::int64_t w = sitesIn(node, t);
    if (there == kNone || there == node) {
      // Free sites (or the node's own): the gap around the target, the node
      // taken as gone.
      std::int64_t low = seg.begin, high = seg.end;
      for (std::size_t i = after; i-- > 0;) {
        if (seg.cells[i] != node) {
          low = endOf(seg.cells[i]);
          break;
        }
      }
      for (std::size_t i = after; i < seg.cells.size(); ++i) {
        if (seg.cells[i] != node) {
          high = site_[static_cast<std::size_t>(seg.cells[i])];
          break;
        }
      }
      if (high - low < w) {
        return false;
      }
      c.count = 1;
      c.segment[0] = t;
      c.site[0] = siteNear(t, x, low, high, w);
      if (t == own && c.site[0] == site_[n]) {
        return false;
      }
      c.moves[0] = {node, cornerAt(t, c.site[0])};
      return true;
    }
    if (!isMover(there)) {
      return false;
    }
    const auto o = static_cast<std::size_t>(there);
    c.count = 2;
    if (t == own) {
      // Neighbours need their own case because their two spans would be the same. They are packed
      // from the pair's left edge: a node at 10 with 2 sites and a cell at 14 with 3 become the
      // cell at 10 and the node at 13, ending at 15 instead of 17.
      const std::size_t ownIndex = indexOf(node), index = after - 1;
      if (ownIndex + 1 == index || index + 1 == ownIndex) {
        // Neighbours trade places, the pair's left edge kept.
        const bool nodeFirst = ownIndex < index;
        const std::int64_t start = std::min(site_[n], site_[o]);
        c.segment = {t, t};
        c.site[0] = nodeFirst ? start + sites_[o] : start;
        c.site[1] = nodeFirst ? start : start + sites_[n];
        c.moves[0] = {node, cornerAt(t, c.site[0])};
        c.moves[1] = {there, cornerAt(t, c.site[1])};
        return true;
      }
    }
    const auto [dl, dh] = spanAround(t, after - 1, node, there);
    const auto [cl, ch] = spanAround(own, indexOf(node), node, there);
    const std::int64_t wd = sitesIn(there, own);
    if (dh - dl < w || ch - cl < wd) {
      return false;
    }
    c.segment = {t, own};
    // Each where the other stood, centre on centre.
    const Point at = objective_.corners()[n], otherAt = objective_.corners()[o];
    // Shifts the corner by half the difference in width: a node 4 wide taking the place of a cell
    // 2 wide at 20 aims at 19, so both have their centre at 21. The span may still push it aside.
    c.site[0] = siteNear(t, otherAt.x + (model_.width(o) - model_.width(n)) / 2, dl, dh, w);
    c.site[1] = siteNear(own, at.x + (model_.width(n) - model_.width(o)) / 2, cl, ch, wd);
    c.moves[0] = {node, cornerAt(t, c.site[0])};
    c.moves[1] = {there, cornerAt(own, c.site[1])};
    return true;
  }

  // Annealing with legal moves in the rows: a cell swapped with another or
  // moved into free sites within a window around it, or in the box where
  // its nets are shortest. The start temperature
  // comes from the costs of sampled moves, the window follows the share of
  // moves taken, and the cooling spreads over the move budget (and over the
  // time left, when a deadline bounds it and would come first). It stops
  // early when the best placement seen stops improving; that best is kept.
  void anneal() {
    if (movers_.size() < 2 || levels_.empty()) {
      return;
    }
    std::uniform_real_distribution<double> unit(0, 1);
    const double coreWidth = model_.coreHigh().x - model_.coreLow().x;
    // The mean distance between levels, used to turn the window into a number of levels. A single
    // level has no distance, and 1 stands in for it.
    const double levelPitch = levels_.size() > 1 ? (levels_.back().y - levels_.front().y) /
                                                       static_cast<double>(levels_.size() - 1)
                                                 : 1.0;
    double averageWidth = 0;
    for (const std::int32_t node : movers_) {
      averageWidth += model_.width(static_cast<std::size_t>(node));
    }
    averageWidth /= static_cast<double>(movers_.size());
    const double leastWindow = std::max(averageWidth, rowOf(0).siteSpacing);
    // The upper bound is raised to leastWindow where needed, as a core narrower than that would
    // cross the bounds of the clamp.
    double window = std::clamp(options_.annealWindowCells * averageWidth, leastWindow,
                               std::max(leastWindow, coreWidth));
    const double towardsOptimal = std::clamp(options_.annealTowardsOptimal, 0.0, 1.0);
    const auto propose = [&](Candidate& c) {
      const std::int32_t node = movers_[static_cast<std::size_t>(random_() % movers_.size())];
      const auto n = static_cast<std::size_t>(node);
      const Point at = objective_.corners()[n];
      const std::size_t ownLevel = levelOf_[static_cast<std::size_t>(segmentOf_[n])];
      double xl = 0, xh = 0, yl = 0, yh = 0;
      if (towardsOptimal > 0 && unit(random_) < towardsOptimal &&
          optimalRegion(node, xl, xh, yl, yh)) {
        // Into the box where its nets are shortest, anywhere along it.
        const double x = xl + unit(random_) * (xh - xl);
        const double y = yl + unit(random_) * (yh - yl);
        return randomMove(node, x, levelNear(y), c);
      }
      const double x = at.x + (unit(random_) * 2 - 1) * window;
      // At least one level either way, however small the window gets; a window of 50 with levels
      // 10 apart reaches 5. The result is clamped as a double before it becomes an index.
      const auto reach =
          static_cast<std::size_t>(std::clamp(std::floor(window / std::max(levelPitch, 1e-300)),
                                              1.0, static_cast<double>(levels_.size())));
      const std::size_t low = ownLevel >= reach ? ownLevel - reach : 0;
      const std::size_t high = std::min(levels_.size() - 1, ownLevel + reach);
      // Any level from `low` to `high`, both included, so the cell's own level can come up as
      // well.
      const std::size_t level = low + static_cast<std::size_t>(random_() % (high - low + 1));
      return randomMove(node, x, level, c);
    };

    // The start temperature: the mean uphill move is taken with the chance
    // asked for.
    double upSum = 0;
    std::int64_t ups = 0;
    const std::size_t samples = std::clamp<std::size_t>(movers_.size(), 200, 5000);
    // The samples are tried but never kept, so the placement is the same afterwards, though the
    // random generator has moved on.
    for (std::size_t i = 0; i < samples; ++i) {
      Candidate c;
      if (propose(c) && tried(c) > 0 && std::isfinite(c.delta)) {
        upSum += c.delta;
        ++ups;
      }
    }
    if (ups == 0) {
      return;
    }
    // Kept off 1, where the logarithm is 0 and the division below fails, and off 0, where it is
    // infinite.
    const double acceptance = std::clamp(options_.annealStartAcceptance, 1e-6, 0.99);
    // Solves exp(-mean / hot) = acceptance. With a mean rise of 10 and an acceptance of 0.5, hot
    // is 10 / 0.693, or about 14.4.
    const double hot = upSum / static_cast<double>(ups) / -std::log(acceptance);
    // Colder by this factor at the end of the budget.
    constexpr double kCooling = 1e-2;
    const double budget =
        std::max(options_.annealMovesPerCell * static_cast<double>(movers_.size()),
                 options_.annealLeastMoves);
    const auto perStage = static_cast<std::int64_t>(std::max<std::size_t>(movers_.size(), 500));
    const double startTime = deadline_.now();
    const std::optional<double> left = deadline_.remaining();
    // The share of the time left the annealing may take, the rest kept for
    // the passes after it.
    const double timeShare = left ? std::max(0.0, *left) * 0.95 : 0;

    double spent = 0;
    const double start = objective_.total();
    // The best placement at the end of a stage, kept as the annealing may
    // climb away from it.
    double best = start;
    Snapshot bestState = snapshot();
    int stalled = 0;
    double temperature = hot;
    while (spent < budget && !stopped_) {
      const double stageBest = best;
      std::int64_t accepted = 0, proposed = 0;
      for (std::int64_t m = 0; m < perStage && !checkDeadline(static_cast<std::size_t>(m)); ++m) {
        Candidate c;
        if (!propose(c)) {
          continue;
        }
        ++proposed;
        const double delta = objective_.trial(std::span<const NodeMove>(c.moves.data(), c.count));
        // A move that does not lengthen the wires is taken outright; a rise of 20 at temperature
        // 10 is taken with a chance of exp(-2), about 0.14. The committed move goes into the rows
        // before the next proposal reads them.
        if (delta <= 0 || unit(random_) < std::exp(-delta / temperature)) {
          objective_.commit();
          moveInRows(c);
          ++accepted;
          ++steps_[kAnneal].moves;
        } else {
          objective_.drop();
        }
      }
      // Counts the whole stage, including proposals that found no legal move, so the loop advances
      // towards its budget even in full rows.
      spent += static_cast<double>(perStage);
      objective_.resum();
      // Compared only at the end of a stage, since a snapshot copies the whole placement.
      if (objective_.total() < best) {
        best = objective_.total();
        bestState = snapshot();
      }
      // The further along of moves and time sets the cooling: 30 % of the moves with 6 of 9.5
      // planned seconds gone gives 0.63. The temperature thus still comes down in full when the
      // deadline would cut the move budget short.
      double progress = spent / budget;
      if (left) {
        const double elapsed = deadline_.now() - startTime;
        const double byTime = timeShare > 0 ? elapsed / timeShare : 1.0;
        if (byTime > progress) {
          progress = byTime;
          cutByTime_ = true;
        }
        if (deadline_.due()) {
          stopped_ = true;
        }
      }
      if (progress >= 1) {
        break;
      }
      // Falls geometrically: a tenth of `hot` at half the progress, approaching a hundredth at the
      // end.
      temperature = hot * std::pow(kCooling, progress);
      const double taken =
          proposed > 0 ? static_cast<double>(accepted) / static_cast<double>(proposed) : 0;
      // Wider while many moves are taken, narrower when few: about 44 %.
      window =
          std::clamp(window * (1 - 0.44 + taken), leastWindow, std::max(leastWindow, coreWidth));
      const bool frozen = taken < 0.01;
      // Counts stages in a row that took under 1 % of their moves and gained next to nothing on
      // the best; one livelier stage sets it back to 0.
      stalled =
          frozen && stageBest - best <= options_.minImprovement * stageBest * 0.1 ? stalled + 1 : 0;
      if (stalled >= 5) {
        break;
      }
    }
    objective_.resum();
    // The last stage may have ended above the best one; if so, the rows and the objective go back
    // to the snapshot together.
    if (objective_.total() > best) {
      restore(std::move(bestState));
    }
    // The net saving against the start, after any return to the best. The move count beside it
    // includes uphill moves and moves the return has undone.
    steps_[kAnneal].saved = start - objective_.total();
  }

  // The base of the least gain a greedy move must bring, scaled by the total where it is used.
  static constexpr double kTiny = 1e-9;
  // How many cells either side of a target its gaps are looked for among.
  static constexpr std::size_t kWindow = 3;

  const PlacementModel& model_;
  const std::vector<SiteRow>& rows_;
  DetailedOptions options_;
  const Deadline& deadline_;
  WireObjective objective_;
  std::mt19937_64 random_;
  std::vector<Segment> segments_;
  // For each row, its segments sorted by begin.
  std::vector<std::vector<std::int32_t>> byRow_;
  std::vector<Level> levels_;
  std::vector<std::size_t> levelOf_;
  std::vector<std::int32_t> segmentOf_;
  std::vector<std::int64_t> site_, sites_;
  // The nodes the steps may pick, fixed at construction; listed cells too tall for their row are
  // missing here.
  std::vector<std::int32_t> movers_;
  // Working space of optimalRegion(), kept as members so that a call per cell need not allocate
  // anew. gaps_ serves bestAt() in the same way.
  std::vector<double> xs_, ys_;
  std::vector<std::pair<std::int64_t, std::int64_t>> gaps_;
  std::vector<DetailedStep> steps_;
  bool stopped_ = false;
  bool cutByTime_ = false;
  // Reads options_, so it must stay declared after it: members are initialised in the order of
  // declaration. At least 1, which covers the last cell starting at or before the target and the
  // first one after it.
  std::size_t swapWindow_ = static_cast<std::size_t>(std::max(options_.swapWindow, 1));
};

}  // namespace

DetailedResult detailedPlace(const PlacementModel& model, const std::vector<LegalSpot>& spots,
                             std::vector<Point> corners, const DetailedOptions& options,
                             const Deadline& deadline) {
  // Without rows there is nowhere to move a cell: the corners come back unchanged with equal
  // lengths before and after, and the list of steps stays empty.
  if (model.rows().empty()) {
    DetailedResult result;
    // Measured before the corners are moved into the result, which would leave nothing to measure.
    result.before = result.after = wireLength(model, corners, options.weighted);
    result.corners = std::move(corners);
    return result;
  }
  Placer placer(model, spots, std::move(corners), options, deadline);
  return placer.run();
}

}  // namespace orvalen
