/*
 * Draws a placement as one SVG string. drawPlacement measures the report once through placedNets,
 * counts its cells and hands both on to drawDetailed or, above kOverviewCells, to drawOverview.
 * Both settle the colours, net boxes, legends and Frame first and write only then, because the SVG
 * header needs the final width and height. Groups go out back to front, since SVG paints in
 * document order and later shapes cover earlier ones. The palette and the list of boxes point into
 * the PlacedNets held by drawPlacement, so that object must outlive them and stay unchanged.
 */
#include "kit/pictures/placement_picture.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string_view>

#include "design/number_format.h"
#include "kit/pictures/placed_nets.h"
#include "kit/pictures/svg.h"

namespace orvalen::kit {
namespace {

// Light yellow to dark red: more wire is darker.
constexpr Rgb kShareRamp[] = {
    {255, 255, 204}, {254, 217, 118}, {253, 141, 60}, {227, 26, 28}, {128, 0, 38}};
// White to deep blue: more net boxes over a bin is darker.
constexpr Rgb kDensityRamp[] = {
    {247, 251, 255}, {198, 219, 239}, {107, 174, 214}, {33, 113, 181}, {8, 48, 107}};

// ---- Scales ----------------------------------------------------------------

// Classes of one round width from a round value at or below both 0 and the
// lowest value up to the highest, which falls in the last class. Counts take
// whole steps, and a class [k, k + step) of its own for the highest count, so
// that 0 and 1 never share one.
struct ClassScale {
  // Lower edge of class 0; class k starts at base + step * k.
  double base = 0;
  double step = 1;
  int classes = 1;
  int decimals = 0;

