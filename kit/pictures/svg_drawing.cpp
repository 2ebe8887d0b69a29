/*
 * Draws two kinds of SVG picture as strings: a placement of cells on a lattice, and the course of
 * an annealing run. For a placement, the report and netlist are first reduced to cell positions,
 * net extents and wire shares; the number of slots then selects a drawing of each cell or an
 * overview with a wire density panel. Layout is computed before any output, because the document's
 * header needs the final size. Elements are written from back to front, since SVG paints later
 * ones on top. Helpers for text, colours and scales serve both kinds of picture.
 */
#include "kit/pictures/svg_drawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "anneal/placement_cost.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// ---- Text ------------------------------------------------------------------

// Wide enough for "%.2f" of the largest double.
constexpr std::size_t kNumberText = 400;

// Coordinates and sizes: at most two decimals, no trailing zeros.
std::string number(double value) {
  // A finite double has at most 309 digits before the point, so sign, point and decimals fit with
  // room to spare.
  char text[kNumberText];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string shown = text;
  // Zeros are stripped only behind a decimal point: 12.50 becomes 12.5 and 100.00 becomes 100.
  // Text without a point, such as "inf", stays as it is.
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
      shown.pop_back();
    }
  }
  // A small negative value such as -0.001 is printed as -0.00 and stripped to -0, which is then
  // shown as 0.
  return shown == "-0" ? "0" : shown;
}

// A number with its thousands grouped (4,457,256) and `decimals` decimals.
std::string grouped(double value, int decimals = 0) {
  char text[kNumberText];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string digits = text;
  if (digits.front() == '-' && digits.find_first_of("123456789") == std::string::npos) {
    digits.erase(0, 1);  // no "-0"
  }
  // Grouping starts after a minus sign, so that -100 does not become "-,100".
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  // Without a decimal point find gives npos, and the minimum turns that into the end of the text.
  const std::size_t point = std::min(digits.find('.'), digits.size());
  // Commas go in from right to left, so an insertion does not move the places still to come:
  // 4457256 becomes 4457,256 and then 4,457,256.
  for (std::size_t at = point; at > first + 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

// Temperatures: whole and grouped from 1,000 to ten million, with two
// decimals at most below, and like "1.0e300" beyond, so no label runs to
// hundreds of digits.
std::string temperatureText(double value) {
  const double size = std::fabs(value);
  // The values that are not finite leave first, as they have no exponent for the code below to
  // take apart.
  if (!std::isfinite(value)) {
    return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  }
  if (size >= 1000 && size < 1e7) {
    return grouped(value);
  }
  if (size == 0 || (size >= 0.01 && size < 1000)) {
    return number(value);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", value);
  std::string shown = text;
  const std::size_t e = shown.find('e');
  std::string exponent = shown.substr(e + 1);
  const bool negative = exponent.front() == '-';
  // The exponent loses its sign and leading zeros, and a minus is put back after: 1.0e+300 becomes
  // 1.0e300 and 5.0e-03 becomes 5.0e-3.
  exponent.erase(0, exponent.find_first_not_of("+-0"));
  return shown.substr(0, e + 1)
      .append(negative ? "-" : "")
      .append(exponent.empty() ? "0" : exponent);
}

// The fewest significant digits that read back as the same double, whole
// numbers without an exponent (200, not 2e+02).
std::string shortest(double value) {
  char text[64];
  // Below 1e15 a whole number is held exactly, so printing it without decimals loses nothing.
  if (std::fabs(value) < 1e15 && value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Digits are added until the text reads back as the same value: 0.1 stops at one digit.
  // Seventeen digits are enough for a finite double, so the last attempt needs no further check.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) {
      break;
    }
  }
  return text;
}

// Text as XML character data: markup escaped, and every byte that is no
// character XML allows (a control character, broken UTF-8) shown as '?', so
// that no name or file name can break the picture.
std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A length of 0 stays for a byte that cannot start a character, such as a stray continuation
    // byte, and makes the sequence invalid below.
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    }
    // The length is checked against the end of the text before any following byte is read, so a
    // sequence cut off at the end is not read past it.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Indexed by length, with an unused entry for 0. It rejects characters written with more bytes
    // than they need: E0 80 80 decodes to 0, below the 0x800 of a three-byte form.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[length] && code <= 0x10FFFF &&
            (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF && code >= 0x20;
    if (!valid) {
      out += '?';
      // The scan moves on by one byte and not by the announced length. A three-byte lead followed
      // by "AB" therefore gives "?AB", and the letters are kept.
      ++i;
      continue;
    }
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Quotes are escaped too, so the result also fits inside an attribute in double quotes.
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

// About how wide a sans-serif text is drawn, a little wider than most fonts
// draw it: capitals and wide letters 0.72 of the font size, others 0.58.
double textWidth(std::string_view text, double fontSize) {
  // Widths are summed in units of the font size. "Wire" counts 0.72 + 3 * 0.58 = 2.46, which is
  // 24.6 at size 10. A character outside ASCII counts once, at its lead byte, as a wide one.
  double ems = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) {
      continue;  // inside a character
    }
    ems += (std::isupper(byte) != 0 || c == 'm' || c == 'w' || byte >= 0x80) ? 0.72 : 0.58;
  }
  return ems * fontSize;
}

// ---- Colours ---------------------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Each channel is held to 0 to 255 before it is rounded. This keeps it at two hex digits, and '#',
// six digits and the final zero fill the eight bytes exactly.
std::string hex(const Rgb& colour) {
  const auto channel = [](double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(colour.r), channel(colour.g),
                channel(colour.b));
  return text;
}

