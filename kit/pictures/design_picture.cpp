/*
 * Draws a placed design as one SVG picture: cells coloured by their share of the wire length,
 * boxes around the longest nets, outlines around illegal nodes, and beside it a panel of how full
 * each bin of the core is. drawnPositions first settles one position for each node, or null; the
 * measuring and drawing steps index that list by node number and pass over the nulls. Its pointers
 * lead into the design and the placement, so both must stay unchanged while it is used. Wire,
 * density and layout are worked out before anything is written, because the SVG header already
 * needs the full width and height.
 */
#include "kit/pictures/design_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "design/number_format.h"
#include "kit/pictures/svg.h"

namespace orvalen::kit {
namespace {

using Position = BookshelfDesign::Position;

// Light yellow to dark red: more wire is darker.
constexpr Rgb kShareRamp[] = {
    {255, 255, 204}, {254, 217, 118}, {253, 141, 60}, {227, 26, 28}, {128, 0, 38}};
// White to deep blue: fuller is darker; beyond full is red.
constexpr Rgb kDensityRamp[] = {{247, 251, 255}, {198, 219, 239}, {107, 174, 214}, {8, 48, 107}};
// Classes 0 to 4. densityClass adds 5 for overfull and 6 for no room, and the colours and paths of
// the density panel are indexed by the same numbers.
constexpr int kFullnessClasses = 5;  // of a fifth each
constexpr const char* kOverfull = "#d7301f";
constexpr const char* kNoRoom = "#d9d9d9";

constexpr double kHeaderBand = 56;
constexpr double kLargestSide = 900;  // the picture of the design, in pixels
constexpr double kPanelSide = 280;    // the density panel
constexpr double kAxisBand = 44;
constexpr double kAxisFont = 10;
// A target for choosing the class width, not a limit: rounding the width can give more or fewer
// classes, up to 16.
constexpr double kShareClasses = 8;
constexpr std::int64_t kDensityBins = 48;  // along the longer side of the core
constexpr double kLeastMark = 8;           // pixels: a mark shows even around a tiny node

// Starts inside out, with infinite edges, so that the first add() sets all four and a box that got
// nothing is empty. A box around one point is not empty, though its width and height are 0.
struct Box {
  double left = std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();
  // Written as a negation so that an edge that is NaN makes the box empty too.
  bool empty() const { return !(right >= left && top >= bottom); }
  void add(double x0, double y0, double x1, double y1) {
    left = std::min(left, x0);
    bottom = std::min(bottom, y0);
    right = std::max(right, x1);
    top = std::max(top, y1);
  }
  double width() const { return right - left; }
  double height() const { return top - bottom; }
};

bool finite(const Position& p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

// A whole number held to [low, high], compared before the cast so that no
// value, not even NaN, is cast out of range.
std::int64_t wholeWithin(double value, std::int64_t low, std::int64_t high) {
  // NaN fails the first comparison and so gives low. Between the bounds the fraction is cut off,
  // so callers round with floor or ceil first: held to 0 to 47, 7.9 gives 7 and 1e30 gives 47.
  return !(value > static_cast<double>(low))  ? low
         : value >= static_cast<double>(high) ? high
                                              : static_cast<std::int64_t>(value);
}

// Coordinates in the design's units with as many decimals as a tenth of a
// pixel asks for.
class Coordinates {
 public:
  // At 0.5 units a pixel, a tenth of a pixel is 0.05 units; its negated logarithm is about 1.3,
  // which gives 2 decimals. At 40 units a pixel the result is not above 0, so whole numbers are
  // written.
  explicit Coordinates(double unitsPerPixel)
      : decimals_(static_cast<int>(wholeWithin(std::ceil(-std::log10(unitsPerPixel / 10)), 0, 6))) {
  }
  std::string operator()(double value) const { return trimmedDecimals(value, decimals_); }
  // A closed rectangle as a subpath.
  void rect(std::string& path, double x, double y, double w, double h) const {
    path.append("M")
        .append((*this)(x))
        .append(" ")
        .append((*this)(y))
        .append("h")
        .append((*this)(w))
        .append("v")
        .append((*this)(h))
        .append("h")
        .append((*this)(-w))
        .append("z");
  }

 private:
  int decimals_;
};

// ---- Wire ---------------------------------------------------------------------

struct NetSpan {
  // Index into the design's nets, needed later for the net's name.
  std::size_t net = 0;
  Box box;
  double weightedSpan = 0;
};

// Finite edges are not enough: the difference of two huge coordinates of opposite sign overflows
// to infinity.
bool drawable(const NetSpan& net) {
  return std::isfinite(net.box.width()) && std::isfinite(net.box.height());
}

struct Wire {
  std::vector<double> share;  // by node: its share of the weighted wire length
  std::vector<NetSpan> nets;  // nets of two pins or more placed
};

// Expects one entry in `at` for each node of the design.
Wire measureWire(const BookshelfDesign& design, const std::vector<const Position*>& at) {
  std::unordered_map<std::string_view, double> weightOf;
  // The keys are views of the names in the design, which spares copies but ties the map to it.
  // When a name comes twice, emplace keeps its first weight.
  for (const auto& [name, weight] : design.weights) {
    weightOf.emplace(name, weight);
  }
  Wire wire;
  wire.share.assign(design.nodes.size(), 0.0);
  std::vector<std::size_t> movable;
  for (std::size_t i = 0; i < design.nets.size(); ++i) {
    const BookshelfDesign::Net& net = design.nets[i];
    NetSpan span;
    span.net = i;
    movable.clear();
    std::size_t pins = 0;
    for (const BookshelfDesign::Pin& pin : net.pins) {
      const auto n = static_cast<std::size_t>(pin.node);
      // Pins on a node number outside the design or on a node without a position are left out, so
      // a net is measured by the pins that can be placed.
      if (pin.node < 0 || n >= design.nodes.size() || at[n] == nullptr) {
        continue;
      }
      const BookshelfDesign::Node& node = design.nodes[n];
      // The position is the node's lower left corner, while the pin's offset counts from its
      // centre: a node at 10, 4 wide, with dx 1 has the pin at 10 + 2 + 1 = 13.
      const double x = at[n]->x + node.width / 2 + pin.dx;
      const double y = at[n]->y + node.height / 2 + pin.dy;
      span.box.add(x, y, x, y);
      ++pins;
      if (!design.isFixed(n)) {
        movable.push_back(n);
      }
    }
    // One pin alone spans nothing, so the net gets no entry and adds to no share.
    if (pins < 2) {
      continue;
    }
    // A net without a name cannot be looked up and counts with weight 1, as does a name that has
    // no weight.
    const auto weight = net.name.empty() ? weightOf.end() : weightOf.find(net.name);
    // Half the perimeter of the box around the pins, times the weight: a box of 30 by 10 with
    // weight 2 gives 80.
    span.weightedSpan =
        (span.box.width() + span.box.height()) * (weight == weightOf.end() ? 1.0 : weight->second);
    // A node with several pins on the net takes one part only. The 80 above, split between two
    // movable nodes, gives 40 to each. A net whose placed pins are all on fixed nodes adds to no
    // share, as the loop below then does not run.
    std::sort(movable.begin(), movable.end());
    movable.erase(std::unique(movable.begin(), movable.end()), movable.end());
    for (const std::size_t n : movable) {
      wire.share[n] += span.weightedSpan / static_cast<double>(movable.size());
    }
    wire.nets.push_back(span);
  }
  return wire;
}

// The nets of largest weighted span among those whose box can be drawn: a
// box between pins near both ends of the doubles spans more than a double
// holds, and no SVG reader takes "inf" in a path.
std::vector<const NetSpan*> longestNets(const Wire& wire, std::int64_t count) {
  // The pointers lead into wire.nets, so that list must not grow or go away while they are used.
  std::vector<const NetSpan*> nets;
  for (const NetSpan& net : wire.nets) {
    if (drawable(net)) {
      nets.push_back(&net);
    }
  }
  // A negative count gives no nets, and one beyond the list gives them all.
  const auto kept = static_cast<std::size_t>(
      std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(nets.size())));
  // Stable, so that nets of equal span stay in the design's order and the same input gives the
  // same picture.
  std::stable_sort(nets.begin(), nets.end(), [](const NetSpan* a, const NetSpan* b) {
    return a->weightedSpan > b->weightedSpan;
  });
  nets.resize(kept);
  return nets;
}

// Classes of one round width from 0 up to the 98th percentile of the shares,
// so that a few cells of huge share leave the rest apart; the last class
// holds every share above it too.
struct ShareScale {
  double step = 1;
  int classes = 1;
  int decimals = 0;
  double highest = 0;
  int classOf(double share) const {
    // Tested as a double before the cast, so that NaN goes to class 0 and a huge share to the last
    // class. With a step of 5 and 8 classes, a share of 62 gives k = 12 and lands in class 7.
    const double k = std::floor(share / step);
    return !(k > 0) ? 0 : k >= classes - 1 ? classes - 1 : static_cast<int>(k);
  }
};

// Takes its own copy, because nth_element below reorders it.
ShareScale shareScale(std::vector<double> shares) {
  ShareScale scale;
  if (shares.empty()) {
    return scale;
  }
  scale.highest = *std::max_element(shares.begin(), shares.end());
  double reach = scale.highest;
  if (shares.size() >= 50) {
    // Of 101 shares this is index 98, which leaves two at or above it. With fewer than 50 shares
    // the largest one sets the range instead.
    const auto at = shares.begin() + static_cast<std::ptrdiff_t>((shares.size() - 1) * 98 / 100);
    std::nth_element(shares.begin(), at, shares.end());
    // When nearly all cells have no wire the percentile is 0 and would give no range, so the
    // largest share is used.
    reach = *at > 0 ? *at : scale.highest;
  }
  // No wire at all, or a sum that overflowed: one class of width 1 stays, and every cell is drawn
  // in the same colour.
  if (!(reach > 0) || !std::isfinite(reach)) {
    return scale;
  }
  scale.step = roundStep(reach / kShareClasses, 1e-9);
  // Were the step 5 for a reach of 37, ceil(7.4) would give 8 classes. The slack keeps a quotient
  // just above a whole number from adding a class.
  scale.classes = static_cast<int>(wholeWithin(std::ceil(reach / scale.step - 1e-9), 1, 16));
  scale.decimals = decimalsOf(scale.step);
  return scale;
}

// ---- Density --------------------------------------------------------------------

struct Density {
  Box core;
  // Bins are squares of this side, in design units, counted from the core's lower left corner; the
  // last column and row may be cut short by the core's edge.
  double side = 1;
  std::int64_t columns = 1, rows = 1;
  // Area holds what movable nodes cover; room holds the rows' area less the fixed nodes that may
  // not be covered.
  std::vector<double> area, room;  // by bin, row by row from the bottom
};

// How much of [a0, a1] lies in [b0, b1].
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// Adds the area of the rectangle inside each bin it covers, times `sign`.
void spread(Density& d, std::vector<double>& into, double x0, double y0, double x1, double y1,
            double sign) {
  // Held to the bins that exist, so a rectangle reaching out of the core begins or ends at an edge
  // bin, and the overlap there counts only the part inside.
  const auto binOf = [&](double v, double origin, std::int64_t count) {
    return wholeWithin(std::floor((v - origin) / d.side), 0, count - 1);
  };
  // Rectangles outside the core, or only touching it, would add nothing. The negated form also
  // turns away NaN.
  if (!(x1 > d.core.left && x0 < d.core.right && y1 > d.core.bottom && y0 < d.core.top)) {
    return;
  }
  const std::int64_t c0 = binOf(x0, d.core.left, d.columns), c1 = binOf(x1, d.core.left, d.columns);
  const std::int64_t r0 = binOf(y0, d.core.bottom, d.rows), r1 = binOf(y1, d.core.bottom, d.rows);
  for (std::int64_t r = r0; r <= r1; ++r) {
    const double binBottom = d.core.bottom + d.side * static_cast<double>(r);
    const double h = overlap(y0, y1, binBottom, std::min(binBottom + d.side, d.core.top));
    // The test of h in the condition skips the whole row of bins when the rectangle has no height
    // in it.
    for (std::int64_t c = c0; c <= c1 && h > 0; ++c) {
      const double binLeft = d.core.left + d.side * static_cast<double>(c);
      const double w = overlap(x0, x1, binLeft, std::min(binLeft + d.side, d.core.right));
      // With bins of 10, a rectangle from 5 to 25 across and 0 to 10 up adds 50, 100 and 50 to
      // three neighbouring bins. One that ends exactly on a bin's edge adds 0 to the next.
      into[static_cast<std::size_t>(r * d.columns + c)] += sign * w * h;
    }
  }
}

Density measureDensity(const BookshelfDesign& design, const std::vector<const Position*>& at,
                       const Box& extent) {
  Density d;
  for (const BookshelfDesign::Row& row : design.rows) {
    d.core.add(row.x0, row.y, row.x0 + static_cast<double>(row.sites) * row.siteSpacing,
               row.y + row.height);
  }
  // Without rows, or with rows of no width or height, the box of the whole drawing stands in. The
  // caller has already given that box some width and height.
  if (d.core.empty() || !(d.core.width() > 0) || !(d.core.height() > 0)) {
    d.core = extent;
  }
  // Bins of some eight movable nodes each on average, whole rows high so that
  // no bin holds part of a row, and no more than kDensityBins along a side.
  std::size_t movable = 0;
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    if (at[n] != nullptr && !design.isFixed(n)) {
      ++movable;
    }
  }
  const double coreArea = d.core.width() * d.core.height();
  // A core of 1000 by 1000 with 500 movable nodes: 1000 / 48 is about 21, but eight nodes take
  // sqrt(1000000 * 8 / 500), about 126, and the larger one wins. Counting at least one node avoids
  // a division by zero.
  d.side =
      std::max(std::max(d.core.width(), d.core.height()) / kDensityBins,
               std::sqrt(coreArea * 8 / static_cast<double>(std::max<std::size_t>(movable, 1))));
  double rowHeight = 0;
  for (const BookshelfDesign::Row& row : design.rows) {
    rowHeight = std::max(rowHeight, row.height);
  }
  // A side of 126.5 with rows 12 high becomes 11 rows, or 132. The tallest row is taken, and a
  // side that is not above one row is left as it is.
  if (rowHeight > 0 && d.side > rowHeight) {
    d.side = std::ceil(d.side / rowHeight - 1e-9) * rowHeight;
  }
  // Rounding up to whole rows can pass the core itself in a small design, so the side stops at the
  // core's longer side.
  d.side = std::min(d.side, std::max(d.core.width(), d.core.height()));
  // The bin numbers are found by dividing by the side, so it has to be finite and above zero.
  if (!(d.side > 0) || !std::isfinite(d.side)) {
    d.side = 1;
  }
  const auto count = [&](double length) {
    // With a side of 132, a length of 1000 gives ceil(7.58) = 8 bins. The slack saves an exact fit
    // from getting one more, empty bin.
    return wholeWithin(std::ceil(length / d.side - 1e-9), 1, kDensityBins);
  };
  d.columns = count(d.core.width());
  d.rows = count(d.core.height());
  const auto bins = static_cast<std::size_t>(d.columns * d.rows);
  d.area.assign(bins, 0.0);
  d.room.assign(bins, 0.0);
  // With no rows to say where cells may stand, the whole core counts as room.
  if (design.rows.empty()) {
    spread(d, d.room, d.core.left, d.core.bottom, d.core.right, d.core.top, 1);
  }
  for (const BookshelfDesign::Row& row : design.rows) {
    spread(d, d.room, row.x0, row.y, row.x0 + static_cast<double>(row.sites) * row.siteSpacing,
           row.y + row.height, 1);
  }
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    if (at[n] == nullptr) {
      continue;
    }
    const BookshelfDesign::Node& node = design.nodes[n];
    const bool fixed = design.isFixed(n);
    // Fixed nodes that cells may cover take no room away. The drawing uses the same test to paint
    // them lighter, so the two should change together.
    const bool coverable = node.overlappable || at[n]->fixed == "/FIXED_NI";
    if (fixed && coverable) {
      continue;
    }
    // Other fixed nodes are taken from the room, movable ones are added to the area. Fixed nodes
    // that lie over each other or off the rows can bring a bin's room below zero, which
    // densityClass treats as no room.
    spread(d, fixed ? d.room : d.area, at[n]->x, at[n]->y, at[n]->x + node.width,
           at[n]->y + node.height, fixed ? -1 : 1);
  }
  return d;
}