  int classOf(double value) const {
    // The range is checked while k is still a double, because casting a value too large for int is
    // undefined. With base 0, step 2 and 5 classes, 7 gives class 3, while 10 gives 5 and is
    // pulled back to 4, the last class. The negated test also sends a NaN to class 0.
    const double k = std::floor((value - base) / step);
    if (!(k > 0)) {
      return 0;
    }
    return k >= classes - 1 ? classes - 1 : static_cast<int>(k);
  }
  // Lower edge of class k. A scale has one more edge than classes, so k == classes is a valid
  // argument and gives the upper end of the last class.
  std::string boundary(int k) const { return groupedNumber(base + step * k, decimals); }
};

// `wanted` is a target, not a promise: it sets the raw step, and the number of classes follows
// from the step after rounding.
ClassScale classScale(double lowest, double highest, double wanted, bool counts) {
  ClassScale scale;
  const double floor = std::min(0.0, lowest);
  scale.step = roundStep((highest - floor) / wanted, counts ? 1.0 : 0.01);
  scale.base = std::floor(floor / scale.step) * scale.step;
  const double reach = (highest - scale.base) / scale.step;
  // With highest 10, base 0 and step 2, reach is 5. Counts get floor(5) + 1 = 6 classes, so 10 has
  // [10, 12) to itself; other values get ceil(5) = 5, and classOf folds 10 into the class that
  // starts at 8.
  const double classes = counts ? std::floor(reach) + 1 : std::ceil(reach);
  // A highest value of 0 makes reach 0, which still needs one class to index a colour. The cap of
  // 64 bounds the swatches of the legend; values beyond it fall in the last class.
  scale.classes = classes < 1 ? 1 : classes > 64 ? 64 : static_cast<int>(classes);
  scale.decimals = decimalsOf(scale.step);
  return scale;
}

// Spreads the classes over the whole ramp: of 5 classes, k = 2 sits at 0.5. A single class would
// divide by zero, so it takes the start of the ramp.
Rgb classColour(std::span<const Rgb> ramp, int k, int classes) {
  return alongRamp(ramp, classes > 1 ? static_cast<double>(k) / (classes - 1) : 0.0);
}

// ---- Which net boxes -----------------------------------------------------------

// The nets whose boxes are drawn, in net order.
std::vector<const NetExtent*> boxesToDraw(const PlacedNets& placed,
                                          const std::optional<std::int64_t>& largest,
                                          bool overview) {
  std::vector<const NetExtent*> chosen;
  // With no limit given, an overview draws no boxes; the detailed picture goes on to take them
  // all.
  if (!largest && overview) {
    return chosen;
  }
  for (const NetExtent& e : placed.nets) {
    chosen.push_back(&e);
  }
  // A limit at or above the number of nets leaves the list as it is, already in net order. Below
  // that, the stable sort keeps nets of equal weighted span in net order, so a tie at the cut goes
  // to the lower net number.
  if (largest && *largest < static_cast<std::int64_t>(chosen.size())) {
    std::stable_sort(chosen.begin(), chosen.end(), [](const NetExtent* a, const NetExtent* b) {
      return a->weightedSpan() > b->weightedSpan();
    });
    // Clamped before the cast, because a negative limit turned into size_t would ask for a huge
    // list; -1 gives an empty one.
    chosen.resize(static_cast<std::size_t>(std::max<std::int64_t>(*largest, 0)));
    // Back to net order, so that the boxes are written by net number and not by size.
    std::sort(chosen.begin(), chosen.end(),
              [](const NetExtent* a, const NetExtent* b) { return a->net < b->net; });
  }
  return chosen;
}

// ---- Layout ----------------------------------------------------------------

constexpr double kHeaderBand = 56;      // title and subtitle
// drawAxes places its title 19 above the lattice in type of size 10, so its labels and ticks stay
// within these 32 units. Change the two together.
constexpr double kColumnAxisBand = 32;  // axis title and column numbers above the lattice
constexpr double kCaptionBand = 20;     // a panel's caption above its column axis
constexpr double kLegendGap = 14;
// Covers the offsets in drawLegend, whose lowest line, the note, has its baseline at 70.
constexpr double kLegendBand = 76;
// Labels are both measured and drawn at this size; the spacing of ticks and swatches relies on the
// two being equal.
constexpr double kAxisFont = 10;
constexpr double kLargestPicture = 1600;
constexpr double kLargestSlot = 48;

// Where a lattice of slots stands in the picture.
struct Frame {
  double left = 0, top = 0, slot = 1;
  std::int32_t rows = 0, columns = 0;
  double width() const { return slot * columns; }
  double height() const { return slot * rows; }
  // Whole numbers give the left edge of a slot counted from 0, and adding 0.5 gives its centre.
  // y() does the same for rows.
  double x(double column) const { return left + slot * column; }
  double y(double row) const { return top + slot * row; }
};

// Width kept left of the lattice for the row title and numbers. The row count is the longest
// label, so its width is enough for the others.
double rowAxisBand(std::int32_t rows) {
  return std::ceil(22 + textWidth(groupedNumber(rows), kAxisFont));
}

// The numbers from 1 to `count` that label an axis: every `step`-th, the
// step round and wide enough that no two labels meet, and 1 where it has room.
std::vector<std::int64_t> tickPositions(std::int32_t count, double slot, double needed) {
  const std::int64_t step = labelStep(slot, needed);
  std::vector<std::int64_t> positions;
  // The gap from 1 to the first round number is step - 1 slots, one less than between the others.
  // With slot 10, needed 30 and step 5 it is 40, so 1 is labelled; with slot 20, needed 30 and
  // step 2 it is only 20, and the labels start at 2.
  if (count >= 1 && (step == 1 || static_cast<double>(step - 1) * slot >= needed)) {
    positions.push_back(1);
  }
  for (std::int64_t p = step; p <= count; p += step) {
    // With a step of 1 the loop starts at 1, which is already in the list.
    if (p != 1) {
      positions.push_back(p);
    }
  }
  return positions;
}

void drawAxes(std::ostream& svg, const Frame& f) {
  // Column labels stand side by side, so they need the width of the longest number plus a gap of
  // 8. Row labels are stacked and need only the font height plus 3, whatever their digits.
  const double columnLabel = textWidth(groupedNumber(f.columns), kAxisFont) + 8;
  svg << "<g class=\"column-axis\" font-size=\"" << number(kAxisFont)
      << "\" text-anchor=\"middle\" fill=\"#444444\">\n"
      << "<text class=\"axis-title\" x=\"" << number(f.left + f.width() / 2) << "\" y=\""
      << number(f.top - 19) << "\">column</text>\n";
  std::string marks;
  for (const std::int64_t p : tickPositions(f.columns, f.slot, columnLabel)) {
    // Labels count from 1 and slots from 0, so p - 0.5 is the centre of slot p - 1: label 1 stands
    // at 0.5 slots.
    const double x = f.x(static_cast<double>(p) - 0.5);
    svg << "<text x=\"" << number(x) << "\" y=\"" << number(f.top - 6) << "\">"
        << groupedNumber(static_cast<double>(p)) << "</text>\n";
    marks.append("M").append(number(x)).append(" ").append(number(f.top - 3)).append("v3");
  }
  svg << "<path stroke=\"#888888\" d=\"" << marks << "\"/>\n</g>\n";
  svg << "<g class=\"row-axis\" font-size=\"" << number(kAxisFont)
      << "\" text-anchor=\"end\" fill=\"#444444\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate("
      << number(f.left - rowAxisBand(f.rows) + 8) << ' ' << number(f.top + f.height() / 2)
      << ") rotate(-90)\">row</text>\n";
  marks.clear();
  for (const std::int64_t p : tickPositions(f.rows, f.slot, kAxisFont + 3)) {
    const double y = f.y(static_cast<double>(p) - 0.5);
    svg << "<text x=\"" << number(f.left - 5) << "\" y=\"" << number(y + 3.5) << "\">"
        << groupedNumber(static_cast<double>(p)) << "</text>\n";
    marks.append("M").append(number(f.left - 3)).append(" ").append(number(y)).append("h3");
  }
  svg << "<path stroke=\"#888888\" d=\"" << marks << "\"/>\n</g>\n";
}

// A row of colour swatches with a caption above and values below.
struct Legend {
  std::string id;
  std::string caption;
  std::vector<std::string> fills;
  // Labels at swatch edges (index 0 to fills.size()), or at swatch centres.
  std::vector<std::pair<std::size_t, std::string>> labels;
  // Edge labels suit value ranges, where a number separates two swatches; centred labels suit a
  // number that belongs to one swatch.
  bool labelsAtCentres = false;
  double swatch = 28;
  std::string explanation;  // a line under the caption
  std::string note;         // a line under the values

