/*
 * Draws a placement and an annealing curve as SVG text, built in memory and returned whole. Both
 * drawings begin with header, which leaves the svg element open, and close it themselves. SVG
 * paints later elements over earlier ones, so the order of writing is the order of the layers: in
 * a placement the row bands, then the cells, then the net boxes. Coordinates are computed as
 * doubles with y growing downwards, and number turns those that vary into text with two decimals.
 */
#include "kit/svg_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace orvalen::kit {
namespace {

// The margin is left on all four sides of a placement, and the title takes its own strip below the
// top one.
constexpr double kMargin = 40.0;
constexpr double kTitleHeight = 30.0;
// The larger side of the lattice is fitted to this length, apart from the limits put on the slot
// size.
constexpr double kLargestPicture = 1600.0;

// The buffer keeps at most 31 characters and snprintf cuts the rest, so this is meant for values
// of moderate size.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Temperatures in fixed point within a sane range, beyond it in scientific
// notation ("1.0e300"), so that no label runs to hundreds of digits.
std::string temperatureText(double value) {
  const double size = std::fabs(value);
  if (size == 0 || (size >= 0.01 && size < 1e6)) {
    return number(value);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1e", value);
  std::string shown = text;
  const std::size_t e = shown.find('e');
  std::string exponent = shown.substr(e + 1);
  const bool negative = exponent.front() == '-';
  // Strips the sign and the padding zeros, so "+06" becomes "6" and 1000000 is shown as "1.0e6". A
  // minus was noted before and is put back, so 0.005 gives "5.0e-3".
  exponent.erase(0, exponent.find_first_not_of("+-0"));
  return shown.substr(0, e + 1) + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
}

// A whole number with its thousands grouped: 4,457,256.
std::string groupedNumber(double value) {
  if (value == 0) {
    value = 0;  // no "-0"
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.0f", value);
  std::string digits = text;
  const std::size_t first = digits.front() == '-' ? 1 : 0;
  // Works from the right so that each insertion leaves the positions still to come unchanged. For
  // 4457256 the commas go in at 4 and then at 1, giving 4,457,256. Counting from first keeps a
  // comma from following the minus sign: -123 stays as it is.
  for (std::size_t at = digits.size(); at > first + 3; at -= 3) {
    digits.insert(at - 3, 1, ',');
  }
  return digits;
}

// The title is inserted as it stands, so callers must pass text without markup characters such as
// & or <.
std::string header(double width, double height, const std::string& title) {
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\""
      << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
      << "\" font-family=\"sans-serif\">\n"
      << "<title>" << title << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << number(kMargin) << "\" y=\"22\" font-size=\"16\">" << title << "</text>\n";
  return svg.str();
}

// Starts inside out, with minima above and maxima below every real position, so that the first
// cell merged in sets all four bounds.
struct Extent {
  std::int32_t minRow = INT32_MAX, maxRow = -1, minColumn = INT32_MAX, maxColumn = -1;
};

}  // namespace

// Finds the position of each cell, grows a box around the cells of each net, and then writes the
// layers. Without heaviestNets every net collected is drawn; with it, at most that many.
std::string drawPlacement(const FinalReport& report, const Netlist& netlist,
                          std::optional<std::int64_t> heaviestNets) {
  const auto rows = static_cast<std::int64_t>(report.rows.size());
  // The lattice's columns, but no more of those no cell can reach than the
  // picture has room for: a row holds at most cellCount cells.
  std::int64_t columns = std::min<std::int64_t>(
      netlist.columnCount(),
      std::max<std::int64_t>(netlist.cellCount(), static_cast<std::int64_t>(kLargestPicture)));
  // A report row longer than the lattice widens the picture, so that its cells are not drawn
  // outside.
  for (const auto& row : report.rows) {
    columns = std::max<std::int64_t>(columns, static_cast<std::int64_t>(row.size()));
  }
  columns = std::max<std::int64_t>(columns, 1);
  // With 100 columns and 20 rows a slot is 1600 / 100 = 16 units. 20 columns would give 80 and are
  // held to 48, while 3200 columns would give 0.5 and are raised to 1, which makes the picture
  // wider than 1600.
  const double slot = std::clamp(
      kLargestPicture / static_cast<double>(std::max<std::int64_t>({columns, rows, 1})), 1.0, 48.0);
  const double width = 2 * kMargin + slot * static_cast<double>(columns);
  const double height = 2 * kMargin + kTitleHeight + slot * static_cast<double>(rows);
  const double top = kMargin + kTitleHeight;

  // Where each cell number stands (the first one, when numbers repeat).
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> where;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      where.try_emplace(report.rows[r][c], static_cast<std::int32_t>(r),
                        static_cast<std::int32_t>(c));
    }
  }
  std::map<std::int32_t, Extent> nets;
  for (const Cell& cell : netlist.cells()) {
    // Cells of the netlist that the report does not place add nothing to any box.
    const auto at = where.find(cell.number);
    if (at == where.end())
      continue;
    for (int slotIndex = 0; slotIndex < Cell::kPinSlots; ++slotIndex) {
      const std::int32_t net = cell.pins[static_cast<std::size_t>(slotIndex)];
      // The range is tested first, so weightOf is asked only about nets that exist. Nets of weight
      // 0 are left out, and a net on several pins of one cell is taken only at the slot findNet
      // names.
      if (net < 1 || net > netlist.netCount() || netlist.weightOf(net) == 0 ||
          cell.findNet(net) != slotIndex) {
        continue;
      }
      Extent& e = nets[net];
      e.minRow = std::min(e.minRow, at->second.first);
      e.maxRow = std::max(e.maxRow, at->second.first);
      e.minColumn = std::min(e.minColumn, at->second.second);
      e.maxColumn = std::max(e.maxColumn, at->second.second);
    }
  }
  std::vector<std::pair<std::int32_t, Extent>> drawn(nets.begin(), nets.end());
  // When the limit cuts nothing, the nets keep the map's order by number. Otherwise the heaviest
  // come first, and the stable sort leaves equal weights in number order, so the same input gives
  // the same picture. A negative limit counts as 0.
  if (heaviestNets && *heaviestNets < static_cast<std::int64_t>(drawn.size())) {
    std::stable_sort(drawn.begin(), drawn.end(), [&](const auto& a, const auto& b) {
      return netlist.weightOf(a.first) > netlist.weightOf(b.first);
    });
    drawn.resize(static_cast<std::size_t>(std::max<std::int64_t>(*heaviestNets, 0)));
  }

  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  // The count is of distinct cell numbers, so a number that repeats in the report counts once.
  svg << header(width, height,
                "orvalen placement: " + std::to_string(where.size()) + " cells, cost " +
                    std::to_string(report.cost));
  svg << "<g class=\"rows\" fill=\"#f4f4f4\" stroke=\"#dddddd\" stroke-width=\"0.5\">\n";
  for (std::int64_t r = 0; r < rows; ++r) {
    svg << "<rect x=\"" << number(kMargin) << "\" y=\""
        << number(top + slot * static_cast<double>(r)) << "\" width=\""
        << number(slot * static_cast<double>(columns)) << "\" height=\"" << number(slot)
        << "\"/>\n";
  }
  svg << "</g>\n<g class=\"cells\" fill=\"#9ecae1\" stroke=\"#3182bd\" stroke-width=\"0.5\">\n";
  // Below 16 units the text, at 0.32 of a slot, would be smaller than about 5 units, so the
  // numbers are left out.
  const bool labels = slot >= 16;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      const double x = kMargin + slot * static_cast<double>(c);
      const double y = top + slot * static_cast<double>(r);
      // Each cell is inset by a twentieth of a slot on every side, which leaves a gap between
      // neighbours.
      svg << "<rect class=\"cell\" x=\"" << number(x + slot * 0.05) << "\" y=\""
          << number(y + slot * 0.05) << "\" width=\"" << number(slot * 0.9) << "\" height=\""
          << number(slot * 0.9) << "\"/>\n";
      if (labels) {
        svg << "<text x=\"" << number(x + slot / 2) << "\" y=\"" << number(y + slot * 0.62)
            << "\" font-size=\"" << number(slot * 0.32)
            << "\" text-anchor=\"middle\" fill=\"black\""
            << " stroke=\"none\">" << report.rows[r][c] << "</text>\n";
      }
    }
  }
  svg << "</g>\n<g class=\"nets\" fill=\"none\" stroke=\"#e6550d\" stroke-opacity=\"0.45\""
      << " stroke-width=\"" << number(std::max(0.5, slot / 16)) << "\">\n";
  for (const auto& [net, e] : drawn) {
    // The box runs between the centres of the outermost cells. With a slot of 16 and columns 2 to
    // 5, x is 40 + 16 * 2.5 = 80 and the width is 16 * 3 = 48.
    const double x = kMargin + slot * (e.minColumn + 0.5);
    const double y = top + slot * (e.minRow + 0.5);
    svg << "<rect class=\"net\" data-net=\"" << net << "\" x=\"" << number(x) << "\" y=\""
        << number(y) << "\" width=\"" << number(slot * (e.maxColumn - e.minColumn))
        << "\" height=\"" << number(slot * (e.maxRow - e.minRow)) << "\"/>\n";
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

// Plots end cost, best cost and temperature over the stages in one frame, with the cost scale on
// the left and the temperature scale on the right.
std::string drawCurve(const std::vector<StageRecord>& stages) {
  constexpr double kWidth = 800, kHeight = 480, kLeft = 90, kRight = 90, kTop = 50, kBottom = 50;
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << header(kWidth, kHeight, "orvalen annealing: cost and best cost by stage");
  // Without stages there is only the title; the code below reads the first stage and needs one.
  if (stages.empty()) {
    svg << "</svg>\n";
    return svg.str();
  }
  // Both costs share one scale, so the range has to take in best costs as well as end costs.
  double low = static_cast<double>(stages.front().endCost), high = low;
  double coolest = stages.front().temperature, hottest = coolest;
  for (const StageRecord& s : stages) {
    low = std::min({low, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
    high = std::max({high, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
    coolest = std::min(coolest, s.temperature);
    hottest = std::max(hottest, s.temperature);
  }
  // A constant cost would make y divide zero by zero. The widened range puts the line at the
  // bottom of the frame instead.
  if (high == low)
    high = low + 1;
  const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
  // Counts the gaps between stages, at least 1, so that a single stage lands on the left edge
  // instead of dividing by zero.
  const auto count = static_cast<double>(std::max<std::size_t>(stages.size() - 1, 1));
  auto x = [&](std::size_t i) { return kLeft + plotWidth * static_cast<double>(i) / count; };
  // The highest cost lies at the top of the frame, y = 50, and the lowest at the bottom, 50 + 380
  // = 430.
  auto y = [&](double cost) { return kTop + plotHeight * (high - cost) / (high - low); };
  // Temperatures above zero on a log axis; others sit on its floor.
  const bool logAxis = coolest > 0 && hottest > coolest;
  // Without a log axis the curve is a level line at half height, y = 240, and the loop below
  // writes no temperature labels.
  auto yTemperature = [&](double t) {
    if (!logAxis)
      return kTop + plotHeight / 2;
    return kTop + plotHeight * (std::log(hottest) - std::log(std::max(t, coolest))) /
                      (std::log(hottest) - std::log(coolest));
  };
  svg << "<rect x=\"" << kLeft << "\" y=\"" << kTop << "\" width=\"" << plotWidth << "\" height=\""
      << plotHeight << "\" fill=\"none\" stroke=\"black\"/>\n";
  for (int tick = 0; tick <= 4; ++tick) {
    const double cost = low + (high - low) * tick / 4;
    svg << "<text x=\"" << kLeft - 6 << "\" y=\"" << number(y(cost) + 4)
        << "\" font-size=\"11\" text-anchor=\"end\">" << groupedNumber(std::round(cost))
        << "</text>\n";
    if (logAxis) {
      // The steps are even in the logarithm: from 0.01 to 100 the labels stand at 0.01, 0.1, 1, 10
      // and 100. Each therefore lies level with the cost label of the same tick.
      const double t =
          std::exp(std::log(coolest) + (std::log(hottest) - std::log(coolest)) * tick / 4);
      svg << "<text x=\"" << kWidth - kRight + 6 << "\" y=\"" << number(yTemperature(t) + 4)
          << "\" font-size=\"11\" fill=\"#756bb1\">" << temperatureText(t) << "</text>\n";
    }
  }
  svg << "<text x=\"" << kLeft + plotWidth / 2 << "\" y=\"" << kHeight - 15
      << "\" font-size=\"12\" text-anchor=\"middle\">stage (1 to " << stages.size() << ")</text>\n";
  // Here value maps a stage to its height in the picture, already scaled, so curves with different
  // units can share the x positions and this code.
  auto polyline = [&](const char* name, const char* colour, auto value, const char* dash) {
    svg << "<polyline class=\"" << name << "\" fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"1.5\" stroke-dasharray=\"" << dash << "\" points=\"";
    for (std::size_t i = 0; i < stages.size(); ++i) {
      svg << number(x(i)) << ',' << number(value(stages[i])) << ' ';
    }
    svg << "\"/>\n";
  };
  // Cost is drawn before best cost, so where the two coincide the best cost shows on top.
  polyline(
      "cost", "#3182bd", [&](const StageRecord& s) { return y(static_cast<double>(s.endCost)); },
      "none");
  polyline(
      "best", "#31a354", [&](const StageRecord& s) { return y(static_cast<double>(s.bestCost)); },
      "none");
  polyline(
      "temperature", "#756bb1", [&](const StageRecord& s) { return yTemperature(s.temperature); },
      "4 3");
  // The legend's colours repeat those of the three curves above and have to change with them.
  svg << "<text x=\"" << kLeft << "\" y=\"" << kTop - 8
      << "\" font-size=\"12\"><tspan fill=\"#3182bd\">cost</tspan> <tspan fill=\"#31a354\">best "
         "cost</tspan> <tspan fill=\"#756bb1\">temperature (log, right)</tspan></text>\n";
  svg << "</svg>\n";
  return svg.str();
}

}  // namespace orvalen::kit