// 0 to 4 by the fifth of its room a bin's cells fill, 5 beyond full, 6 for
// a bin without room.
int densityClass(double area, double room) {
  constexpr double kTiny = 1e-9;
  // Cells in a bin without room are as wrong as too many cells, so they count as overfull; only an
  // empty bin is shown as having no room.
  if (!(room > kTiny)) {
    return area > kTiny ? kFullnessClasses : kFullnessClasses + 1;
  }
  const double fill = area / room;
  // The margin keeps a bin that is exactly full from turning red through rounding.
  if (fill > 1 + 1e-6) {
    return kFullnessClasses;
  }
  // A fill of 0.55 gives floor(2.75) = 2. A fill of exactly 1 would give 5, the overfull class,
  // and is held to 4.
  return static_cast<int>(
      wholeWithin(std::floor(fill * kFullnessClasses), 0, kFullnessClasses - 1));
}

// ---- Legends ----------------------------------------------------------------------

void swatchRow(std::ostream& svg, const std::string& id, const std::string& caption,
               const std::vector<std::string>& fills,
               const std::vector<std::pair<double, std::string>>& labels, double swatch, double x,
               double y) {
  // Caption, swatches and values reach 40 pixels down from y, which fits the 56 pixels the caller
  // leaves from one legend to the next.
  svg << "<g class=\"legend\" id=\"" << id << "\">\n"
      << "<text class=\"legend-caption\" x=\"" << number(x) << "\" y=\"" << number(y + 10)
      << "\" font-size=\"11\">" << xmlText(caption) << "</text>\n";
  for (std::size_t k = 0; k < fills.size(); ++k) {
    svg << "<rect class=\"swatch\" x=\"" << number(x + swatch * static_cast<double>(k)) << "\" y=\""
        << number(y + 16) << "\" width=\"" << number(swatch) << "\" height=\"12\" fill=\""
        << fills[k] << "\" stroke=\"#999999\""
        << " stroke-width=\"0.5\"/>\n";
  }
  // Each label at its place along the swatches, in swatches.
  for (const auto& [at, label] : labels) {
    svg << "<text class=\"legend-value\" x=\"" << number(x + swatch * at) << "\" y=\""
        << number(y + 40) << "\" font-size=\"" << number(kAxisFont) << "\" text-anchor=\"middle\">"
        << xmlText(label) << "</text>\n";
  }
  svg << "</g>\n";
}