  // Callers size the picture with this before anything is written. The widest label is added to
  // the row of swatches because a label centred on an outer edge sticks out by half its width.
  double width() const {
    double widest = 0;
    for (const auto& label : labels) {
      widest = std::max(widest, textWidth(label.second, kAxisFont));
    }
    return std::max({textWidth(caption, 11), textWidth(explanation, 10),
                     swatch * static_cast<double>(fills.size()) + widest, textWidth(note, 11)});
  }
};

// Here (x, y) is the top left corner of the legend. The vertical offsets are fixed, so leaving out
// the explanation or the note does not move the swatches.
void drawLegend(std::ostream& svg, const Legend& legend, double x, double y) {
  svg << "<g class=\"legend\" id=\"" << legend.id << "\">\n"
      << "<text class=\"legend-caption\" x=\"" << number(x) << "\" y=\"" << number(y + 10)
      << "\" font-size=\"11\">" << xmlText(legend.caption) << "</text>\n";
  if (!legend.explanation.empty()) {
    svg << "<text class=\"legend-caption\" x=\"" << number(x) << "\" y=\"" << number(y + 23)
        << "\" font-size=\"10\" fill=\"#555555\">" << xmlText(legend.explanation) << "</text>\n";
  }
  for (std::size_t k = 0; k < legend.fills.size(); ++k) {
    svg << "<rect class=\"swatch\" x=\"" << number(x + legend.swatch * static_cast<double>(k))
        << "\" y=\"" << number(y + 29) << "\" width=\"" << number(legend.swatch)
        << "\" height=\"12\" fill=\"" << legend.fills[k] << "\" stroke=\"#999999\""
        << " stroke-width=\"0.5\"/>\n";
  }
  for (const auto& [at, text] : legend.labels) {
    const double offset = legend.labelsAtCentres ? 0.5 : 0.0;
    svg << "<text class=\"legend-value\" x=\""
        << number(x + legend.swatch * (static_cast<double>(at) + offset)) << "\" y=\""
        << number(y + 53) << "\" font-size=\"" << number(kAxisFont) << "\" text-anchor=\"middle\">"
        << text << "</text>\n";
  }
  if (!legend.note.empty()) {
    svg << "<text class=\"legend-note\" x=\"" << number(x) << "\" y=\"" << number(y + 70)
        << "\" font-size=\"11\">" << xmlText(legend.note) << "</text>\n";
  }
  svg << "</g>\n";
}

// ---- Cell colours ------------------------------------------------------------

// The colour classes of a placement's cells and the legend that explains them.
class CellPalette {
 public:
  // Only a reference to `placed` is kept, so it must outlive the palette. The cell count is at
  // least 1 because classOf divides by it.
  CellPalette(const PlacedNets& placed, const Netlist& netlist, CellColours colours)
      : placed_(placed), colours_(colours), cellCount_(std::max(netlist.cellCount(), 1)) {
    if (colours_ == CellColours::kOrder) {
      // At most 24 hues, and no more classes than cells, so that no class is without a cell
      // number. The hues run evenly from 0 to 280.
      classes_ = std::clamp(cellCount_, 1, 24);
      for (int k = 0; k < classes_; ++k) {
        fills_.push_back(fromHue(classes_ > 1 ? 280.0 * k / (classes_ - 1) : 0.0));
      }
      return;
    }
    // The map yields the shares in no fixed order, but the minimum, the maximum and the value
    // nth_element puts at a rank do not depend on it, so the scale stays the same.
    std::vector<double> shares;
    for (const auto& entry : placed.shares) {
      shares.push_back(entry.second);
    }
    const auto [lowest, highest] = shares.empty()
                                       ? std::pair{0.0, 0.0}
                                       : std::pair{*std::min_element(shares.begin(), shares.end()),
                                                   *std::max_element(shares.begin(), shares.end())};
    // A few cells of huge share would leave all others in the lightest
    // classes: the classes reach the 98th percentile, and the last one holds
    // every share above it too.
    double reach = highest;
    if (shares.size() >= 50) {
      // For 100 shares the rank is 99 * 98 / 100 = 97 in whole numbers, counted from 0, which
      // leaves two ranks above it. nth_element reorders the list, but the lowest and highest were
      // already copied out.
      const auto at = shares.begin() + static_cast<std::ptrdiff_t>((shares.size() - 1) * 98 / 100);
      std::nth_element(shares.begin(), at, shares.end());
      // When nearly all shares equal the lowest one, the percentile says nothing about the spread,
      // so the scale goes up to the true highest.
      reach = *at > lowest ? *at : highest;
    }
    scale_ = classScale(lowest, reach, 8, false);
    classes_ = scale_.classes;
    // Kept beside the scale, which may end lower, so that the legend can name the true largest
    // share.
    highest_ = highest;
    for (int k = 0; k < classes_; ++k) {
      fills_.push_back(classColour(kShareRamp, k, classes_));
    }
  }