// The colour at `t` (0 to 1) of a ramp through evenly spaced anchors.
Rgb alongRamp(std::span<const Rgb> anchors, double t) {
  // With five anchors t = 0.6 gives position 2.4, which is 40 % of the way from the third anchor
  // to the fourth.
  const double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(anchors.size() - 1);
  // The index stops at the last pair, so t = 1 gives f = 1 within it and the anchor after it is
  // not read. The ramp must have two anchors at least, or the subtraction wraps around.
  const auto low = std::min(static_cast<std::size_t>(position), anchors.size() - 2);
  const double f = position - static_cast<double>(low);
  const Rgb& a = anchors[low];
  const Rgb& b = anchors[low + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

// Light yellow to dark red: more wire is darker.
constexpr Rgb kShareRamp[] = {
    {255, 255, 204}, {254, 217, 118}, {253, 141, 60}, {227, 26, 28}, {128, 0, 38}};
// White to deep blue: more net boxes over a bin is darker.
constexpr Rgb kDensityRamp[] = {
    {247, 251, 255}, {198, 219, 239}, {107, 174, 214}, {33, 113, 181}, {8, 48, 107}};

// Works in sixths of the colour circle and takes hues from 0 to 360. Hue 0 gives chroma 0.585 to
// red alone; m = 0.55 - 0.2925 = 0.2575 is added to each channel, so the result is about (215, 66,
// 66).
Rgb fromHue(double hue) {
  // HSL with saturation 0.65 and lightness 0.55.
  constexpr double kSaturation = 0.65, kLightness = 0.55;
  const double chroma = (1 - std::fabs(2 * kLightness - 1)) * kSaturation;
  const double h = hue / 60.0;
  // x climbs from 0 to the chroma over one sixth and falls back over the next, so neighbouring
  // hues meet without a jump.
  const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  Rgb c;
  if (h < 1) {
    c = {chroma, x, 0};
  } else if (h < 2) {
    c = {x, chroma, 0};
  } else if (h < 3) {
    c = {0, chroma, x};
  } else if (h < 4) {
    c = {0, x, chroma};
  } else if (h < 5) {
    c = {x, 0, chroma};
  } else {
    c = {chroma, 0, x};
  }
  const double m = kLightness - chroma / 2;
  return {255 * (c.r + m), 255 * (c.g + m), 255 * (c.b + m)};
}

// A weighted brightness in which green counts most and blue least, as the eye sees them. Below the
// middle of the range the cell labels are written in white.
bool isDark(const Rgb& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b < 128;
}

// ---- Scales ----------------------------------------------------------------

// The round step (1, 2 or 5 times a power of ten) at or above `rough`, and
// no smaller than `least`.
double roundStep(double rough, double least) {
  // Written as a negation so that NaN takes this way out too. Finite input at or below the least
  // step returns that step, and anything not finite returns 1e300, which keeps the logarithm below
  // to positive finite values.
  if (!(rough > least) || !std::isfinite(rough)) {
    return std::isfinite(rough) ? least : 1e300;
  }
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  // The first factor that reaches the value wins: 4.6 has power 1 and gives 5, while 7 passes the
  // three factors and gives 10.
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10 * power;
}

// Counts the places to the first digit of the step: 0.2 needs 1 and 0.05 needs 2. The tolerance
// keeps a logarithm a hair above 2 from asking for 3 decimals at a step of 0.01.
int decimalsOf(double step) {
  return step >= 1 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// Classes of one round width from a round value at or below both 0 and the
// lowest value up to the highest, which falls in the last class. Counts take
// whole steps, and a class [k, k + step) of its own for the highest count, so
// that 0 and 1 never share one.
struct ClassScale {
  // Class k runs from base + step * k to base + step * (k + 1). The base is a multiple of the
  // step, so the edges are round numbers.
  double base = 0;
  double step = 1;
  int classes = 1;
  int decimals = 0;

  // Values below the base and NaN fall in class 0, and values beyond the last edge in the last
  // class, so the result is a valid index into fills and paths.
  int classOf(double value) const {
    const double k = std::floor((value - base) / step);
    if (!(k > 0)) {
      return 0;
    }
    // The comparison is made on doubles before the cast, because a quotient too large for an int
    // could not be converted.
    return k >= classes - 1 ? classes - 1 : static_cast<int>(k);
  }
  // The lower edge of class k; with k equal to the number of classes it is the upper edge of the
  // last one.
  std::string boundary(int k) const { return grouped(base + step * k, decimals); }
};

// Shares from 0 to 37 in about 8 classes: 37 / 8 = 4.6 gives step 5, and a reach of 7.4 rounds up
// to 8 classes. Counts up to 16 take step 2 and floor(8) + 1 = 9 classes, the last one being 16 to
// 18.
ClassScale classScale(double lowest, double highest, double wanted, bool counts) {
  ClassScale scale;
  const double floor = std::min(0.0, lowest);
  scale.step = roundStep((highest - floor) / wanted, counts ? 1.0 : 0.01);
  // A negative lowest value moves the base down to a whole step: -3 with a step of 5 starts the
  // classes at -5.
  scale.base = std::floor(floor / scale.step) * scale.step;
  const double reach = (highest - scale.base) / scale.step;
  const double classes = counts ? std::floor(reach) + 1 : std::ceil(reach);
  // At least one class remains when the values are all 0, and the upper limit bounds the number of
  // legend swatches.
  scale.classes = classes < 1 ? 1 : classes > 64 ? 64 : static_cast<int>(classes);
  scale.decimals = decimalsOf(scale.step);
  return scale;
}

// Spreads the classes over the whole ramp, so the first gets the first anchor and the last the
// last one, however many there are. A single class takes the first anchor, as there is no range to
// divide by.
Rgb classColour(std::span<const Rgb> ramp, int k, int classes) {
  return alongRamp(ramp, classes > 1 ? static_cast<double>(k) / (classes - 1) : 0.0);
}

// ---- What a placement holds -------------------------------------------------

struct Spot {
  // Rows and columns count from 0 here; the axes show them from 1.
  std::int32_t row = 0;
  std::int32_t column = 0;
};

// The box around the slots of a net's cells, grown cell by cell. The minima start at the largest
// value and the maxima at -1, so the first cell sets all four. Net extents are created in
// placedNets together with their first cell, so cells is at least 1 by the time shares are
// divided.
struct NetExtent {
  std::int32_t net = 0;
  std::int32_t weight = 0;
  std::int32_t cells = 0;
  std::int32_t minRow = INT32_MAX, maxRow = -1, minColumn = INT32_MAX, maxColumn = -1;

  // As the cost measures it: 4 lattice units per slot across and down.
  double span() const {
    // Half the box's perimeter, times 4: columns 2 to 5 and rows 1 to 2 give 4 * (3 + 1) = 16.
    return 4.0 *
           (static_cast<double>(maxColumn - minColumn) + static_cast<double>(maxRow - minRow));
  }
  double weightedSpan() const { return weight * span(); }
};

// What both drawings need to know of a placement. Boxes to draw are pointers into nets, and
// CellPalette keeps a reference to the whole, so it must outlive them and nets must not change
// while they are in use.
struct PlacedNets {
  std::unordered_map<std::int32_t, Spot> where;     // by cell number, its first slot
  std::vector<NetExtent> nets;                      // by net number: weighed nets on placed cells
  std::unordered_map<std::int32_t, double> shares;  // by cell number
  double share(std::int32_t cell) const {
    // A cell of the report that the netlist does not list has no entry and counts as a share of 0.
    const auto found = shares.find(cell);
    return found == shares.end() ? 0.0 : found->second;
  }
};

// Runs in three passes that depend on each other: positions of the cells, then extents of the nets
// over those positions, then the share of each cell. An extent is final only after the whole
// second pass, so shares cannot be added up in the same loop.
PlacedNets placedNets(const FinalReport& report, const Netlist& netlist) {
  PlacedNets placed;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      // try_emplace keeps the first entry, so a cell that stands in several slots is placed at the
      // first one in row order.
      placed.where.try_emplace(report.rows[r][c],
                               Spot{static_cast<std::int32_t>(r), static_cast<std::int32_t>(c)});
    }
  }
  const std::int32_t weighed = std::max(netlist.weightedNetCount(), 0);
  // Maps a net number to its index in placed.nets, with -1 for a net not met yet. Net numbers
  // start at 1, hence the extra element.
  std::vector<std::int32_t> dense(static_cast<std::size_t>(weighed) + 1, -1);
  // Each net a cell carries once, as the cost counts it.
  const auto forEachNet = [&](const Cell& cell, auto visit) {
    for (int k = 0; k < Cell::kPinSlots; ++k) {
      const std::int32_t net = cell.pins[static_cast<std::size_t>(k)];
      // The range is checked before the weight is asked for. Comparing findNet with k accepts a
      // net at a single pin slot, so a net on several pins of one cell is visited once and does
      // not count that cell twice.
      if (net >= 1 && net <= weighed && netlist.weightOf(net) != 0 && cell.findNet(net) == k) {
        visit(net);
      }
    }
  };
  for (const Cell& cell : netlist.cells()) {
    const auto at = placed.where.find(cell.number);
    if (at == placed.where.end()) {
      continue;
    }
    forEachNet(cell, [&](std::int32_t net) {
      std::int32_t& id = dense[static_cast<std::size_t>(net)];
      // The first placed cell on a net creates its extent; later cells find the index and widen
      // the box.
      if (id < 0) {
        id = static_cast<std::int32_t>(placed.nets.size());
        placed.nets.push_back(NetExtent{net, netlist.weightOf(net)});
      }
      NetExtent& e = placed.nets[static_cast<std::size_t>(id)];
      ++e.cells;
      e.minRow = std::min(e.minRow, at->second.row);
      e.maxRow = std::max(e.maxRow, at->second.row);
      e.minColumn = std::min(e.minColumn, at->second.column);
      e.maxColumn = std::max(e.maxColumn, at->second.column);
    });
  }
  for (const Cell& cell : netlist.cells()) {
    if (!placed.where.contains(cell.number)) {
      continue;
    }
    // Indexing creates the entry even when the cell has no weighed net, so such a cell enters the
    // colour classes with a share of 0.
    double& share = placed.shares[cell.number];
    forEachNet(cell, [&](std::int32_t net) {
      const NetExtent& e =
          placed.nets[static_cast<std::size_t>(dense[static_cast<std::size_t>(net)])];
      // A net of weight 2 and span 16 on 4 cells adds 2 * 16 / 4 = 8 to each of them. Apart from
      // rounding, the shares of a net add up to its weighted span.
      share += e.weightedSpan() / e.cells;
    });
  }
  // Sorting must wait until the shares are done, because it makes the indices in dense stale.
  std::sort(placed.nets.begin(), placed.nets.end(),
            [](const NetExtent& a, const NetExtent& b) { return a.net < b.net; });
  return placed;
}

// The nets whose boxes are drawn, in net order.
std::vector<const NetExtent*> boxesToDraw(const PlacedNets& placed,
                                          const std::optional<std::int64_t>& largest,
                                          bool overview) {
  std::vector<const NetExtent*> chosen;
  // The overview draws net boxes only when a limit is given; the detailed drawing without a limit
  // takes each net.
  if (!largest && overview) {
    return chosen;
  }
  for (const NetExtent& e : placed.nets) {
    chosen.push_back(&e);
  }
  // A limit at or above the number of nets changes nothing and needs no sorting.
  if (largest && *largest < static_cast<std::int64_t>(chosen.size())) {
    // The nets arrive in number order and the sort is stable, so of nets with equal weighted spans
    // the lower numbers are kept.
    std::stable_sort(chosen.begin(), chosen.end(), [](const NetExtent* a, const NetExtent* b) {
      return a->weightedSpan() > b->weightedSpan();
    });
    // A negative limit is taken as 0 and leaves no boxes.
    chosen.resize(static_cast<std::size_t>(std::max<std::int64_t>(*largest, 0)));
    // Back to net order, so that the order of the output does not depend on the spans.
    std::sort(chosen.begin(), chosen.end(),
              [](const NetExtent* a, const NetExtent* b) { return a->net < b->net; });
  }
  return chosen;
}

// ---- Layout ----------------------------------------------------------------

constexpr double kOuter = 16;
constexpr double kHeaderBand = 56;      // title and subtitle
constexpr double kColumnAxisBand = 32;  // axis title and column numbers above the lattice
constexpr double kCaptionBand = 20;     // a panel's caption above its column axis
constexpr double kLegendGap = 14;
// Must hold what drawLegend places below its y, down to the note's baseline at 70.
constexpr double kLegendBand = 76;
// Used both to measure the labels and to draw them; the space reserved for an axis is right only
// while the two agree.
constexpr double kAxisFont = 10;
// The length aimed at for the longer side of the lattice when each cell is drawn.
constexpr double kLargestPicture = 1600;
// Keeps a lattice of few slots from being blown up to the full picture size.
constexpr double kLargestSlot = 48;

// Where a lattice of slots stands in the picture.
struct Frame {
  double left = 0, top = 0, slot = 1;
  std::int32_t rows = 0, columns = 0;
  double width() const { return slot * columns; }
  double height() const { return slot * rows; }
  // Takes fractions of a column counted from 0: x(2) is the left edge of the third column and
  // x(2.5) its centre. y does the same for rows.
  double x(double column) const { return left + slot * column; }
  double y(double row) const { return top + slot * row; }
};

// Room for the widest row number plus 22 for the turned axis title and the gaps. drawAxes places
// the title from this same width, so the layout must reserve it to the left of a frame.
double rowAxisBand(std::int32_t rows) {
  return std::ceil(22 + textWidth(grouped(rows), kAxisFont));
}

// The smallest round step (1, 2, 5, 10, 20 ...) whose labels, `slot` apart
// for each unit, leave `needed` for each label.
std::int64_t labelStep(double slot, double needed) {
  // Tries 1, 2, 5, 10, 20 and so on in rising order, so the first that fits is the smallest. With
  // a slot of 0.05 and 40 needed, 500 gives 25 and 1,000 gives 50, so the step is 1,000.
  for (std::int64_t power = 1; power <= 1'000'000'000'000; power *= 10) {
    for (const std::int64_t f : {1, 2, 5}) {
      if (static_cast<double>(f * power) * slot >= needed) {
        return f * power;
      }
    }
  }
  return 1;
}

// The numbers from 1 to `count` that label an axis: every `step`-th, the
// step round and wide enough that no two labels meet, and 1 where it has room.
std::vector<std::int64_t> tickPositions(std::int32_t count, double slot, double needed) {
  const std::int64_t step = labelStep(slot, needed);
  std::vector<std::int64_t> positions;
  // The gap from 1 to the first round number is one unit short of a full step. With a slot of 16
  // and 40 needed the step is 5 and 4 * 16 = 64 leaves room for the 1; with 70 needed it would
  // not.
  if (count >= 1 && (step == 1 || static_cast<double>(step - 1) * slot >= needed)) {
    positions.push_back(1);
  }
  for (std::int64_t p = step; p <= count; p += step) {
    // With a step of 1 the loop starts at 1, which was added above.
    if (p != 1) {
      positions.push_back(p);
    }
  }
  return positions;
}

// Writes both axes for a frame whose place and size are settled. It draws outside the lattice,
// above and to the left, so the caller must have reserved the column axis band and the row axis
// band there.
void drawAxes(std::ostream& svg, const Frame& f) {
  // Spacing follows the widest column number plus a gap of 8, so the labels stay apart at the far
  // end of the axis too.
  const double columnLabel = textWidth(grouped(f.columns), kAxisFont) + 8;
  svg << "<g class=\"column-axis\" font-size=\"" << number(kAxisFont)
      << "\" text-anchor=\"middle\" fill=\"#444444\">\n"
      << "<text class=\"axis-title\" x=\"" << number(f.left + f.width() / 2) << "\" y=\""
      << number(f.top - 19) << "\">column</text>\n";
  // The tick marks are gathered into one path and written after the labels, instead of one element
  // for each mark.
  std::string marks;
  for (const std::int64_t p : tickPositions(f.columns, f.slot, columnLabel)) {
    // Position p counts from 1, so p - 0.5 is the centre of its slot: column 1 is labelled at 0.5.
    const double x = f.x(static_cast<double>(p) - 0.5);
    svg << "<text x=\"" << number(x) << "\" y=\"" << number(f.top - 6) << "\">"
        << grouped(static_cast<double>(p)) << "</text>\n";
    marks.append("M").append(number(x)).append(" ").append(number(f.top - 3)).append("v3");
  }
  svg << "<path stroke=\"#888888\" d=\"" << marks << "\"/>\n</g>\n";
  svg << "<g class=\"row-axis\" font-size=\"" << number(kAxisFont)
      << "\" text-anchor=\"end\" fill=\"#444444\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate("
      << number(f.left - rowAxisBand(f.rows) + 8) << ' ' << number(f.top + f.height() / 2)
      << ") rotate(-90)\">row</text>\n";
  marks.clear();
  // Row labels stand one above the other, so they need only the height of the font and a little
  // space, not their width.
  for (const std::int64_t p : tickPositions(f.rows, f.slot, kAxisFont + 3)) {
    const double y = f.y(static_cast<double>(p) - 0.5);
    // Text is placed by its baseline; the 3.5 moves it down so that the digits stand level with
    // the mark.
    svg << "<text x=\"" << number(f.left - 5) << "\" y=\"" << number(y + 3.5) << "\">"
        << grouped(static_cast<double>(p)) << "</text>\n";
    marks.append("M").append(number(f.left - 3)).append(" ").append(number(y)).append("h3");
  }
  svg << "<path stroke=\"#888888\" d=\"" << marks << "\"/>\n</g>\n";
}

// A row of colour swatches with a caption above and values below.
struct Legend {
  // Written into the document without escaping, like the fills and the label texts, so these must
  // hold nothing that XML treats as markup. The caption, the explanation and the note are escaped
  // by drawLegend.
  std::string id;
  std::string caption;
  std::vector<std::string> fills;
  // Labels at swatch edges (index 0 to fills.size()), or at swatch centres.
  std::vector<std::pair<std::size_t, std::string>> labels;
  // With edges, label k stands at the left of swatch k and one more label closes the row; with
  // centres it stands in the middle of swatch k.
  bool labelsAtCentres = false;
  double swatch = 28;
  std::string explanation;  // a line under the caption
  std::string note;         // a line under the values

  // The labels are centred on their points, so the first and last may stick out by half their
  // width on either side; the widest label is added to the swatches for that. The font sizes 11
  // and 10 have to match those in drawLegend.
  double width() const {
    double widest = 0;
    for (const auto& label : labels) {
      widest = std::max(widest, textWidth(label.second, kAxisFont));
    }
    return std::max({textWidth(caption, 11), textWidth(explanation, 10),
                     swatch * static_cast<double>(fills.size()) + widest, textWidth(note, 11)});
  }
};

// Draws the legend with its top left corner at x and y. Below y, the caption's baseline is at 10,
// the explanation's at 23, the swatches run from 29 to 41, the values stand at 53 and the note at
// 70. Empty explanations and notes leave their place blank, so the swatches of two legends stay
// level.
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
  // An edge label may have the index fills.size(), which falls on the right end of the last
  // swatch.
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

// Returns the opening of the document with the svg element still open, so the caller must add the
// closing tag. The title and subtitle are escaped here and have to be passed as plain text.
std::string header(double width, double height, const std::string& title,
                   const std::string& subtitle) {
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\""
      << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
      << "\" font-family=\"sans-serif\">\n"
      << "<title>" << xmlText(title) << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text id=\"title\" x=\"" << number(kOuter) << "\" y=\"24\" font-size=\"16\">"
      << xmlText(title) << "</text>\n";
  // The layout keeps its place even when there is no subtitle, since the header band has a fixed
  // height.
  if (!subtitle.empty()) {
    svg << "<text id=\"subtitle\" x=\"" << number(kOuter)
        << "\" y=\"44\" font-size=\"12\" fill=\"#444444\">" << xmlText(subtitle) << "</text>\n";
  }
  return svg.str();
}

// Measures with the sizes 16 and 12 that header writes, and adds the margin on both sides. The
// drawings take the larger of this and their own width, so a long title widens the picture.
double headerWidth(const std::string& title, const std::string& subtitle) {
  return 2 * kOuter + std::max(textWidth(title, 16), textWidth(subtitle, 12));
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// ---- Cell colours ------------------------------------------------------------

// The colour classes of a placement's cells and the legend that explains them.
class CellPalette {
 public:
  // Fixes the classes and their colours once, so that the cells and the legend agree. By cell
  // number the classes are equal parts of the netlist; by share they are round steps of wire
  // length. It keeps a reference to the placed nets, because classOf looks up shares later.
  CellPalette(const PlacedNets& placed, const Netlist& netlist, CellColours colours)
      : placed_(placed), colours_(colours), cellCount_(std::max(netlist.cellCount(), 1)) {
    if (colours_ == CellColours::kOrder) {
      // At most 24 classes, and no more than there are cells, so that no class is left without a
      // cell number.
      classes_ = std::clamp(cellCount_, 1, 24);
      for (int k = 0; k < classes_; ++k) {
        // The hues run from 0 to 280 and not round to 360, where the last class would look like
        // the first.
        fills_.push_back(fromHue(classes_ > 1 ? 280.0 * k / (classes_ - 1) : 0.0));
      }
      return;
    }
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
    // With fewer than 50 shares a percentile says little, and the classes reach the highest share.
    if (shares.size() >= 50) {
      // For 1,000 shares this is the index 999 * 98 / 100 = 979. nth_element reorders the vector,
      // which does no harm because the lowest and highest values were copied out before.
      const auto at = shares.begin() + static_cast<std::ptrdiff_t>((shares.size() - 1) * 98 / 100);
      std::nth_element(shares.begin(), at, shares.end());
      // When the percentile equals the lowest share, nearly all cells are alike and classes up to
      // it would not tell the others apart, so the highest share is used.
      reach = *at > lowest ? *at : highest;
    }
    scale_ = classScale(lowest, reach, 8, false);
    classes_ = scale_.classes;
    // The true maximum is kept beside the scale, as the legend shows it at the end of the last
    // class.
    highest_ = highest;
    for (int k = 0; k < classes_; ++k) {
      fills_.push_back(classColour(kShareRamp, k, classes_));
    }
  }

  // Gives the index for colour() and for the overview's paths, from 0 to classes() - 1.
  int classOf(std::int32_t cell) const {
    if (colours_ == CellColours::kOrder) {
      // A cell number outside 1 to the cell count is held to the first or last class, so the index
      // stays in range.
      const std::int64_t n = std::clamp<std::int64_t>(cell, 1, cellCount_) - 1;
      // For 100 cells and 24 classes cell 1 gives 0 and cell 100 gives 99 * 24 / 100 = 23. The
      // product is taken in 64 bits, as it could pass the range of 32.
      return static_cast<int>(n * classes_ / cellCount_);
    }
    return scale_.classOf(placed_.share(cell));
  }
  const Rgb& colour(int k) const { return fills_[static_cast<std::size_t>(k)]; }
  int classes() const { return classes_; }

  // Builds the legend from the same classes the cells use. The note stays empty for the caller to
  // fill, which must happen before width() is used for the layout.
  Legend legend() const {
    Legend legend;
    legend.id = "cell-legend";
    for (const Rgb& c : fills_) {
      legend.fills.push_back(hex(c));
    }
    if (colours_ == CellColours::kOrder) {
      legend.caption = "cell colour: cell number (netlist order), 1 to " + grouped(cellCount_);
      legend.labelsAtCentres = true;
      // With 24 classes each sixth swatch is labelled, which gives four labels.
      const int every = std::max(1, classes_ / 4);
      // The first number of a class inverts classOf by rounding up. For 100 cells and 24 classes,
      // k = 6 gives (600 + 23) / 24 + 1 = 26, and cell 26 is indeed the first one that classOf
      // puts in class 6.
      for (int k = 0; k < classes_; k += every) {
        // The first cell number of class k.
        const std::int64_t first =
            (static_cast<std::int64_t>(k) * cellCount_ + classes_ - 1) / classes_ + 1;
        legend.labels.emplace_back(static_cast<std::size_t>(k),
                                   grouped(static_cast<double>(first)));
      }
      double widest = 0;
      for (const auto& label : legend.labels) {
        widest = std::max(widest, textWidth(label.second, kAxisFont));
      }
      // A label has the room of as many swatches as lie between two labels, so the swatch needs
      // only its part of the label's width and a gap of 8.
      legend.swatch = std::max(14.0, (widest + 8) / every);
      return legend;
    }
    legend.caption = "cell colour: share of the weighted wire length";
    legend.explanation = "each net's weight x span (4 per slot), split equally among its cells";
    double widest = 0;
    // There is one more edge than there are classes, so the loop includes classes_.
    for (int k = 0; k <= classes_; ++k) {
      // The last class ends at the largest share, which may lie beyond its step.
      const double end = scale_.base + scale_.step * k;
      // When the classes end at 40 and the largest share is 112, the last edge is labelled 112,
      // because the last class holds the shares in between too.
      legend.labels.emplace_back(static_cast<std::size_t>(k),
                                 k == classes_ && highest_ > end
                                     ? grouped(highest_, scale_.decimals)
                                     : scale_.boundary(k));
      widest = std::max(widest, textWidth(legend.labels.back().second, kAxisFont));
    }
    // Each edge has a label here, so a single swatch must be as wide as the widest one and a gap.
    legend.swatch = std::max(28.0, widest + 8);
    return legend;
  }

 private:
  const PlacedNets& placed_;
  CellColours colours_;
  // Held to at least 1, since classOf divides by it.
  std::int32_t cellCount_;
  int classes_ = 1;
  ClassScale scale_;
  double highest_ = 0;
  std::vector<Rgb> fills_;
};

// The text counts the boxes drawn against the weighed nets on the placed cells, so the reader can
// tell a selection from the whole.
std::string netNote(std::size_t drawn, std::size_t all, bool largest) {
  if (!largest) {
    return "net boxes, below the cells: all " + grouped(static_cast<double>(all)) +
           " nets on the cells";
  }
  return "net boxes: the " + grouped(static_cast<double>(drawn)) + " of " +
         grouped(static_cast<double>(all)) + " nets of largest weighted span";
}

// The boxes run from slot centre to slot centre: a net on columns 2 to 5 is 3 slots wide, the same
// distance that its span counts. The stroke follows the slot size between 0.75 and 2, so lines
// stay visible on a small lattice and thin on a large one.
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

// Only the last name of the design's path is shown. The number of cells is that of different cells
// in the report, since each has one entry in where. The texts are still unescaped; header takes
// care of that.
PlacementTitle placementTitle(const FinalReport& report, const PlacedNets& placed,
                              const PlacementView& view) {
  std::string title = "orvalen placement";
  if (!view.design.empty()) {
    title.append(" of ").append(fileName(view.design));
  }
  title.append(": ")
      .append(grouped(static_cast<double>(placed.where.size())))
      .append(" cells, cost ")
      .append(grouped(static_cast<double>(report.cost)));
  return {title, view.subtitle};
}

// ---- Every cell drawn --------------------------------------------------------

std::string drawDetailed(const FinalReport& report, const Netlist& netlist,
                         const PlacementView& view, const PlacedNets& placed, std::int32_t rows,
                         std::int32_t columns) {
  const CellPalette palette(placed, netlist, view.colours);
  const auto boxes = boxesToDraw(placed, view.largestNets, false);
  // The note has to be set before the layout below, because the legend's width, and with it the
  // picture's, depends on it.
  Legend legend = palette.legend();
  legend.note = netNote(boxes.size(), placed.nets.size(), view.largestNets.has_value());

  Frame f;
  f.rows = rows;
  f.columns = columns;
  // 100 columns get slots of 1600 / 100 = 16, while 20 columns would get 80 and are held to 48.
  // The 1 in the maximum keeps the division defined.
  f.slot = std::clamp(kLargestPicture / std::max({columns, rows, 1}), 0.05, kLargestSlot);
  f.left = kOuter + rowAxisBand(rows);
  f.top = kOuter + kHeaderBand + kColumnAxisBand;
  const auto [title, subtitle] = placementTitle(report, placed, view);
  const double legendTop = f.top + f.height() + kLegendGap;
  // The picture must hold the widest of the lattice, the legend and the title; the first two start
  // at the lattice's left edge and the last at the margin.
  const double width = std::max({f.left + f.width() + kOuter, f.left + legend.width() + kOuter,
                                 headerWidth(title, subtitle)});
  const double height = legendTop + kLegendBand + kOuter;

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << header(width, height, title, subtitle);
  svg << "<g class=\"rows\" fill=\"#f2f2f2\" stroke=\"#dddddd\" stroke-width=\"0.5\">\n";
  // Each row gets a ground across the full number of columns, so the empty slots of a shorter row
  // still show.
  for (std::int32_t r = 0; r < rows; ++r) {
    svg << "<rect x=\"" << number(f.left) << "\" y=\"" << number(f.y(r)) << "\" width=\""
        << number(f.width()) << "\" height=\"" << number(f.slot) << "\"/>\n";
  }
  svg << "</g>\n";
  drawAxes(svg, f);
  // Below the cells, which are a little transparent: no box crosses a label.
  drawNetBoxes(svg, f, boxes, "#1f3b73", 0.55);

  // The labels are gathered in a stream of their own while the cells are written, and follow in a
  // group after them. A second pass over the rows is not needed, and no cell covers a label.
  std::ostringstream labels;
  labels.exceptions(std::ios::badbit);
  svg << "<g class=\"cells\" fill-opacity=\"0.85\" stroke=\"#555555\" stroke-width=\"0.5\">\n";
  // A little less than the 0.9 of a slot that a cell's rectangle takes, so a label keeps clear of
  // its border.
  const double room = f.slot * 0.86;
  const double largestFont = std::min(f.slot * 0.34, 13.0);
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      const std::int32_t cell = report.rows[r][c];
      const Rgb& colour = palette.colour(palette.classOf(cell));
      const double x = f.x(static_cast<double>(c));
      const double y = f.y(static_cast<double>(r));
      const auto name = view.names.find(cell);
      // The tooltip text goes into the document as it is, so the name is escaped here. It shows
      // the share with two decimals, while data-share below holds the digits that read back as the
      // exact value.
      std::string tip = name == view.names.end() ? "" : xmlText(name->second) + ", ";
      tip.append("cell ").append(std::to_string(cell)).append(": wire share ");
      tip.append(number(placed.share(cell)));
      svg << "<rect class=\"cell\" data-cell=\"" << cell << "\" data-share=\""
          << shortest(placed.share(cell)) << "\" x=\"" << number(x + f.slot * 0.05) << "\" y=\""
          << number(y + f.slot * 0.05) << "\" width=\"" << number(f.slot * 0.9) << "\" height=\""
          << number(f.slot * 0.9) << "\" fill=\"" << hex(colour) << "\"><title>" << tip
          << "</title></rect>\n";
      // The node's name where it fits, else the cell number where that fits.
      const std::string numberText = std::to_string(cell);
      // The candidates are tried in order, and the first that can be drawn at a readable size ends
      // the loop. A cell without a name has a null in the first place.
      for (const std::string* text :
           {name == view.names.end() ? nullptr : &name->second, &numberText}) {
        if (text == nullptr) {
          continue;
        }
        // The width at size 1 is the width in ems, so the room divided by it is the size at which
        // the text fills the cell. With a slot of 48, "12345" takes 2.9 ems and could have size
        // 14.2, which the limit lowers to 13.
        const double font = std::min(largestFont, room / textWidth(*text, 1.0));
        // Text under size 6 is left out. As the largest size is 0.34 of the slot, slots under
        // about 17.7 get no labels.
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
  // The paths are written in whole slots, and the group's transform puts them in place. The scale
  // is written with its full digits, because two decimals would turn a slot of 0.014 into 0.01 and
  // shrink the field against its axes.
  svg << "<g class=\"" << cssClass << "\" transform=\"translate(" << number(f.left) << ' '
      << number(f.top) << ") scale(" << shortest(f.slot) << ")\" shape-rendering=\"crispEdges\">\n";
  for (std::size_t k = 0; k < paths.size(); ++k) {
    // A class without any run gets no element. The fills must have an entry for each path.
    if (!paths[k].empty()) {
      svg << "<path fill=\"" << fills[k] << "\" d=\"" << paths[k] << "\"/>\n";
    }
  }
  svg << "</g>\n";
}

// Appends one closed rectangle in slot units: column 3, row 0, length 4 and height 1 give "M3
// 0h4v1h-4z". The minus sign is written before the length, so the length has to be positive.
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
  // Without a limit the overview draws no boxes, so there is nothing for a note to explain.
  if (view.largestNets) {
    cellLegend.note = netNote(boxes.size(), placed.nets.size(), true);
  }

  // Bins of b x b slots, at most 96 across and down.
  const std::int64_t bin = std::max<std::int64_t>(
      {(std::int64_t{columns} + 95) / 96, (std::int64_t{rows} + 95) / 96, std::int64_t{1}});
  // For 1,000 columns and 300 rows the bin is (1000 + 95) / 96 = 11 slots, set by the longer side.
  // Rounding up gives 91 bins across and 28 down, the last of each reaching beyond the lattice.
  const std::int64_t binColumns = (columns + bin - 1) / bin;
  const std::int64_t binRows = (rows + bin - 1) / bin;
  // Holds corner marks first and, after the summing below, the number of boxes over each bin. The
  // extra row and column take the marks of boxes that end at the last bin.
  std::vector<std::int64_t> cover(static_cast<std::size_t>((binRows + 1) * (binColumns + 1)), 0);
  const auto at = [&](std::int64_t r, std::int64_t c) -> std::int64_t& {
    return cover[static_cast<std::size_t>(r * (binColumns + 1) + c)];
  };
  for (const NetExtent& e : placed.nets) {
    if (e.span() == 0) {
      continue;  // a net on one cell has no wire
    }
    // The far ends are one past the last bin touched. A box on bins 2 to 4 thus has its marks at 2
    // and 5.
    const std::int64_t r0 = e.minRow / bin, r1 = e.maxRow / bin + 1;
    const std::int64_t c0 = e.minColumn / bin, c1 = e.maxColumn / bin + 1;
    // Four marks stand for a whole box, so the work for a net does not grow with its size. Summing
    // from the top left turns on the count at the first corner, ends it to the right and below,
    // and puts back at the last corner what was then taken off twice.
    ++at(r0, c0);
    --at(r0, c1);
    --at(r1, c0);
    ++at(r1, c1);
  }
  std::int64_t most = 0;
  for (std::int64_t r = 0; r < binRows; ++r) {
    for (std::int64_t c = 0; c < binColumns; ++c) {
      // The bins above and to the left are already sums, so the loops must run in rising order.
      // The bin diagonally before is contained in both and is taken off once.
      at(r, c) += (r > 0 ? at(r - 1, c) : 0) + (c > 0 ? at(r, c - 1) : 0) -
                  (r > 0 && c > 0 ? at(r - 1, c - 1) : 0);
      most = std::max(most, at(r, c));
    }
  }
  // As these are counts, the classes have whole steps: a largest count of 3 gives the four classes
  // 0, 1, 2 and 3.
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
  // One label more than there are swatches, as the classes are labelled at their edges.
  for (int k = 0; k <= density.classes; ++k) {
    heatLegend.labels.emplace_back(static_cast<std::size_t>(k), density.boundary(k));
    widest = std::max(widest, textWidth(heatLegend.labels.back().second, kAxisFont));
  }
  heatLegend.swatch = std::max(28.0, widest + 8);

  // Side by side, or one above the other for a lattice much wider than high.
  const bool stacked = columns > 2 * static_cast<std::int64_t>(rows);
  // The space for one panel's lattice. Beside each other the panels share the width; one above the
  // other they share the height.
  const double budgetWidth = stacked ? 1500 : 760, budgetHeight = stacked ? 560 : 900;
  Frame cells;
  cells.rows = rows;
  cells.columns = columns;
  // The tighter of the two directions decides. A lattice of 400 columns and 100 rows is stacked
  // and gets min(1500 / 400, 560 / 100) = 3.75.
  cells.slot = std::clamp(std::min(budgetWidth / columns, budgetHeight / rows), 0.01, kLargestSlot);
  cells.left = kOuter + rowAxisBand(rows);
  cells.top = kOuter + kHeaderBand + kCaptionBand + kColumnAxisBand;
  // The second panel starts as a copy, so both have the same slots and axes and can be compared
  // place by place; only its position changes below.
  Frame heat = cells;
  // Both legends count in the width of a block, so a long caption under the first panel does not
  // run into the second.
  const double blockWidth = std::max({cells.width(), cellLegend.width(), heatLegend.width()});
  // The distance from one lattice's top to the next: the lattice and its legend, then the caption
  // and column axis that stand above the second one.
  const double blockHeight =
      cells.height() + kLegendGap + kLegendBand + kCaptionBand + kColumnAxisBand;
  if (stacked) {
    heat.top += blockHeight;
  } else {
    // The second panel has its own row numbers on its left, which need their own band.
    heat.left += blockWidth + kOuter + rowAxisBand(rows);
  }
  const auto [title, subtitle] = placementTitle(report, placed, view);
  const double width = std::max(heat.left + blockWidth + kOuter, headerWidth(title, subtitle));
  const double height = heat.top + heat.height() + kLegendGap + kLegendBand + kOuter;

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << header(width, height, title, subtitle);
  // The text is written without escaping; the calls below pass fixed words.
  const auto caption = [&](const Frame& f, const std::string& text) {
    svg << "<text class=\"caption\" x=\"" << number(f.left) << "\" y=\""
        << number(f.top - kColumnAxisBand - 6) << "\" font-size=\"13\">" << text << "</text>\n";
  };
  // The grey ground under each lattice stays visible where a row is shorter than the widest, since
  // no run covers those slots.
  for (const Frame* f : {&cells, &heat}) {
    svg << "<rect class=\"lattice\" x=\"" << number(f->left) << "\" y=\"" << number(f->top)
        << "\" width=\"" << number(f->width()) << "\" height=\"" << number(f->height())
        << "\" fill=\"#ececec\"/>\n";
    drawAxes(svg, *f);
  }

  caption(cells, view.colours == CellColours::kOrder ? "cells by netlist order"
                                                     : "cells by share of the wire length");
  // One path for each colour class, in the order of the legend's fills.
  std::vector<std::string> paths(static_cast<std::size_t>(palette.classes()));
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    const auto& row = report.rows[r];
    for (std::size_t c = 0; c < row.size();) {
      const int k = palette.classOf(row[c]);
      std::size_t end = c + 1;
      // The run grows while the class stays the same: classes 2, 2, 2, 5 give one run of three
      // slots and one of a single slot. It starts at length 1, so the outer loop moves on each
      // time.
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
  // The same strings serve the second field. They are emptied and resized here, because the
  // density has a number of classes of its own.
  paths.assign(static_cast<std::size_t>(density.classes), std::string());
  for (std::int64_t r = 0; r < binRows; ++r) {
    // The last row of bins is cut at the edge of the lattice: with 300 rows and bins of 11 it
    // starts at 297 and is 3 high.
    const std::int64_t binHeight = std::min(bin, rows - r * bin);
    for (std::int64_t c = 0; c < binColumns;) {
      const int k = density.classOf(static_cast<double>(at(r, c)));
      std::int64_t end = c + 1;
      while (end < binColumns && density.classOf(static_cast<double>(at(r, end))) == k) {
        ++end;
      }
      // The width is cut in the same way. Runs are counted in bins and written in slots, hence the
      // factor on both ends.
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

// Reduces the report once and passes the result to one of the two drawings. The choice goes by the
// number of filled slots, so the size of the output stays bounded by runs and bins instead of
// cells when there are very many.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          const PlacementView& view) {
  const PlacedNets placed = placedNets(report, netlist);
  // An empty report is drawn as a lattice of one row and one column, as the layouts divide by both
  // numbers.
  const auto rows = static_cast<std::int32_t>(std::max<std::size_t>(report.rows.size(), 1));
  std::size_t widest = 1;
  // Rows may differ in length; the lattice takes the widest.
  for (const auto& row : report.rows) {
    widest = std::max(widest, row.size());
  }
  const auto columns = static_cast<std::int32_t>(widest);
  std::size_t cells = 0;
  for (const auto& row : report.rows) {
    cells += row.size();
  }
  return cells > kOverviewCells ? drawOverview(report, netlist, view, placed, rows, columns)
                                : drawDetailed(report, netlist, view, placed, rows, columns);
}

// A shorter form that sets only the limit on net boxes and leaves the rest of the view at its
// defaults.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          std::optional<std::int64_t> largestNets) {
  PlacementView view;
  view.largestNets = largestNets;
  return drawPlacement(report, netlist, view);
}

// T0 and Beta are written with the digits that read back as the same values, so a run can be
// repeated from this text.
std::string describeRun(std::uint32_t seed, const ScheduleParameters& parameters) {
  return std::string("seed ")
      .append(std::to_string(seed))
      .append(", T0 ")
      .append(shortest(parameters.T0))
      .append(", M ")
      .append(std::to_string(parameters.M))
      .append(", Beta ")
      .append(shortest(parameters.Beta));
}

// The cost of the netlist placed in file order, before any annealing.
std::int64_t startingCost(const Netlist& netlist) {
  return placementCost(netlist, placeInFileOrder(netlist));
}

// Draws two panels over one stage axis: costs and temperatures above, the share of accepted moves
// below. First the scales are fitted to the values, then axes, grid, curves and summary are
// written in that order. The functions x, yCost, yRate and yTemperature turn values into
// coordinates, and labels, grid and curves go through them, so a change of scale keeps these
// together.
std::string drawCurve(const std::vector<StageRecord>& stages, const CurveView& view) {
  constexpr double kWidth = 880, kLeft = 104, kRight = 96;
  constexpr double kKeyY = 66, kSummaryY = 84;
  constexpr double kCostTop = 100, kCostHeight = 280;
  constexpr double kRateTop = 410, kRateHeight = 110;
  constexpr double kStageY = kRateTop + kRateHeight + 16;
  constexpr double kHeight = kStageY + 56;
  constexpr double kPlotWidth = kWidth - kLeft - kRight;
  constexpr std::size_t kMarkedStages = 100;  // beyond, points would only blur the lines
  constexpr const char* kCostColour = "#3182bd";
  constexpr const char* kBestColour = "#31a354";
  constexpr const char* kTemperatureColour = "#756bb1";

  std::string title = "orvalen annealing";
  if (!view.design.empty()) {
    title.append(" of ").append(fileName(view.design));
  }
  title.append(": cost, best cost and accepted moves by stage");
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << header(kWidth, kHeight, title, view.subtitle);
  // The code after this reads the first and last stage, so an empty run has to end here. The svg
  // element is closed on this path as well.
  if (stages.empty()) {
    svg << "<text x=\"" << number(kLeft) << "\" y=\"" << number(kCostTop + kCostHeight / 2)
        << "\" font-size=\"13\">no stage ran</text>\n</svg>\n";
    return svg.str();
  }
  const auto count = static_cast<double>(stages.size());
  const bool start = view.startCost.has_value();
  // Stage 0 is the placement before the first stage.
  const double first = start ? 0 : 1;
  // The plot is 880 - 104 - 96 = 680 wide. Ten stages with a start cost are 68 apart, with stage 0
  // at 104 and stage 10 at 784. A single stage without a start has no distance to divide by and
  // stands in the middle.
  const auto x = [&](double stage) {
    return count > first ? kLeft + kPlotWidth * (stage - first) / (count - first)
                         : kLeft + kPlotWidth / 2;
  };
  // Decides on the small circles; the curves themselves are drawn for any number of stages.
  const bool marked = stages.size() <= kMarkedStages;

  // The cost axis: round ticks around the costs, at least 10 % of their size
  // (and 10) high, so that a small gain looks small and a flat run has a range.
  double low =
      start ? static_cast<double>(*view.startCost) : static_cast<double>(stages.front().endCost);
  double high = low;
  // Best costs are included as well as end costs, since either may be the lowest or the highest
  // point drawn.
  for (const StageRecord& s : stages) {
    low = std::min({low, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
    high = std::max({high, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
  }
  // Costs of 1,000 and 1,010 get a range of 101 around their middle, from 954.5 to 1,055.5.
  const double leastRange = std::max(0.1 * std::max(std::fabs(low), std::fabs(high)), 10.0);
  if (high - low < leastRange) {
    // Each half is taken before adding, so two very large costs cannot overflow in the sum.
    const double middle = low / 2 + high / 2;
    const bool nonNegative = low >= 0;
    low = middle - leastRange / 2;
    high = middle + leastRange / 2;
    // Widening must not show costs below zero where there were none. Costs of 2 and 3 would get
    // -2.5 to 7.5, which is moved up to 0 to 10.
    if (nonNegative && low < 0) {
      high -= low;
      low = 0;
    }
  }
  // Continuing with 954.5 to 1,055.5, a fifth is 20.2 and gives the step 50, so the axis runs from
  // 950 to 1,100. The range is at least 10 by now, so top lies above bottom and yCost does not
  // divide by zero.
  const double costStep = roundStep((high - low) / 5, 1);
  const double bottom = std::floor(low / costStep) * costStep;
  const double top = std::ceil(high / costStep) * costStep;
  // SVG counts y downwards, so the highest cost is at the top edge of the panel and the lowest at
  // the bottom.
  const auto yCost = [&](double cost) {
    return kCostTop + kCostHeight * (top - cost) / (top - bottom);
  };
  const auto yRate = [&](double rate) { return kRateTop + kRateHeight * (1 - rate); };

  // Temperatures above zero on a log axis; otherwise under the stage numbers only.
  double coolest = stages.front().temperature, hottest = coolest;
  bool finite = true;
  for (const StageRecord& s : stages) {
    coolest = std::min(coolest, s.temperature);
    hottest = std::max(hottest, s.temperature);
    finite = finite && std::isfinite(s.temperature);
  }
  // The scale needs finite temperatures above zero whose logarithms differ, because yTemperature
  // divides by that difference. With one constant temperature there is no curve and no axis on the
  // right.
  const bool logAxis = finite && coolest > 0 && std::log(hottest) > std::log(coolest);
  // To be called only when logAxis holds. Clamping keeps a tick that rounding put just outside the
  // range within the panel.
  const auto yTemperature = [&](double t) {
    return kCostTop + kCostHeight *
                          (std::log(hottest) - std::log(std::clamp(t, coolest, hottest))) /
                          (std::log(hottest) - std::log(coolest));
  };

  // Panels and the cost axis.
  svg << "<g class=\"panels\" fill=\"none\" stroke=\"#333333\">\n"
      << "<rect id=\"cost-panel\" x=\"" << number(kLeft) << "\" y=\"" << number(kCostTop)
      << "\" width=\"" << number(kPlotWidth) << "\" height=\"" << number(kCostHeight) << "\"/>\n"
      << "<rect id=\"acceptance-panel\" x=\"" << number(kLeft) << "\" y=\"" << number(kRateTop)
      << "\" width=\"" << number(kPlotWidth) << "\" height=\"" << number(kRateHeight)
      << "\"/>\n</g>\n";
  svg << "<g id=\"cost-axis\" font-size=\"11\" text-anchor=\"end\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(18 "
      << number(kCostTop + kCostHeight / 2)
      << ") rotate(-90)\">cost (weighted wire length)</text>\n";
  // Collects the grid lines of the cost, rate and stage axes. They are written after the stage
  // axis and before the curves, so the curves lie on top.
  std::string grid;
  // Rounding takes out the error of the division, so the top tick is not lost; the limit bounds
  // the loop.
  const double costTicks = std::min(std::round((top - bottom) / costStep), 20.0);
  for (int k = 0; k <= static_cast<int>(costTicks); ++k) {
    const double cost = bottom + costStep * k;
    svg << "<text class=\"cost-tick\" x=\"" << number(kLeft - 6) << "\" y=\""
        << number(yCost(cost) + 4) << "\">" << grouped(cost) << "</text>\n";
    grid.append("M").append(number(kLeft)).append(" ").append(number(yCost(cost)));
    grid.append("h").append(number(kPlotWidth));
  }
  svg << "</g>\n<g id=\"rate-axis\" font-size=\"11\" text-anchor=\"end\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(18 "
      << number(kRateTop + kRateHeight / 2) << ") rotate(-90)\">moves accepted</text>\n";
  // Five ticks from 0 to 100 % at fixed places, since a share needs no fitted scale.
  for (int k = 0; k <= 4; ++k) {
    svg << "<text class=\"rate-tick\" x=\"" << number(kLeft - 6) << "\" y=\""
        << number(yRate(k / 4.0) + 4) << "\">" << 25 * k << " %</text>\n";
    grid.append("M").append(number(kLeft)).append(" ").append(number(yRate(k / 4.0)));
    grid.append("h").append(number(kPlotWidth));
  }
  svg << "</g>\n";

  if (logAxis) {
    svg << "<g id=\"temperature-axis\" font-size=\"11\" fill=\"" << kTemperatureColour << "\">\n"
        << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate("
        << number(kWidth - 14) << ' ' << number(kCostTop + kCostHeight / 2)
        << ") rotate(90)\">temperature (log scale)</text>\n";
    // Powers of ten inside the range, at most about six; else the two ends.
    const double lowDecade = std::ceil(std::log10(coolest) - 1e-9);
    // The tolerance counts an end that is a power of ten as inside the range, even if its
    // logarithm comes out slightly off.
    const double highDecade = std::floor(std::log10(hottest) + 1e-9);
    std::vector<double> ticks;
    // Temperatures from 0.3 to 2,000 hold the powers 1, 10, 100 and 1,000, while 0.001 to 1e9
    // holds 13 and takes each third. The range 20 to 80 holds none, so its two ends are labelled
    // instead.
    if (highDecade > lowDecade) {
      const double every = std::ceil((highDecade - lowDecade + 1) / 6);
      for (double d = lowDecade; d <= highDecade; d += every) {
        ticks.push_back(std::pow(10.0, d));
      }
    } else {
      ticks = {coolest, hottest};
    }
    std::string last;
    for (const double t : ticks) {
      const std::string text = temperatureText(t);
      // Two temperatures that read the same once rounded are labelled once.
      if (text != last) {
        svg << "<text class=\"temperature-tick\" x=\"" << number(kWidth - kRight + 6) << "\" y=\""
            << number(yTemperature(t) + 4) << "\">" << text << "</text>\n";
      }
      last = text;
    }
    svg << "</g>\n";
  }

  // The stage axis: stage 1, round multiples and the last stage, as many as
  // fit with the temperature of each under it.
  constexpr double kStageLabel = 64;
  const double perStage = count > first ? kPlotWidth / (count - first) : kPlotWidth;
  // For 200 stages with a start, one stage is 3.4 wide; 10 stages give 34 and 20 give 68, so each
  // twentieth stage is labelled.
  const std::int64_t stageStep = labelStep(perStage, kStageLabel);
  const auto stageCount = static_cast<std::int64_t>(stages.size());
  std::vector<std::int64_t> ticks;
  const auto room = [&](std::int64_t a, std::int64_t b) {
    return x(static_cast<double>(b)) - x(static_cast<double>(a)) >= kStageLabel;
  };
  // Stage 0 is a candidate only when there is a start cost, and stage 1 only if it does not touch
  // it. One of the two is taken in either case, so the list is not empty when its last element is
  // read below.
  for (std::int64_t candidate : {std::int64_t{0}, std::int64_t{1}}) {
    if ((candidate == 1 || start) && (ticks.empty() || room(ticks.back(), candidate))) {
      ticks.push_back(candidate);
    }
  }
  for (std::int64_t p = stageStep; p <= stageCount; p += stageStep) {
    // Multiples start after 1, which was handled above, and have to keep their distance from the
    // label before.
    if (p > 1 && (ticks.empty() || room(ticks.back(), p))) {
      ticks.push_back(p);
    }
  }
  // The last stage is labelled even if it is no multiple, and a neighbour too close to it gives
  // way. With 205 stages the label at 200 would be only about 17 away and is dropped. A sole label
  // stays, so the axis keeps its beginning.
  if (ticks.back() != stageCount) {
    if (!room(ticks.back(), stageCount) && ticks.size() > 1) {
      ticks.pop_back();
    }
    ticks.push_back(stageCount);
  }
  svg << "<g id=\"stage-axis\" font-size=\"11\" text-anchor=\"middle\">\n"
      << "<text class=\"axis-title\" x=\"" << number(kLeft + kPlotWidth / 2) << "\" y=\""
      << number(kStageY + 36)
      << "\">stage, and under it (purple) the temperature it ran at</text>\n";
  for (const std::int64_t p : ticks) {
    const double at = x(static_cast<double>(p));
    svg << "<text class=\"stage-tick\" x=\"" << number(at) << "\" y=\"" << number(kStageY) << "\">"
        << (p == 0 ? std::string("start") : grouped(static_cast<double>(p))) << "</text>\n";
    // Stage 0 ran at no temperature; stage p is found at index p - 1.
    if (p > 0) {
      svg << "<text class=\"stage-temperature\" x=\"" << number(at) << "\" y=\""
          << number(kStageY + 13) << "\" font-size=\"9\" fill=\"" << kTemperatureColour << "\">"
          << temperatureText(stages[static_cast<std::size_t>(p - 1)].temperature) << "</text>\n";
    }
    // One vertical line at this stage in each panel, so that the two can be read against each
    // other.
    grid.append("M").append(number(at)).append(" ").append(number(kCostTop));
    grid.append("v").append(number(kCostHeight));
    grid.append("M").append(number(at)).append(" ").append(number(kRateTop));
    grid.append("v").append(number(kRateHeight));
  }
  svg << "</g>\n<path class=\"grid\" fill=\"none\" stroke=\"#e4e4e4\" d=\"" << grid << "\"/>\n";

  // The starting cost, across the panel.
  if (start) {
    const double y = yCost(static_cast<double>(*view.startCost));
    svg << "<g class=\"start\">\n<path stroke=\"#888888\" stroke-dasharray=\"6 4\" d=\"M"
        << number(kLeft) << ' ' << number(y) << 'h' << number(kPlotWidth) << "\"/>\n"
        << "<text x=\"" << number(kLeft + kPlotWidth - 4) << "\" y=\"" << number(y - 4)
        << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#555555\">start "
        << grouped(static_cast<double>(*view.startCost)) << "</text>\n</g>\n";
  }

  // The lines: cost, the best cost as steps, the temperature.
  const auto point = [&](std::string& path, bool move, double px, double py) {
    path.append(move ? "M" : "L").append(number(px)).append(" ").append(number(py));
  };
  std::string cost, best, temperature, points, improvements;
  // With a start cost both cost curves begin at stage 0 from the same point.
  if (start) {
    point(cost, true, x(0), yCost(static_cast<double>(*view.startCost)));
    point(best, true, x(0), yCost(static_cast<double>(*view.startCost)));
  }
  double previousBest = start ? static_cast<double>(*view.startCost) : 0;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const StageRecord& s = stages[i];
    const double px = x(static_cast<double>(i + 1));
    const double endCost = static_cast<double>(s.endCost);
    const double bestCost = static_cast<double>(s.bestCost);
    // The first point of a path has to be a move; an empty string tells that nothing came before
    // it.
    point(cost, cost.empty(), px, yCost(endCost));
    if (best.empty()) {
      point(best, true, px, yCost(bestCost));
    } else {
      // A horizontal line to this stage and then a vertical one: the best cost holds until the
      // stage that changed it.
      best.append("H").append(number(px)).append("V").append(number(yCost(bestCost)));
    }
    // Stage 1 can count as an improvement only against a start cost, because without one there is
    // nothing to compare with.
    if ((i > 0 || start) && bestCost < previousBest && marked) {
      improvements.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      improvements.append(number(yCost(bestCost))).append("\" r=\"3.5\"/>\n");
    }
    // Updated for unmarked runs too, so the comparison is with the stage directly before.
    previousBest = bestCost;
    if (marked) {
      points.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      points.append(number(yCost(endCost))).append("\" r=\"2\"/>\n");
    }
    if (logAxis) {
      // Added only with a log axis, where yTemperature is defined.
      point(temperature, temperature.empty(), px, yTemperature(s.temperature));
    }
  }
  if (logAxis) {
    svg << "<path class=\"temperature\" fill=\"none\" stroke=\"" << kTemperatureColour
        << "\" stroke-width=\"1.2\" stroke-dasharray=\"4 3\" d=\"" << temperature << "\"/>\n";
  }
  svg << "<path class=\"cost\" fill=\"none\" stroke=\"" << kCostColour
      << "\" stroke-width=\"1.5\" d=\"" << cost << "\"/>\n"
      << "<path class=\"best\" fill=\"none\" stroke=\"" << kBestColour
      << "\" stroke-width=\"1.5\" d=\"" << best << "\"/>\n"
      << "<g class=\"cost-points\" fill=\"" << kCostColour << "\">\n"
      << points << "</g>\n<g class=\"improvements\" fill=\"none\" stroke=\"" << kBestColour
      << "\" stroke-width=\"1.5\">\n"
      << improvements << "</g>\n";

  // The acceptance rate, broken where a stage made no move.
  std::string rate, ratePoints, idle;
  // True when the next point must start a new piece of the line: at the beginning and after a
  // stage without moves.
  bool broken = true;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const StageRecord& s = stages[i];
    const double px = x(static_cast<double>(i + 1));
    // A stage without moves has no share, as the division would be by zero. It gets a small cross
    // just above the zero line, and the curve is interrupted there instead of being drawn through
    // a value that does not exist.
    if (s.moves <= 0) {
      idle.append("M").append(number(px - 3)).append(" ").append(number(yRate(0) - 6));
      idle.append("l6 6m0 -6l-6 6");
      broken = true;
      continue;
    }
    const double share =
        std::clamp(static_cast<double>(s.accepted) / static_cast<double>(s.moves), 0.0, 1.0);
    point(rate, broken, px, yRate(share));
    // A stage between two without moves would be no line at all: a point shows it.
    const bool alone = broken && (i + 1 == stages.size() || stages[i + 1].moves <= 0);
    // If stages 1 and 2 have moves, 3 has none and 4 is the last, then 4 is a piece of one point.
    // It is marked even in a long run, where the other points are left out.
    if (marked || alone) {
      ratePoints.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      ratePoints.append(number(yRate(share))).append("\" r=\"2\"/>\n");
    }
    broken = false;
  }
  svg << "<path class=\"acceptance\" fill=\"none\" stroke=\"#e6550d\" stroke-width=\"1.5\" d=\""
      << rate << "\"/>\n<g class=\"acceptance-points\" fill=\"#e6550d\">\n"
      << ratePoints << "</g>\n";
  // The explanation of the crosses appears only when there are any.
  if (!idle.empty()) {
    svg << "<path class=\"no-moves\" stroke=\"#888888\" d=\"" << idle << "\"/>\n"
        << "<text x=\"" << number(kLeft + kPlotWidth - 4) << "\" y=\"" << number(kRateTop + 14)
        << "\" font-size=\"10\" text-anchor=\"end\" fill=\"#666666\">x: a stage without moves"
        << "</text>\n";
  }

  // One stage: its values beside its points, as there is no line to follow;
  // on the side of the panel that has room.
  if (stages.size() == 1) {
    const StageRecord& s = stages.front();
    const double px = x(1);
    // Without a start cost the stage stands in the middle at 444, below the limit of 445, and the
    // text goes to its right. With a start cost it stands at the right edge, so the text goes to
    // its left.
    const bool right = px < kLeft + kPlotWidth / 2 + 1;
    const std::string at = std::string("x=\"")
                               .append(number(right ? px + 8 : px - 8))
                               .append("\" text-anchor=\"")
                               .append(right ? "start" : "end")
                               .append("\"");
    svg << "<text class=\"value\" " << at << " y=\""
        << number(yCost(static_cast<double>(s.endCost)) - 6) << "\" font-size=\"11\" fill=\""
        << kCostColour << "\">" << grouped(static_cast<double>(s.endCost)) << "</text>\n";
    if (s.moves > 0) {
      const double share =
          std::clamp(static_cast<double>(s.accepted) / static_cast<double>(s.moves), 0.0, 1.0);
      svg << "<text class=\"value\" " << at << " y=\"" << number(yRate(share) - 6)
          << "\" font-size=\"11\" fill=\"#e6550d\">" << s.accepted << " of " << s.moves
          << " accepted</text>\n";
    }
  }

  // The key, and what the run gained.
  svg << "<text id=\"key\" x=\"" << number(kLeft) << "\" y=\"" << number(kKeyY)
      << "\" font-size=\"12\"><tspan fill=\"" << kCostColour
      << "\">cost at the end of each stage</tspan><tspan dx=\"14\" fill=\"" << kBestColour
      << "\">best cost (o where it improves)</tspan><tspan dx=\"14\" fill=\"#e6550d\">share of "
         "moves accepted</tspan>";
  // The key names the dashed curve only when it was drawn.
  if (logAxis) {
    svg << "<tspan dx=\"14\" fill=\"" << kTemperatureColour << "\">temperature (dashed)</tspan>";
  }
  svg << "</text>\n";
  const StageRecord& last = stages.back();
  std::size_t reached = stages.size();
  // Looks for the first stage that already had the final best cost; it is at least found at the
  // last stage itself.
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].bestCost == last.bestCost) {
      reached = i + 1;
      break;
    }
  }
  std::string summary =
      std::string("best cost ").append(grouped(static_cast<double>(last.bestCost)));
  // A start cost of 0 has no percentage, so the comparison is left out.
  if (start && *view.startCost != 0) {
    const double change =
        100.0 * (static_cast<double>(last.bestCost) - static_cast<double>(*view.startCost)) /
        std::fabs(static_cast<double>(*view.startCost));
    char percent[64];
    std::snprintf(percent, sizeof percent, "%.1f", std::fabs(change));
    summary.append(" (")
        .append(percent)
        .append(change <= 0 ? " % below" : " % above")
        .append(" the start, ")
        .append(grouped(static_cast<double>(*view.startCost)))
        .append(")");
  }
  // Stages are shown from 1, as on the axis; reached was already counted that way.
  summary.append(", first reached in stage ").append(grouped(static_cast<double>(reached)));
  svg << "<text id=\"summary\" x=\"" << number(kLeft) << "\" y=\"" << number(kSummaryY)
      << "\" font-size=\"12\">" << summary << "</text>\n</svg>\n";
  return svg.str();
}

}  // namespace orvalen::kit