// One kind of illegal node. The member pointer picks its list out of an Evaluation, so that one
// table drives the outlines, the legend and the legend's width.
struct MarkKind {
  PlacementProblem Evaluation::*problem;
  const char* id;
  const char* words;
  const char* colour;
  bool atPlacement;  // where the placement put the node, not where it is drawn
};

// Only moved fixed nodes are marked at the placement's position: drawnPositions shows a fixed node
// where the design puts it, so the outline tells where the placement had it instead.
constexpr MarkKind kMarks[] = {
    {&Evaluation::offRow, "off-row", "off every row", "#e7298a", false},
    {&Evaluation::offSite, "off-site", "between sites", "#7570b3", false},
    {&Evaluation::outsideRow, "outside-rows", "beyond the rows' ends", "#d95f02", false},
    {&Evaluation::overlapping, "overlapping", "overlapping pairs", "#1b9e77", false},
    {&Evaluation::overFixed, "over-fixed", "over a fixed node", "#e6ab02", false},
    {&Evaluation::fixedMoved, "fixed-moved", "fixed nodes moved", "#00a0c8", true},
};

// Used both to measure the legend and to write it, so that the two agree.
std::string markText(const MarkKind& kind, const Evaluation& evaluation) {
  return std::string(kind.words) + " " +
         groupedNumber(static_cast<double>((evaluation.*kind.problem).count));
}