  int classOf(std::int32_t cell) const {
    if (colours_ == CellColours::kOrder) {
      // Numbers outside 1 to cellCount_ are pulled to the nearest end, which keeps the class
      // inside fills_. For 100 cells and 24 classes, cell 1 gives 0 and cell 100 gives 99 * 24 /
      // 100 = 23. The 64-bit product cannot overflow.
      const std::int64_t n = std::clamp<std::int64_t>(cell, 1, cellCount_) - 1;
      return static_cast<int>(n * classes_ / cellCount_);
    }
    return scale_.classOf(placed_.share(cell));
  }
  // k must come from classOf or lie below classes(); it is not checked here. The reference is
  // valid as long as the palette.
  const Rgb& colour(int k) const { return fills_[static_cast<std::size_t>(k)]; }
  int classes() const { return classes_; }

  Legend legend() const {
    Legend legend;
    legend.id = "cell-legend";
    for (const Rgb& c : fills_) {
      legend.fills.push_back(hex(c));
    }
    if (colours_ == CellColours::kOrder) {
      legend.caption =
          "cell colour: cell number (netlist order), 1 to " + groupedNumber(cellCount_);
      legend.labelsAtCentres = true;
      // Labels about every quarter of the swatches: 24 classes are labelled at 0, 6, 12 and 18.
      const int every = std::max(1, classes_ / 4);
      for (int k = 0; k < classes_; k += every) {
        // The first cell number of class k.
        const std::int64_t first =
            (static_cast<std::int64_t>(k) * cellCount_ + classes_ - 1) / classes_ + 1;
        // Inverts classOf by rounding k * cells / classes up. For 100 cells, 24 classes and k = 6
        // that is (600 + 23) / 24 = 25, plus 1 is cell 26; cell 25 still gives 24 * 24 / 100 = 5.
        legend.labels.emplace_back(static_cast<std::size_t>(k),
                                   groupedNumber(static_cast<double>(first)));
      }
      double widest = 0;
      for (const auto& label : legend.labels) {
        widest = std::max(widest, textWidth(label.second, kAxisFont));
      }
      // Neighbouring labels are `every` swatches apart, so each swatch needs only that fraction of
      // a label's width plus the gap of 8.
      legend.swatch = std::max(14.0, (widest + 8) / every);
      return legend;
    }
    legend.caption = "cell colour: share of the weighted wire length";
    legend.explanation = "each net's weight x span (4 per slot), split equally among its cells";
    double widest = 0;
    // Runs to classes_ inclusive, because the labels stand at edges and the last swatch has a
    // right edge as well.
    for (int k = 0; k <= classes_; ++k) {
      // The last class ends at the largest share, which may lie beyond its step.
      const double end = scale_.base + scale_.step * k;
      legend.labels.emplace_back(static_cast<std::size_t>(k),
                                 k == classes_ && highest_ > end
                                     ? groupedNumber(highest_, scale_.decimals)
                                     : scale_.boundary(k));
      widest = std::max(widest, textWidth(legend.labels.back().second, kAxisFont));
    }
    // Here each edge has a label, so one swatch must hold a full label and its gap.
    legend.swatch = std::max(28.0, widest + 8);
    return legend;
  }

 private:
  const PlacedNets& placed_;
  CellColours colours_;
  std::int32_t cellCount_;
  int classes_ = 1;
  ClassScale scale_;
  double highest_ = 0;
  std::vector<Rgb> fills_;
};

// `largest` tells whether a limit was given, not whether it left nets out: a limit above the
// number of nets still uses the second wording.
std::string netNote(std::size_t drawn, std::size_t all, bool largest) {
  if (!largest) {
    return "net boxes, below the cells: all " + groupedNumber(static_cast<double>(all)) +
           " nets on the cells";
  }
  return "net boxes: the " + groupedNumber(static_cast<double>(drawn)) + " of " +
         groupedNumber(static_cast<double>(all)) + " nets of largest weighted span";
}

// Boxes run between the centres of the outermost slots, so their sides follow the net's span. With
// slot 48, columns 2 to 5 start 120 right of the lattice edge and are 144 wide.
void drawNetBoxes(std::ostream& svg, const Frame& f, const std::vector<const NetExtent*>& boxes,
                  const char* stroke, double opacity) {
  svg << "<g class=\"nets\" fill=\"none\" stroke=\"" << stroke << "\" stroke-opacity=\""
      << number(opacity) << "\" stroke-width=\"" << number(std::clamp(f.slot / 16, 0.75, 2.0))
      << "\">\n";
  for (const NetExtent* e : boxes) {
    svg << "<rect class=\"net\" data-net=\"" << e->net << "\" x=\""
        << number(f.x(e->minColumn + 0.5)) << "\" y=\"" << number(f.y(e->minRow + 0.5))
        << "\" width=\"" << number(f.slot * (e->maxColumn - e->minColumn)) << "\" height=\""
        << number(f.slot * (e->maxRow - e->minRow)) << "\"/>\n";
  }
  svg << "</g>\n";
}

struct PlacementTitle {
  std::string title;
  std::string subtitle;
};

PlacementTitle placementTitle(const FinalReport& report, const PlacedNets& placed,
                              const PlacementView& view) {
  std::string title = "orvalen placement";
  if (!view.design.empty()) {
    title.append(" of ").append(fileName(view.design));
  }
  // The count is of placed cells found by placedNets, not of the cells in the netlist.
  title.append(": ")
      .append(groupedNumber(static_cast<double>(placed.where.size())))
      .append(" cells, cost ")
      .append(groupedNumber(static_cast<double>(report.cost)));
  return {title, view.subtitle};
}

// ---- Every cell drawn --------------------------------------------------------

std::string drawDetailed(const FinalReport& report, const Netlist& netlist,
                         const PlacementView& view, const PlacedNets& placed, std::int32_t rows,
                         std::int32_t columns) {
  const CellPalette palette(placed, netlist, view.colours);
  const auto boxes = boxesToDraw(placed, view.largestNets, false);
  Legend legend = palette.legend();
  legend.note = netNote(boxes.size(), placed.nets.size(), view.largestNets.has_value());

  Frame f;
  f.rows = rows;
  f.columns = columns;
  // The longer side fills 1600 units unless slots would grow beyond 48: 100 columns give 16 each,
  // while 20 columns would give 80 and are held at 48.
  f.slot = std::clamp(kLargestPicture / std::max({columns, rows, 1}), 0.05, kLargestSlot);
  f.left = kOuter + rowAxisBand(rows);
  f.top = kOuter + kHeaderBand + kColumnAxisBand;
  const auto [title, subtitle] = placementTitle(report, placed, view);
  const double legendTop = f.top + f.height() + kLegendGap;
  // The legend and the title can be wider than a small lattice, so the widest of the three sets
  // the picture's width.
  const double width = std::max({f.left + f.width() + kOuter, f.left + legend.width() + kOuter,
                                 svgHeaderWidth(title, subtitle)});
  const double height = legendTop + kLegendBand + kOuter;

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << svgHeader(width, height, title, subtitle);
  svg << "<g class=\"rows\" fill=\"#f2f2f2\" stroke=\"#dddddd\" stroke-width=\"0.5\">\n";
  for (std::int32_t r = 0; r < rows; ++r) {
    svg << "<rect x=\"" << number(f.left) << "\" y=\"" << number(f.y(r)) << "\" width=\""
        << number(f.width()) << "\" height=\"" << number(f.slot) << "\"/>\n";
  }
  svg << "</g>\n";
  drawAxes(svg, f);
  // Below the cells, which are a little transparent: no box crosses a label.
  drawNetBoxes(svg, f, boxes, "#1f3b73", 0.55);

  // Labels are collected apart and written after the last cell, so that no cell rectangle covers a
  // label.
  std::ostringstream labels;
  labels.exceptions(std::ios::badbit);
  svg << "<g class=\"cells\" fill-opacity=\"0.85\" stroke=\"#555555\" stroke-width=\"0.5\">\n";
  // A little less than the 0.9 of a slot a cell rectangle takes, which leaves a margin beside the
  // text.
  const double room = f.slot * 0.86;
  // A label below size 6 is dropped, so names and numbers both vanish once the slot is under 6 /
  // 0.34, about 17.6: a side of 90 slots still has labels, one of 91 has none.
  const double largestFont = std::min(f.slot * 0.34, 13.0);
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      const std::int32_t cell = report.rows[r][c];
      const Rgb& colour = palette.colour(palette.classOf(cell));
      const double x = f.x(static_cast<double>(c));
      const double y = f.y(static_cast<double>(r));
      const auto name = view.names.find(cell);
      std::string tip = name == view.names.end() ? "" : xmlText(name->second) + ", ";
      tip.append("cell ").append(std::to_string(cell)).append(": wire share ");
      tip.append(number(placed.share(cell)));
      svg << "<rect class=\"cell\" data-cell=\"" << cell << "\" data-share=\""
          << shortestDigits(placed.share(cell)) << "\" x=\"" << number(x + f.slot * 0.05)
          << "\" y=\"" << number(y + f.slot * 0.05) << "\" width=\"" << number(f.slot * 0.9)
          << "\" height=\"" << number(f.slot * 0.9) << "\" fill=\"" << hex(colour) << "\"><title>"
          << tip << "</title></rect>\n";
      // The node's name where it fits, else the cell number where that fits.
      const std::string numberText = std::to_string(cell);
      for (const std::string* text :
           {name == view.names.end() ? nullptr : &name->second, &numberText}) {
        if (text == nullptr) {
          continue;
        }
        // Text width grows in step with the font size, so the width at size 1 divides the room
        // into the largest size that fits.
        const double font = std::min(largestFont, room / textWidth(*text, 1.0));
        if (font >= 6) {
          labels << "<text class=\"label\" x=\"" << number(x + f.slot / 2) << "\" y=\""
                 << number(y + f.slot / 2 + font * 0.35) << "\" font-size=\"" << number(font)
                 << "\" fill=\"" << (isDark(colour) ? "white" : "black") << "\">" << xmlText(*text)
                 << "</text>\n";
          break;
        }
      }
    }
  }
  svg << "</g>\n<g class=\"labels\" text-anchor=\"middle\">\n" << labels.str() << "</g>\n";
  drawLegend(svg, legend, f.left, legendTop);
  svg << "</svg>\n";
  return svg.str();
}