constexpr std::string_view kMarkCaption = "illegal nodes marked:";

double markLegendWidth(const Evaluation& evaluation) {
  double width = textWidth(kMarkCaption, 11) + 10;
  for (const MarkKind& kind : kMarks) {
    // The 28 is 14 for the small square and its gap before the text and 14 after it, the same
    // advance the legend is drawn with; a change to one needs the other.
    width += 28 + textWidth(markText(kind, evaluation), 11);
  }
  return width;
}

// ---- Axes -----------------------------------------------------------------------

struct Frame {
  double left = 0, top = 0, scale = 1;
  Box box;
  double x(double v) const { return left + (v - box.left) * scale; }
  double y(double v) const { return top + (box.top - v) * scale; }
  double width() const { return box.width() * scale; }
  double height() const { return box.height() * scale; }
};

void drawAxes(std::ostream& svg, const Frame& f) {
  const auto ticks = [&](double low, double high, double room) {
    // Asks for a tick about every 56 pixels: 1000 units over 900 pixels make about 62 units, which
    // roundStep turns into the step. The lower bound on the room keeps the divisor from being
    // zero.
    const double step = roundStep((high - low) * 56 / std::max(room, 1.0), 1e-6);
    std::vector<double> at;
    // Begins at the first multiple of the step inside the range. The slack keeps a last tick that
    // repeated addition has pushed just past the end. The limit of 40 also ends the loop when the
    // step is too small beside v to change it.
    for (double v = std::ceil(low / step) * step; v <= high + step * 1e-9 && at.size() < 40;
         v += step) {
      at.push_back(v);
    }
    return std::pair{at, decimalsOf(step)};
  };
  std::string marks;
  svg << "<g class=\"axes\" font-size=\"" << number(kAxisFont) << "\" fill=\"#444444\">\n";
  const auto [xs, xDecimals] = ticks(f.box.left, f.box.right, f.width());
  for (const double v : xs) {
    svg << "<text class=\"x-tick\" x=\"" << number(f.x(v)) << "\" y=\""
        << number(f.top + f.height() + 16) << "\" text-anchor=\"middle\">"
        << groupedNumber(v, xDecimals) << "</text>\n";
    marks.append("M").append(number(f.x(v))).append(" ").append(number(f.top + f.height()));
    marks.append("v4");
  }
  const auto [ys, yDecimals] = ticks(f.box.bottom, f.box.top, f.height());
  for (const double v : ys) {
    svg << "<text class=\"y-tick\" x=\"" << number(f.left - 6) << "\" y=\"" << number(f.y(v) + 3.5)
        << "\" text-anchor=\"end\">" << groupedNumber(v, yDecimals) << "</text>\n";
    marks.append("M").append(number(f.left - 4)).append(" ").append(number(f.y(v))).append("h4");
  }
  svg << "<path stroke=\"#888888\" d=\"" << marks << "\"/>\n</g>\n";
}

}  // namespace