// ---- Thousands of cells --------------------------------------------------------

// Runs of one class along each row, as a path in slot units per class, so
// that the file follows the runs, not the cells.
void drawClassField(std::ostream& svg, const char* cssClass, const Frame& f,
                    const std::vector<std::string>& fills, const std::vector<std::string>& paths) {
  // Paths hold whole slot numbers and this transform moves and scales them. An error in the scale
  // would grow with the column number, so it is written with shortestDigits. Crisp edges keep
  // neighbouring runs from showing a blended seam between them.
  svg << "<g class=\"" << cssClass << "\" transform=\"translate(" << number(f.left) << ' '
      << number(f.top) << ") scale(" << shortestDigits(f.slot)
      << ")\" shape-rendering=\"crispEdges\">\n";
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!paths[k].empty()) {
      svg << "<path fill=\"" << fills[k] << "\" d=\"" << paths[k] << "\"/>\n";
    }
  }
  svg << "</g>\n";
}

// Appends one closed rectangle: column 3, row 2, length 4 and height 1 give "M3 2h4v1h-4z". The
// length must be positive, because its minus sign is written as text.
void addRun(std::string& path, std::int64_t column, std::int64_t row, std::int64_t length,
            std::int64_t height) {
  path.append("M")
      .append(std::to_string(column))
      .append(" ")
      .append(std::to_string(row))
      .append("h")
      .append(std::to_string(length))
      .append("v")
      .append(std::to_string(height))
      .append("h-")
      .append(std::to_string(length))
      .append("z");
}

std::string drawOverview(const FinalReport& report, const Netlist& netlist,
                         const PlacementView& view, const PlacedNets& placed, std::int32_t rows,
                         std::int32_t columns) {
  const CellPalette palette(placed, netlist, view.colours);
  const auto boxes = boxesToDraw(placed, view.largestNets, true);
  Legend cellLegend = palette.legend();
  // Without a limit no box is drawn here, and the note would wrongly speak of all of them.
  if (view.largestNets) {
    cellLegend.note = netNote(boxes.size(), placed.nets.size(), true);
  }

  // Bins of b x b slots, at most 96 across and down.
  const std::int64_t bin = std::max<std::int64_t>(
      {(std::int64_t{columns} + 95) / 96, (std::int64_t{rows} + 95) / 96, std::int64_t{1}});
  // Rounded up, so the last bin may be partial: 200 columns give bins of (200 + 95) / 96 = 3 slots
  // and (200 + 2) / 3 = 67 of them.
  const std::int64_t binColumns = (columns + bin - 1) / bin;
  const std::int64_t binRows = (rows + bin - 1) / bin;
  // First holds marks at box corners, later the counts. The extra row and column take the closing
  // marks of boxes that reach the last bin.
  std::vector<std::int64_t> cover(static_cast<std::size_t>((binRows + 1) * (binColumns + 1)), 0);
  const auto at = [&](std::int64_t r, std::int64_t c) -> std::int64_t& {
    return cover[static_cast<std::size_t>(r * (binColumns + 1) + c)];
  };
  for (const NetExtent& e : placed.nets) {
    if (e.span() == 0) {
      continue;  // a net on one cell has no wire
    }
    // r1 and c1 are one past the last bin touched. Four marks per net suffice however large its
    // box is: over bin row 0 and bin columns 1 to 2 they are +1 at (0, 1), -1 at (0, 3), -1 at (1,
    // 1) and +1 at (1, 3).
    const std::int64_t r0 = e.minRow / bin, r1 = e.maxRow / bin + 1;
    const std::int64_t c0 = e.minColumn / bin, c1 = e.maxColumn / bin + 1;
    ++at(r0, c0);
    --at(r0, c1);
    --at(r1, c0);
    ++at(r1, c1);
  }
  std::int64_t most = 0;
  for (std::int64_t r = 0; r < binRows; ++r) {
    for (std::int64_t c = 0; c < binColumns; ++c) {
      // Running sums in place turn the marks into the number of boxes over each bin. The cells
      // above and to the left must already be sums, so the order of the loops matters; the
      // diagonal one is in both and is taken off once.
      at(r, c) += (r > 0 ? at(r - 1, c) : 0) + (c > 0 ? at(r, c - 1) : 0) -
                  (r > 0 && c > 0 ? at(r - 1, c - 1) : 0);
      most = std::max(most, at(r, c));
    }
  }
  const ClassScale density = classScale(0, static_cast<double>(most), 8, true);
  Legend heatLegend;
  heatLegend.id = "density-legend";
  heatLegend.caption = bin == 1 ? std::string("wire density: net boxes over each slot")
                                : std::string("wire density: net boxes over each bin of ")
                                      .append(std::to_string(bin))
                                      .append(" x ")
                                      .append(std::to_string(bin))
                                      .append(" slots");
  double widest = 0;
  for (int k = 0; k < density.classes; ++k) {
    heatLegend.fills.push_back(hex(classColour(kDensityRamp, k, density.classes)));
  }
  for (int k = 0; k <= density.classes; ++k) {
    heatLegend.labels.emplace_back(static_cast<std::size_t>(k), density.boundary(k));
    widest = std::max(widest, textWidth(heatLegend.labels.back().second, kAxisFont));
  }
  heatLegend.swatch = std::max(28.0, widest + 8);

  // Side by side, or one above the other for a lattice much wider than high.
  const bool stacked = columns > 2 * static_cast<std::int64_t>(rows);
  const double budgetWidth = stacked ? 1500 : 760, budgetHeight = stacked ? 560 : 900;
  Frame cells;
  cells.rows = rows;
  cells.columns = columns;
  // The tighter of the two budgets decides: 300 columns by 100 rows are stacked and get min(1500 /
  // 300, 560 / 100) = 5. Both counts must be at least 1, which drawPlacement ensures.
  cells.slot = std::clamp(std::min(budgetWidth / columns, budgetHeight / rows), 0.01, kLargestSlot);
  cells.left = kOuter + rowAxisBand(rows);
  cells.top = kOuter + kHeaderBand + kCaptionBand + kColumnAxisBand;
  // Both lattices share slot size and shape, so a place in one is found at the same offset in the
  // other; only the origin moves.
  Frame heat = cells;
  // Takes in both legends, so that neither the second lattice nor the right edge of the picture
  // cuts into one.
  const double blockWidth = std::max({cells.width(), cellLegend.width(), heatLegend.width()});
  const double blockHeight =
      cells.height() + kLegendGap + kLegendBand + kCaptionBand + kColumnAxisBand;
  if (stacked) {
    heat.top += blockHeight;
  } else {
    heat.left += blockWidth + kOuter + rowAxisBand(rows);
  }
  const auto [title, subtitle] = placementTitle(report, placed, view);
  const double width = std::max(heat.left + blockWidth + kOuter, svgHeaderWidth(title, subtitle));
  const double height = heat.top + heat.height() + kLegendGap + kLegendBand + kOuter;

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << svgHeader(width, height, title, subtitle);
  const auto caption = [&](const Frame& f, const std::string& text) {
    svg << "<text class=\"caption\" x=\"" << number(f.left) << "\" y=\""
        << number(f.top - kColumnAxisBand - 6) << "\" font-size=\"13\">" << text << "</text>\n";
  };
  for (const Frame* f : {&cells, &heat}) {
    svg << "<rect class=\"lattice\" x=\"" << number(f->left) << "\" y=\"" << number(f->top)
        << "\" width=\"" << number(f->width()) << "\" height=\"" << number(f->height())
        << "\" fill=\"#ececec\"/>\n";
    drawAxes(svg, *f);
  }

  caption(cells, view.colours == CellColours::kOrder ? "cells by netlist order"
                                                     : "cells by share of the wire length");
  std::vector<std::string> paths(static_cast<std::size_t>(palette.classes()));
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    const auto& row = report.rows[r];
    // Advances by runs: c jumps to the end of the run, which is at least one slot on. Short rows
    // leave the grey lattice showing past their end.
    for (std::size_t c = 0; c < row.size();) {
      const int k = palette.classOf(row[c]);
      std::size_t end = c + 1;
      while (end < row.size() && palette.classOf(row[end]) == k) {
        ++end;
      }
      addRun(paths[static_cast<std::size_t>(k)], static_cast<std::int64_t>(c),
             static_cast<std::int64_t>(r), static_cast<std::int64_t>(end - c), 1);
      c = end;
    }
  }
  drawClassField(svg, "cell-field", cells, cellLegend.fills, paths);
  if (!boxes.empty()) {
    drawNetBoxes(svg, cells, boxes, "#111111", 0.8);
  }
  drawLegend(svg, cellLegend, cells.left, cells.top + cells.height() + kLegendGap);

  caption(heat, "wire density");
  // The same list is used again for the density classes, so the paths of the cells are cleared and
  // the size set to match heatLegend.fills.
  paths.assign(static_cast<std::size_t>(density.classes), std::string());
  for (std::int64_t r = 0; r < binRows; ++r) {
    // The last bins are cut at the lattice edge: with 200 columns and bins of 3, the last starts
    // at 198 and is drawn 2 wide, not 3.
    const std::int64_t binHeight = std::min(bin, rows - r * bin);
    for (std::int64_t c = 0; c < binColumns;) {
      const int k = density.classOf(static_cast<double>(at(r, c)));
      std::int64_t end = c + 1;
      while (end < binColumns && density.classOf(static_cast<double>(at(r, end))) == k) {
        ++end;
      }
      addRun(paths[static_cast<std::size_t>(k)], c * bin, r * bin,
             std::min(end * bin, static_cast<std::int64_t>(columns)) - c * bin, binHeight);
      c = end;
    }
  }
  drawClassField(svg, "density-field", heat, heatLegend.fills, paths);
  drawLegend(svg, heatLegend, heat.left, heat.top + heat.height() + kLegendGap);
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace

std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          const PlacementView& view) {
  const PlacedNets placed = placedNets(report, netlist);
  // An empty report still counts as one row and one column, which keeps the divisions by both in
  // the layout away from zero.
  const auto rows = static_cast<std::int32_t>(std::max<std::size_t>(report.rows.size(), 1));
  std::size_t widest = 1;
  for (const auto& row : report.rows) {
    widest = std::max(widest, row.size());
  }
  const auto columns = static_cast<std::int32_t>(widest);
  std::size_t cells = 0;
  for (const auto& row : report.rows) {
    cells += row.size();
  }
  // Counts the cells in the rows, not rows times columns, so ragged rows add no empty slots.
  // Exactly 2000 cells are still drawn one by one.
  return cells > kOverviewCells ? drawOverview(report, netlist, view, placed, rows, columns)
                                : drawDetailed(report, netlist, view, placed, rows, columns);
}

// Uses the defaults of PlacementView for the rest: coloured by wire share, no file name in the
// title, no subtitle and cell numbers as labels.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          std::optional<std::int64_t> largestNets) {
  PlacementView view;
  view.largestNets = largestNets;
  return drawPlacement(report, netlist, view);
}

// std::to_string would write a double of 1.05 as 1.050000, so T0 and Beta go through
// shortestDigits.
std::string describeRun(std::uint32_t seed, const ScheduleParameters& parameters) {
  return std::string("seed ")
      .append(std::to_string(seed))
      .append(", T0 ")
      .append(shortestDigits(parameters.T0))
      .append(", M ")
      .append(std::to_string(parameters.M))
      .append(", Beta ")
      .append(shortestDigits(parameters.Beta));
}

}  // namespace orvalen::kit