// Gives one entry for each node, null where it cannot be drawn. The pointers lead into the two
// arguments, which must outlive the result.
std::vector<const Position*> drawnPositions(const BookshelfDesign& design,
                                            const std::vector<std::optional<Position>>& placement) {
  std::vector<const Position*> at(design.nodes.size(), nullptr);
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    // The placement may be shorter than the list of nodes; a node beyond its end counts as not
    // placed.
    const Position* placed = n < placement.size() && placement[n] ? &*placement[n] : nullptr;
    const Position* own =
        n < design.positions.size() && design.positions[n] ? &*design.positions[n] : nullptr;
    // A fixed node stays where the design puts it, whatever the placement says; the placement
    // serves only when the design has no position for it.
    const Position* chosen = design.isFixed(n) && own != nullptr ? own : placed;
    // One infinite or NaN coordinate would spoil the extent and the paths, so such a node is
    // treated as not placed.
    if (chosen != nullptr && finite(*chosen)) {
      at[n] = chosen;
    }
  }
  return at;
}

// Indexed by node, like `at`. Fixed nodes and nodes without a position have a share of 0.
std::vector<double> wireShares(const BookshelfDesign& design,
                               const std::vector<const Position*>& at) {
  return measureWire(design, at).share;
}

std::string drawDesignPlacement(const BookshelfDesign& design,
                                const std::vector<std::optional<Position>>& placement,
                                const Evaluation& evaluation, const DesignPictureView& view) {
  const std::vector<const Position*> at = drawnPositions(design, placement);
  Box extent;
  for (const BookshelfDesign::Row& row : design.rows) {
    extent.add(row.x0, row.y, row.x0 + static_cast<double>(row.sites) * row.siteSpacing,
               row.y + row.height);
  }
  std::size_t movableCount = 0;
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    if (at[n] != nullptr) {
      const BookshelfDesign::Node& node = design.nodes[n];
      extent.add(at[n]->x, at[n]->y, at[n]->x + node.width, at[n]->y + node.height);
    }
    // Counts movable nodes whether or not they have a position, so the title gives the size of the
    // design; the shares gathered further down take only those drawn.
    movableCount += design.isFixed(n) ? 0 : 1;
  }
  // With nothing to draw, or a span too large for a double, a unit box keeps the scale below
  // finite.
  if (extent.empty() || !std::isfinite(extent.width()) || !std::isfinite(extent.height())) {
    extent = Box{0, 0, 1, 1};
  }
  // A design of one line still has a side to see.
  const double least = std::max({extent.width(), extent.height(), 1e-6}) / 100;
  if (extent.width() < least) {
    extent.add(extent.left - least / 2, extent.bottom, extent.right + least / 2, extent.top);
  }
  if (extent.height() < least) {
    extent.add(extent.left, extent.bottom - least / 2, extent.right, extent.top + least / 2);
  }

  Frame f;
  f.box = extent;
  // The longer side becomes 900 pixels: a design of 2000 by 1000 is drawn at 0.45, as 900 by 450.
  f.scale = kLargestSide / std::max(extent.width(), extent.height());
  f.left = kOuter + kAxisBand;
  f.top = kOuter + kHeaderBand;
  const Coordinates c(1 / f.scale);
  // One pixel in design units, for the least sizes of nodes and marks, as paths inside the design
  // group are written in those units.
  const double pixel = 1 / f.scale;

  const Wire wire = measureWire(design, at);
  std::vector<double> shares;
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    // Fixed nodes have a share of 0 and would pull the percentile down, so only drawn movable
    // nodes shape the scale.
    if (at[n] != nullptr && !design.isFixed(n)) {
      shares.push_back(wire.share[n]);
    }
  }
  const ShareScale scale = shareScale(shares);
  const auto nets = longestNets(wire, view.longestNets);
  const Density density = measureDensity(design, at, extent);

  std::string title = "placement";
  if (!view.placement.empty()) {
    title.append(" ").append(fileName(view.placement));
  }
  if (!view.design.empty()) {
    title.append(" of ").append(fileName(view.design));
  }
  title.append(": ")
      .append(groupedNumber(static_cast<double>(movableCount)))
      .append(" movable nodes, wire length ")
      .append(lengthText(evaluation.wireLength));
  if (evaluation.weightedWireLength) {
    title.append(", weighted ").append(lengthText(*evaluation.weightedWireLength));
  }
  // Tested in this order because a placement can be free of faults and still not count as legal,
  // which is worded as having no rows to check.
  title.append(evaluation.legal()       ? ", legal"
               : evaluation.faultless() ? ", no rows to check"
                                        : ", not legal");

  Frame panel;
  panel.box = density.core;
  panel.scale = kPanelSide / std::max(density.core.width(), density.core.height());
  panel.left = f.left + f.width() + kOuter + kAxisBand;
  panel.top = f.top + 20;
  // Below whichever is taller, the picture or the panel; the panel starts 20 pixels lower to leave
  // room for its caption.
  const double legendTop = f.top + std::max(f.height(), panel.height() + 20) + 32;
  // Wide enough for the panel, the line of mark counts and the title, any of which may be the
  // widest.
  const double width = std::max({panel.left + std::max(panel.width(), 200.0) + kOuter,
                                 f.left + markLegendWidth(evaluation) + kOuter,
                                 svgHeaderWidth(title, view.subtitle)});
  // Three legends, 56 pixels apart.
  const double height = legendTop + 3 * 56 + kOuter;

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << svgHeader(width, height, title, view.subtitle);
  svg << "<rect class=\"frame\" x=\"" << number(f.left) << "\" y=\"" << number(f.top)
      << "\" width=\"" << number(f.width()) << "\" height=\"" << number(f.height())
      << "\" fill=\"none\" stroke=\"#cccccc\"/>\n";
  // Written before the design's group opens, since the matrix of that group turns y over and would
  // mirror the labels.
  drawAxes(svg, f);
  // The design's own units, y upwards.
  svg << "<g id=\"design\" transform=\"matrix(" << shortestDigits(f.scale) << " 0 0 "
      << shortestDigits(-f.scale) << ' ' << shortestDigits(f.left - extent.left * f.scale) << ' '
      << shortestDigits(f.top + extent.top * f.scale) << ")\">\n";
  std::string path;
  for (const BookshelfDesign::Row& row : design.rows) {
    c.rect(path, row.x0, row.y, static_cast<double>(row.sites) * row.siteSpacing, row.height);
  }
  if (!path.empty()) {
    svg << "<path id=\"rows\" fill=\"#f0f0f0\" stroke=\"#d0d0d0\" stroke-width=\"0.5\""
        << " vector-effect=\"non-scaling-stroke\" d=\"" << path << "\"/>\n";
  }

  // Fixed nodes, pads of no size as a dot of a few pixels; those cells may
  // cover lighter.
  std::string fixed, coverable;
  // One path for each colour class instead of one element for each cell, which keeps the picture
  // small for a large design.
  std::vector<std::string> cells(static_cast<std::size_t>(scale.classes));
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    if (at[n] == nullptr) {
      continue;
    }
    const BookshelfDesign::Node& node = design.nodes[n];
    if (design.isFixed(n)) {
      // Nodes smaller than three pixels are widened around their own centre: at 2 units a pixel, a
      // pad of no size becomes 6 by 6, shifted by -3 each way.
      const double w = std::max(node.width, 3 * pixel), h = std::max(node.height, 3 * pixel);
      std::string& into = node.overlappable || at[n]->fixed == "/FIXED_NI" ? coverable : fixed;
      c.rect(into, at[n]->x + (node.width - w) / 2, at[n]->y + (node.height - h) / 2, w, h);
    } else {
      c.rect(cells[static_cast<std::size_t>(scale.classOf(wire.share[n]))], at[n]->x, at[n]->y,
             node.width, node.height);
    }
  }
  if (!fixed.empty()) {
    svg << "<path id=\"fixed\" fill=\"#555555\" d=\"" << fixed << "\"/>\n";
  }
  if (!coverable.empty()) {
    svg << "<path id=\"fixed-coverable\" fill=\"#9e9e9e\" fill-opacity=\"0.6\" d=\"" << coverable
        << "\"/>\n";
  }
  std::vector<std::string> cellFills;
  svg << "<g id=\"cells\" shape-rendering=\"crispEdges\">\n";
  for (int k = 0; k < scale.classes; ++k) {
    // Stored for classes without cells too, as the legend shows them all. A lone class takes the
    // start of the ramp, where the quotient would divide by zero.
    cellFills.push_back(
        hex(alongRamp(kShareRamp, scale.classes > 1 ? k / (scale.classes - 1.0) : 0.0)));
    if (!cells[static_cast<std::size_t>(k)].empty()) {
      svg << "<path class=\"cells\" data-class=\"" << k << "\" fill=\"" << cellFills.back()
          << "\" stroke=\"#000000\" stroke-opacity=\"0.25\" stroke-width=\"0.3\" "
             "vector-effect=\"non-scaling-stroke\""
          << " d=\"" << cells[static_cast<std::size_t>(k)] << "\"/>\n";
    }
  }
  svg << "</g>\n";

  svg << "<g id=\"nets\" fill=\"none\" stroke=\"#1f3b73\" stroke-opacity=\"0.8\""
      << " stroke-width=\"1.2\" vector-effect=\"non-scaling-stroke\">\n";
  for (const NetSpan* net : nets) {
    path.clear();
    c.rect(path, net->box.left, net->box.bottom, net->box.width(), net->box.height());
    const std::string& name = design.nets[net->net].name;
    // Nets are numbered from 1 here, and a net without a name is called by that number.
    svg << "<path class=\"net\" data-net=\"" << net->net + 1 << "\" vector-effect=\""
        << "non-scaling-stroke\" d=\"" << path << "\"><title>"
        << xmlText(name.empty() ? "net " + std::to_string(net->net + 1) : name)
        << ": weighted span " << lengthText(net->weightedSpan) << "</title></path>\n";
  }
  svg << "</g>\n";

  // Each node found illegal, outlined a little wider than itself.
  svg << "<g id=\"marks\" fill=\"none\" stroke-width=\"2\">\n";
  for (const MarkKind& kind : kMarks) {
    // A copy, sorted and stripped of repeats, so that a node listed more than once, as one in
    // several overlapping pairs may be, is outlined once.
    std::vector<std::int32_t> nodes = (evaluation.*kind.problem).nodes;
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    path.clear();
    for (const std::int32_t index : nodes) {
      const auto n = static_cast<std::size_t>(index);
      const Position* p = kind.atPlacement
                              ? (n < placement.size() && placement[n] ? &*placement[n] : nullptr)
                              : (n < at.size() ? at[n] : nullptr);
      // Checked again here, because a position taken straight from the placement has not passed
      // through drawnPositions.
      if (p == nullptr || !finite(*p)) {
        continue;
      }
      const BookshelfDesign::Node& node = design.nodes[n];
      // One pixel wider on each side and at least 8 pixels across: at half a unit a pixel, a node
      // 10 wide gets an outline of 11, while one of no width gets 4.
      const double w = std::max(node.width + 2 * pixel, kLeastMark * pixel);
      const double h = std::max(node.height + 2 * pixel, kLeastMark * pixel);
      c.rect(path, p->x + (node.width - w) / 2, p->y + (node.height - h) / 2, w, h);
    }
    if (!path.empty()) {
      svg << "<path class=\"mark\" id=\"mark-" << kind.id << "\" stroke=\"" << kind.colour
          << "\" vector-effect=\"non-scaling-stroke\" d=\"" << path << "\"/>\n";
    }
  }
  svg << "</g>\n</g>\n";

  // The density panel, bin by bin from the top row of bins down.
  svg << "<text class=\"caption\" x=\"" << number(panel.left) << "\" y=\"" << number(panel.top - 8)
      << "\" font-size=\"12\">cell area against room, by bin</text>\n";
  std::vector<std::string> densityHex;
  for (int k = 0; k < kFullnessClasses; ++k) {
    densityHex.push_back(hex(alongRamp(kDensityRamp, k / (kFullnessClasses - 1.0))));
  }
  // These two have to follow the fifths in this order, to stand at indices 5 and 6 as densityClass
  // numbers them.
  densityHex.push_back(kOverfull);
  densityHex.push_back(kNoRoom);
  std::vector<std::string> binPaths(kFullnessClasses + 2);
  const double binPixels = density.side * panel.scale;
  const auto px = [](double v) { return trimmedDecimals(v, 1); };
  for (std::int64_t r = 0; r < density.rows; ++r) {
    const double binBottom = density.core.bottom + density.side * static_cast<double>(r);
    const double top = panel.y(std::min(binBottom + density.side, density.core.top));
    const double bottom = panel.y(binBottom);
    // No step in the loop's head: col jumps to the end of each run of bins.
    for (std::int64_t col = 0; col < density.columns;) {
      const auto bin = [&](std::int64_t k) {
        return static_cast<std::size_t>(r * density.columns + k);
      };
      const int k = densityClass(density.area[bin(col)], density.room[bin(col)]);
      std::int64_t end = col + 1;
      // Neighbouring bins of one class are joined into one rectangle, which saves path data and
      // seams: classes 2, 2, 2, 5 give two rectangles.
      while (end < density.columns &&
             densityClass(density.area[bin(end)], density.room[bin(end)]) == k) {
        ++end;
      }
      const double x0 = panel.left + binPixels * static_cast<double>(col);
      // The last bin can reach past the core, so its right edge is cut there, as its top edge is
      // above.
      const double x1 =
          std::min(panel.left + binPixels * static_cast<double>(end), panel.left + panel.width());
      binPaths[static_cast<std::size_t>(k)]
          .append("M")
          .append(px(x0))
          .append(" ")
          .append(px(top))
          .append("H")
          .append(px(x1))
          .append("V")
          .append(px(bottom))
          .append("H")
          .append(px(x0))
          .append("z");
      col = end;
    }
  }
  svg << "<g id=\"density\" shape-rendering=\"crispEdges\">\n";
  for (std::size_t k = 0; k < binPaths.size(); ++k) {
    if (!binPaths[k].empty()) {
      svg << "<path class=\"density\" data-class=\"" << k << "\" fill=\"" << densityHex[k]
          << "\" d=\"" << binPaths[k] << "\"/>\n";
    }
  }
  svg << "</g>\n";
  drawAxes(svg, panel);

  // Legends: the cells' colours, the density, the marks.
  std::vector<std::pair<double, std::string>> shareLabels;
  double widest = 0;
  // One label more than there are classes, as each stands at an edge between swatches.
  for (int k = 0; k <= scale.classes; ++k) {
    // The last class ends at the largest share, which may lie beyond its step.
    const double edge = scale.step * k;
    shareLabels.emplace_back(k, k == scale.classes && scale.highest > edge
                                    ? groupedNumber(scale.highest, scale.decimals)
                                    : groupedNumber(edge, scale.decimals));
    widest = std::max(widest, textWidth(shareLabels.back().second, kAxisFont));
  }
  std::vector<std::pair<double, std::string>> densityLabels;
  for (int k = 0; k <= kFullnessClasses; ++k) {
    densityLabels.emplace_back(k, std::to_string(100 * k / kFullnessClasses) + " %");
  }
  // The half places these under the middle of their swatches, since the two classes have no edges
  // to label.
  densityLabels.emplace_back(kFullnessClasses + 0.5, "over");
  densityLabels.emplace_back(kFullnessClasses + 1.5, "no room");
  // The swatches grow with the widest label so that neighbouring values do not run together. The
  // caption gives the number of nets really drawn, which can be below the number asked for.
  swatchRow(svg, "cell-legend",
            "cell colour: share of the weighted wire length (each net's weight x span, split "
            "equally among its movable nodes); net boxes: the " +
                groupedNumber(static_cast<double>(nets.size())) + " of largest weighted span",
            cellFills, shareLabels, std::max(28.0, widest + 8), f.left, legendTop);
  swatchRow(svg, "density-legend",
            "density: movable area over the rows' area less fixed nodes, bins of " +
                significantDigits(density.side, 3) + " x " + significantDigits(density.side, 3),
            densityHex, densityLabels, 64, f.left, legendTop + 56);
  svg << "<g class=\"legend\" id=\"mark-legend\" font-size=\"11\">\n";
  double x = f.left;
  const double y = legendTop + 112;
  svg << "<text class=\"legend-caption\" x=\"" << number(x) << "\" y=\"" << number(y + 10) << "\">"
      << kMarkCaption << "</text>\n";
  // The same steps as in markLegendWidth, which set the picture's width for this line.
  x += textWidth(kMarkCaption, 11) + 10;
  for (const MarkKind& kind : kMarks) {
    const std::string text = markText(kind, evaluation);
    svg << "<rect x=\"" << number(x) << "\" y=\"" << number(y + 1)
        << "\" width=\"10\" height=\"10\""
        << " fill=\"none\" stroke=\"" << kind.colour << "\" stroke-width=\"1.5\"/>\n"
        << "<text class=\"mark-count\" data-kind=\"" << kind.id << "\" x=\"" << number(x + 14)
        << "\" y=\"" << number(y + 10) << "\">" << xmlText(text) << "</text>\n";
    x += 14 + textWidth(text, 11) + 14;
  }
  svg << "<text class=\"mark-count\" data-kind=\"missing\" x=\"" << number(f.left) << "\" y=\""
      << number(y + 28) << "\">not placed (not drawn) "
      << groupedNumber(static_cast<double>(evaluation.missing.count)) << "; lines of unknown names "
      << groupedNumber(static_cast<double>(evaluation.unknown.count)) << "; nodes placed twice "
      << groupedNumber(static_cast<double>(evaluation.repeated.count));
  // Counted over all measured nets, not just the longest: these are the ones longestNets passed
  // over because their box has no finite size.
  const auto undrawable = std::count_if(wire.nets.begin(), wire.nets.end(),
                                        [](const NetSpan& net) { return !drawable(net); });
  if (undrawable > 0) {
    svg << "; nets too wide to box (not drawn) " << groupedNumber(static_cast<double>(undrawable));
  }
  svg << "</text>\n";
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace orvalen::kit
