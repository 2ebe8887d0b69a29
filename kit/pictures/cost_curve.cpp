/*
 * Turns the records of an annealing run into an SVG line chart: costs and temperature in one
 * panel, the share of accepted moves in a second one below, both over the same stage axis.
 * drawCurve first derives the stage, cost and temperature scales from the whole list, then hands
 * them read-only to the drawing functions, which write to one stream in turn. Record i is drawn as
 * stage i + 1; stage 0 exists only when a starting cost is given. The axis functions also gather
 * their grid lines in one shared string, written before the curves so that these lie over it. The
 * scales and the summary need at least one record, so an empty list returns early.
 */
#include "kit/pictures/cost_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "anneal/placement_cost.h"
#include "design/number_format.h"
#include "kit/pictures/svg.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// The cost panel above the acceptance panel, the stage axis under both; the
// key and the summary between the title and the panels.
constexpr double kWidth = 880, kLeft = 104, kRight = 96;
constexpr double kKeyY = 66, kSummaryY = 84;
constexpr double kCostTop = 100, kCostHeight = 280;
constexpr double kRateTop = 410, kRateHeight = 110;
// This comes to 536, and the picture's height below to 592; both follow the acceptance panel when
// it is moved or resized.
constexpr double kStageY = kRateTop + kRateHeight + 16;
constexpr double kHeight = kStageY + 56;
// 680 pixels with the present margins; stages and grid lines share this width.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
// The bound itself is included: 100 stages still get their points, 101 do not.
constexpr std::size_t kMarkedStages = 100;  // beyond, points would only blur the lines
constexpr const char* kCostColour = "#3182bd";
constexpr const char* kBestColour = "#31a354";
constexpr const char* kTemperatureColour = "#756bb1";

// ---- Scales ------------------------------------------------------------------

// Where a stage stands across the panels; stage 0 is the placement before
// the first stage, drawn when the run's start is given.
struct StageScale {
  double count = 0;  // the stages that ran
  double first = 1;  // the first stage drawn

  // With a single stage and no start, count equals first and the quotient would be 0 / 0, so that
  // stage stands in the middle. Otherwise the first and last stage lie on the panel's edges: of 5
  // stages without a start, stage 2 is at 104 + 680 * 1 / 4 = 274.
  double x(double stage) const {
    return count > first ? kLeft + kPlotWidth * (stage - first) / (count - first)
                         : kLeft + kPlotWidth / 2;
  }
  // Pixels from one stage to the next. A lone stage has the whole width to itself, which keeps the
  // spacing above zero for the label step derived from it.
  double perStage() const { return count > first ? kPlotWidth / (count - first) : kPlotWidth; }
};

// The cost axis: round ticks around the costs, at least 10 % of their size
// (and 10) high, so that a small gain looks small and a flat run has a range.
struct CostScale {
  double step = 1;
  double bottom = 0;
  double top = 1;

  // SVG counts y downwards, so the highest cost gets the smallest y. The division needs top and
  // bottom to differ, which costScale sees to by keeping a range of at least about 10.
  double y(double cost) const { return kCostTop + kCostHeight * (top - cost) / (top - bottom); }
};

// Needs at least one stage, as it falls back on the first one when there is no starting cost.
CostScale costScale(const std::vector<StageRecord>& stages,
                    const std::optional<std::int64_t>& startCost) {
  // Beginning from the starting cost puts it inside the range, so the line drawStart draws stays
  // within the panel.
  double low =
      startCost ? static_cast<double>(*startCost) : static_cast<double>(stages.front().endCost);
  double high = low;
  for (const StageRecord& s : stages) {
    // Both costs are compared, since the best cost can lie below the cost at the end of each stage
    // and its line must fit as well.
    low = std::min({low, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
    high = std::max({high, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
  }
  // Costs from 1000 to 1010 have a least range of 101, so they are shown around their middle 1005,
  // from 954.5 to 1055.5, and the gain of 10 fills about a tenth of the height.
  const double leastRange = std::max(0.1 * std::max(std::fabs(low), std::fabs(high)), 10.0);
  if (high - low < leastRange) {
    const double middle = low / 2 + high / 2;
    const bool nonNegative = low >= 0;
    low = middle - leastRange / 2;
    high = middle + leastRange / 2;
    // Costs that are not negative should not get an axis reaching below zero. The range is
    // shifted, not cut: a flat run at 3 gives -2 to 8, then 0 to 10. The top has to be raised
    // while low still holds the negative value.
    if (nonNegative && low < 0) {
      high -= low;
      low = 0;
    }
  }
  CostScale scale;
  // Aims at about five steps. Both ends then move outwards to multiples of the step, so that ticks
  // fall on the panel's edges: were the step 20, a range of 954.5 to 1055.5 would become 940 to
  // 1060.
  scale.step = roundStep((high - low) / 5, 1);
  scale.bottom = std::floor(low / scale.step) * scale.step;
  scale.top = std::ceil(high / scale.step) * scale.step;
  return scale;
}

// The share of moves accepted, 0 at the foot of its panel.
double rateY(double rate) {
  // Expects a share from 0 to 1: 1 gives y 410, 0.25 gives 492.5 and 0 gives 520.
  return kRateTop + kRateHeight * (1 - rate);
}

// Temperatures above zero on a log axis over the cost panel; otherwise under
// the stage numbers only.
struct TemperatureScale {
  double coolest = 0;
  double hottest = 0;
  // Guards y() below: without it the logarithms may be undefined or their difference zero.
  bool logAxis = false;

  // Equal ratios take equal heights: between 100 and 1, a temperature of 10 stands halfway, at y
  // 240. The clamp holds a tick that rounding puts just outside the range on the panel's edge.
  double y(double t) const {
    return kCostTop + kCostHeight *
                          (std::log(hottest) - std::log(std::clamp(t, coolest, hottest))) /
                          (std::log(hottest) - std::log(coolest));
  }
};

// Needs at least one stage. The ends are found even when no log axis is possible; callers look at
// logAxis before they use them.
TemperatureScale temperatureScale(const std::vector<StageRecord>& stages) {
  TemperatureScale scale;
  scale.coolest = stages.front().temperature;
  scale.hottest = scale.coolest;
  bool finite = true;
  for (const StageRecord& s : stages) {
    scale.coolest = std::min(scale.coolest, s.temperature);
    scale.hottest = std::max(scale.hottest, s.temperature);
    // Tracked apart from the ends because std::min and std::max keep their first argument when the
    // second is NaN, so a NaN after the first stage would leave no trace in them.
    finite = finite && std::isfinite(s.temperature);
  }
  // The logarithms are compared, not the temperatures, because y() divides by their difference,
  // and two close temperatures can share one logarithm. The test for above zero comes first so
  // that no logarithm of zero or less is taken.
  scale.logAxis = finite && scale.coolest > 0 && std::log(scale.hottest) > std::log(scale.coolest);
  return scale;
}

// The share of a stage's moves it accepted, or nothing without moves.
std::optional<double> acceptedShare(const StageRecord& s) {
  // Kept apart from a share of 0: a stage that tried moves and refused them has a point at the
  // foot of the panel, one without moves has a gap and a cross.
  if (s.moves <= 0) {
    return std::nullopt;
  }
  return std::clamp(static_cast<double>(s.accepted) / static_cast<double>(s.moves), 0.0, 1.0);
}

// A move starts a new subpath and leaves a gap before it; otherwise a line is drawn from the
// previous point. The first point of a path has to be a move.
void addPoint(std::string& path, bool move, double x, double y) {
  path.append(move ? "M" : "L").append(number(x)).append(" ").append(number(y));
}

// Colour and stroke are left out here, as the group the circles are written into sets them.
void addCircle(std::string& circles, double x, double y, const char* radius) {
  circles.append("<circle cx=\"").append(number(x)).append("\" cy=\"");
  circles.append(number(y)).append("\" r=\"").append(radius).append("\"/>\n");
}

// ---- Panels and axes -----------------------------------------------------------

void drawPanels(std::ostream& svg) {
  svg << "<g class=\"panels\" fill=\"none\" stroke=\"#333333\">\n"
      << "<rect id=\"cost-panel\" x=\"" << number(kLeft) << "\" y=\"" << number(kCostTop)
      << "\" width=\"" << number(kPlotWidth) << "\" height=\"" << number(kCostHeight) << "\"/>\n"
      << "<rect id=\"acceptance-panel\" x=\"" << number(kLeft) << "\" y=\"" << number(kRateTop)
      << "\" width=\"" << number(kPlotWidth) << "\" height=\"" << number(kRateHeight)
      << "\"/>\n</g>\n";
}

// The cost and acceptance ticks at the left; `grid` takes a line across
// its panel for each.
void drawCostAndRateAxes(std::ostream& svg, const CostScale& cost, std::string& grid) {
  svg << "<g id=\"cost-axis\" font-size=\"11\" text-anchor=\"end\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(18 "
      << number(kCostTop + kCostHeight / 2)
      << ") rotate(-90)\">cost (weighted wire length)</text>\n";
  // Rounded, as the quotient of two multiples of the step may come out just below a whole number
  // and lose the top tick. The cap bounds the loop and keeps the cast to int in range. From 940 to
  // 1060 by 20 there are 6 steps and so 7 ticks.
  const double costTicks = std::min(std::round((cost.top - cost.bottom) / cost.step), 20.0);
  for (int k = 0; k <= static_cast<int>(costTicks); ++k) {
    // Multiplied out from the bottom each time, so that rounding errors do not add up from tick to
    // tick.
    const double value = cost.bottom + cost.step * k;
    svg << "<text class=\"cost-tick\" x=\"" << number(kLeft - 6) << "\" y=\""
        << number(cost.y(value) + 4) << "\">" << groupedNumber(value) << "</text>\n";
    grid.append("M").append(number(kLeft)).append(" ").append(number(cost.y(value)));
    grid.append("h").append(number(kPlotWidth));
  }
  svg << "</g>\n<g id=\"rate-axis\" font-size=\"11\" text-anchor=\"end\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate(18 "
      << number(kRateTop + kRateHeight / 2) << ") rotate(-90)\">moves accepted</text>\n";
  // Five ticks, 0 to 100 %. The division by 4.0 matters: in whole numbers k / 4 would be 0 for the
  // first four.
  for (int k = 0; k <= 4; ++k) {
    svg << "<text class=\"rate-tick\" x=\"" << number(kLeft - 6) << "\" y=\""
        << number(rateY(k / 4.0) + 4) << "\">" << 25 * k << " %</text>\n";
    grid.append("M").append(number(kLeft)).append(" ").append(number(rateY(k / 4.0)));
    grid.append("h").append(number(kPlotWidth));
  }
  svg << "</g>\n";
}

// The log axis at the right: powers of ten inside the range, at most about
// six; else the two ends.
void drawTemperatureAxis(std::ostream& svg, const TemperatureScale& temperature) {
  svg << "<g id=\"temperature-axis\" font-size=\"11\" fill=\"" << kTemperatureColour << "\">\n"
      << "<text class=\"axis-title\" text-anchor=\"middle\" transform=\"translate("
      << number(kWidth - 14) << ' ' << number(kCostTop + kCostHeight / 2)
      << ") rotate(90)\">temperature (log scale)</text>\n";
  // From 0.5 to 200 the logarithms are about -0.3 and 2.3, so the decades run from 0 to 2 and the
  // ticks are 1, 10 and 100. The small slack keeps an end that is itself a power of ten when its
  // logarithm is slightly off.
  const double lowDecade = std::ceil(std::log10(temperature.coolest) - 1e-9);
  const double highDecade = std::floor(std::log10(temperature.hottest) + 1e-9);
  std::vector<double> ticks;
  if (highDecade > lowDecade) {
    // Thirteen decades, from -6 to 6, give ceil(13 / 6) = 3, so every third is labelled: five
    // ticks in all.
    const double every = std::ceil((highDecade - lowDecade + 1) / 6);
    for (double d = lowDecade; d <= highDecade; d += every) {
      ticks.push_back(std::pow(10.0, d));
    }
  } else {
    // Fewer than two powers of ten inside, as from 20 to 70, would not show a scale.
    ticks = {temperature.coolest, temperature.hottest};
  }
  std::string last;
  for (const double t : ticks) {
    // Two ends close together can round to the same text; the second is then left out.
    const std::string text = temperatureText(t);
    if (text != last) {
      svg << "<text class=\"temperature-tick\" x=\"" << number(kWidth - kRight + 6) << "\" y=\""
          << number(temperature.y(t) + 4) << "\">" << text << "</text>\n";
    }
    last = text;
  }
  svg << "</g>\n";
}

// The stages labelled: the start, stage 1, round multiples and the last
// stage, as many as fit.
std::vector<std::int64_t> stageTicks(const StageScale& scale, std::int64_t stageCount, bool start) {
  // Pixels from the middle of one label to the middle of the next.
  constexpr double kStageLabel = 64;
  const std::int64_t stageStep = labelStep(scale.perStage(), kStageLabel);
  std::vector<std::int64_t> ticks;
  const auto room = [&](std::int64_t a, std::int64_t b) {
    return scale.x(static_cast<double>(b)) - scale.x(static_cast<double>(a)) >= kStageLabel;
  };
  // Stage 0 is a candidate only with a start, and stage 1 then needs room beside it: at 20 stages
  // they are 34 pixels apart and stage 1 goes unlabelled. One of the two is always taken, so ticks
  // is not empty below.
  for (std::int64_t candidate : {std::int64_t{0}, std::int64_t{1}}) {
    if ((candidate == 1 || start) && (ticks.empty() || room(ticks.back(), candidate))) {
      ticks.push_back(candidate);
    }
  }
  // The step has to be positive for this loop to end. Multiples too close to the label before them
  // are passed over, and stage 1 was dealt with above.
  for (std::int64_t p = stageStep; p <= stageCount; p += stageStep) {
    if (p > 1 && (ticks.empty() || room(ticks.back(), p))) {
      ticks.push_back(p);
    }
  }
  // The last stage is always labelled and pushes out a neighbour that is too near, though not the
  // only tick left. With 95 stages, no start and a step of 10, stage 90 lies some 36 pixels before
  // 95 and gives way to it.
  if (ticks.back() != stageCount) {
    if (!room(ticks.back(), stageCount) && ticks.size() > 1) {
      ticks.pop_back();
    }
    ticks.push_back(stageCount);
  }
  return ticks;
}

// The stage axis under the panels, the temperature of each labelled stage
// under its number; `grid` takes a line down both panels for each.
void drawStageAxis(std::ostream& svg, const std::vector<StageRecord>& stages,
                   const StageScale& scale, bool start, std::string& grid) {
  svg << "<g id=\"stage-axis\" font-size=\"11\" text-anchor=\"middle\">\n"
      << "<text class=\"axis-title\" x=\"" << number(kLeft + kPlotWidth / 2) << "\" y=\""
      << number(kStageY + 36)
      << "\">stage, and under it (purple) the temperature it ran at</text>\n";
  for (const std::int64_t p : stageTicks(scale, static_cast<std::int64_t>(stages.size()), start)) {
    const double at = scale.x(static_cast<double>(p));
    svg << "<text class=\"stage-tick\" x=\"" << number(at) << "\" y=\"" << number(kStageY) << "\">"
        << (p == 0 ? std::string("start") : groupedNumber(static_cast<double>(p))) << "</text>\n";
    // Stage 0 is the placement before the run, so it has no record and no temperature; stage p is
    // record p - 1.
    if (p > 0) {
      svg << "<text class=\"stage-temperature\" x=\"" << number(at) << "\" y=\""
          << number(kStageY + 13) << "\" font-size=\"9\" fill=\"" << kTemperatureColour << "\">"
          << temperatureText(stages[static_cast<std::size_t>(p - 1)].temperature) << "</text>\n";
    }
    // Two separate strokes, so that no grid line crosses the gap between the panels.
    grid.append("M").append(number(at)).append(" ").append(number(kCostTop));
    grid.append("v").append(number(kCostHeight));
    grid.append("M").append(number(at)).append(" ").append(number(kRateTop));
    grid.append("v").append(number(kRateHeight));
  }
  svg << "</g>\n";
}

// ---- What the run did ------------------------------------------------------------

// The starting cost, across the panel.
void drawStart(std::ostream& svg, const CostScale& cost, std::int64_t startCost) {
  const double y = cost.y(static_cast<double>(startCost));
  svg << "<g class=\"start\">\n<path stroke=\"#888888\" stroke-dasharray=\"6 4\" d=\"M"
      << number(kLeft) << ' ' << number(y) << 'h' << number(kPlotWidth) << "\"/>\n"
      << "<text x=\"" << number(kLeft + kPlotWidth - 4) << "\" y=\"" << number(y - 4)
      << "\" font-size=\"11\" text-anchor=\"end\" fill=\"#555555\">start "
      << groupedNumber(static_cast<double>(startCost)) << "</text>\n</g>\n";
}

// The cost at each stage's end, the best cost as steps marked where it
// improves, and the temperature on its log axis.
void drawCostLines(std::ostream& svg, const std::vector<StageRecord>& stages,
                   const StageScale& scale, const CostScale& cost,
                   const TemperatureScale& temperature,
                   const std::optional<std::int64_t>& startCost, bool marked) {
  std::string costs, best, temperatures, points, improvements;
  // Cost and best cost both set out from the starting cost at stage 0.
  if (startCost) {
    addPoint(costs, true, scale.x(0), cost.y(static_cast<double>(*startCost)));
    addPoint(best, true, scale.x(0), cost.y(static_cast<double>(*startCost)));
  }
  // The 0 is never compared: without a starting cost the first stage is excluded from the
  // improvements below.
  double previousBest = startCost ? static_cast<double>(*startCost) : 0;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const StageRecord& s = stages[i];
    const double px = scale.x(static_cast<double>(i + 1));
    const double endCost = static_cast<double>(s.endCost);
    const double bestCost = static_cast<double>(s.bestCost);
    addPoint(costs, costs.empty(), px, cost.y(endCost));
    if (best.empty()) {
      addPoint(best, true, px, cost.y(bestCost));
    } else {
      // Across at the old best first, then up or down to the new one, so the step falls at the
      // stage that brought the change and not as a slope from the stage before.
      best.append("H").append(number(px)).append("V").append(number(cost.y(bestCost)));
    }
    // Only a strictly lower best counts. Without a start the first stage has nothing to improve on
    // and gets no ring.
    if ((i > 0 || startCost) && bestCost < previousBest && marked) {
      addCircle(improvements, px, cost.y(bestCost), "3.5");
    }
    previousBest = bestCost;
    if (marked) {
      addCircle(points, px, cost.y(endCost), "2");
    }
    if (temperature.logAxis) {
      addPoint(temperatures, temperatures.empty(), px, temperature.y(s.temperature));
    }
  }
  if (temperature.logAxis) {
    svg << "<path class=\"temperature\" fill=\"none\" stroke=\"" << kTemperatureColour
        << "\" stroke-width=\"1.2\" stroke-dasharray=\"4 3\" d=\"" << temperatures << "\"/>\n";
  }
  svg << "<path class=\"cost\" fill=\"none\" stroke=\"" << kCostColour
      << "\" stroke-width=\"1.5\" d=\"" << costs << "\"/>\n"
      << "<path class=\"best\" fill=\"none\" stroke=\"" << kBestColour
      << "\" stroke-width=\"1.5\" d=\"" << best << "\"/>\n"
      << "<g class=\"cost-points\" fill=\"" << kCostColour << "\">\n"
      << points << "</g>\n<g class=\"improvements\" fill=\"none\" stroke=\"" << kBestColour
      << "\" stroke-width=\"1.5\">\n"
      << improvements << "</g>\n";
}

// The acceptance rate, broken where a stage made no move, which a cross marks.
void drawAcceptance(std::ostream& svg, const std::vector<StageRecord>& stages,
                    const StageScale& scale, bool marked) {
  std::string rate, ratePoints, idle;
  // True while the next point must begin a new piece of line: at the first stage and after each
  // stage without moves.
  bool broken = true;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const double px = scale.x(static_cast<double>(i + 1));
    const std::optional<double> share = acceptedShare(stages[i]);
    if (!share) {
      // A cross 6 pixels wide and high, standing on the foot of the panel and centred on the
      // stage: one stroke down to the right, back up, one down to the left.
      idle.append("M").append(number(px - 3)).append(" ").append(number(rateY(0) - 6));
      idle.append("l6 6m0 -6l-6 6");
      broken = true;
      continue;
    }
    addPoint(rate, broken, px, rateY(*share));
    // A stage between two without moves would be no line at all: a point shows it.
    const bool alone = broken && (i + 1 == stages.size() || stages[i + 1].moves <= 0);
    if (marked || alone) {
      addCircle(ratePoints, px, rateY(*share), "2");
    }
    // Cleared only after the test for a lone point above, which asks whether this stage began a
    // new piece.
    broken = false;
  }
  svg << "<path class=\"acceptance\" fill=\"none\" stroke=\"#e6550d\" stroke-width=\"1.5\" d=\""
      << rate << "\"/>\n<g class=\"acceptance-points\" fill=\"#e6550d\">\n"
      << ratePoints << "</g>\n";
  if (!idle.empty()) {
    svg << "<path class=\"no-moves\" stroke=\"#888888\" d=\"" << idle << "\"/>\n"
        << "<text x=\"" << number(kLeft + kPlotWidth - 4) << "\" y=\"" << number(kRateTop + 14)
        << "\" font-size=\"10\" text-anchor=\"end\" fill=\"#666666\">x: a stage without moves"
        << "</text>\n";
  }
}

// One stage: its values beside its points, as there is no line to follow;
// on the side of the panel that has room.
void drawLoneStageValues(std::ostream& svg, const StageRecord& s, const StageScale& scale,
                         const CostScale& cost) {
  const double px = scale.x(1);
  // Without a start the lone stage stands in the middle, at 444, and the extra pixel lets it count
  // as having room at its right. With a start it stands on the right edge, at 784, and its text
  // has to end to the left of it.
  const bool right = px < kLeft + kPlotWidth / 2 + 1;
  const std::string at = std::string("x=\"")
                             .append(number(right ? px + 8 : px - 8))
                             .append("\" text-anchor=\"")
                             .append(right ? "start" : "end")
                             .append("\"");
  svg << "<text class=\"value\" " << at << " y=\""
      << number(cost.y(static_cast<double>(s.endCost)) - 6) << "\" font-size=\"11\" fill=\""
      << kCostColour << "\">" << groupedNumber(static_cast<double>(s.endCost)) << "</text>\n";
  if (const std::optional<double> share = acceptedShare(s)) {
    svg << "<text class=\"value\" " << at << " y=\"" << number(rateY(*share) - 6)
        << "\" font-size=\"11\" fill=\"#e6550d\">" << s.accepted << " of " << s.moves
        << " accepted</text>\n";
  }
}

void drawKey(std::ostream& svg, bool temperatureLine) {
  svg << "<text id=\"key\" x=\"" << number(kLeft) << "\" y=\"" << number(kKeyY)
      << "\" font-size=\"12\"><tspan fill=\"" << kCostColour
      << "\">cost at the end of each stage</tspan><tspan dx=\"14\" fill=\"" << kBestColour
      << "\">best cost (o where it improves)</tspan><tspan dx=\"14\" fill=\"#e6550d\">share of "
         "moves accepted</tspan>";
  // The key names the temperature only when drawCostLines draws its line.
  if (temperatureLine) {
    svg << "<tspan dx=\"14\" fill=\"" << kTemperatureColour << "\">temperature (dashed)</tspan>";
  }
  svg << "</text>\n";
}

// What the run gained: the best cost, against the start when there is one,
// and the first stage that reached it.
std::string summary(const std::vector<StageRecord>& stages,
                    const std::optional<std::int64_t>& startCost) {
  const StageRecord& last = stages.back();
  std::size_t reached = stages.size();
  // Finds a match at the latest at the last stage, which is compared with itself.
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].bestCost == last.bestCost) {
      reached = i + 1;
      break;
    }
  }
  std::string text =
      std::string("best cost ").append(groupedNumber(static_cast<double>(last.bestCost)));
  // A starting cost of 0 gives no percentage, as it would be the divisor. From 2000 down to 1500
  // the change is -25, written as 25.0 % below. Dividing by the absolute value keeps the sign
  // right for a negative start; an unchanged cost reads 0.0 % below.
  if (startCost && *startCost != 0) {
    const double change = 100.0 *
                          (static_cast<double>(last.bestCost) - static_cast<double>(*startCost)) /
                          std::fabs(static_cast<double>(*startCost));
    text.append(" (")
        .append(fixedDecimals(std::fabs(change), 1))
        .append(change <= 0 ? " % below" : " % above")
        .append(" the start, ")
        .append(groupedNumber(static_cast<double>(*startCost)))
        .append(")");
  }
  text.append(", first reached in stage ").append(groupedNumber(static_cast<double>(reached)));
  return text;
}

}  // namespace

std::int64_t startingCost(const Netlist& netlist) {
  return placementCost(netlist, placeInFileOrder(netlist));
}

std::string drawCurve(const std::vector<StageRecord>& stages, const CurveView& view) {
  std::string title = "orvalen annealing";
  if (!view.design.empty()) {
    title.append(" of ").append(fileName(view.design));
  }
  title.append(": cost, best cost and accepted moves by stage");
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << svgHeader(kWidth, kHeight, title, view.subtitle);
  // Has to come before the scales, which read the first record.
  if (stages.empty()) {
    svg << "<text x=\"" << number(kLeft) << "\" y=\"" << number(kCostTop + kCostHeight / 2)
        << "\" font-size=\"13\">no stage ran</text>\n</svg>\n";
    return svg.str();
  }
  const bool start = view.startCost.has_value();
  // With a start the axis begins at stage 0, which moves stage 1 in from the left edge.
  const StageScale scale{static_cast<double>(stages.size()), start ? 0.0 : 1.0};
  const CostScale cost = costScale(stages, view.startCost);
  const TemperatureScale temperature = temperatureScale(stages);
  const bool marked = stages.size() <= kMarkedStages;

  drawPanels(svg);
  std::string grid;
  drawCostAndRateAxes(svg, cost, grid);
  if (temperature.logAxis) {
    drawTemperatureAxis(svg, temperature);
  }
  drawStageAxis(svg, stages, scale, start, grid);
  // Written once both axis functions have added their lines, and before the curves, which would
  // otherwise be crossed by it.
  svg << "<path class=\"grid\" fill=\"none\" stroke=\"#e4e4e4\" d=\"" << grid << "\"/>\n";
  if (start) {
    drawStart(svg, cost, *view.startCost);
  }
  drawCostLines(svg, stages, scale, cost, temperature, view.startCost, marked);
  drawAcceptance(svg, stages, scale, marked);
  if (stages.size() == 1) {
    drawLoneStageValues(svg, stages.front(), scale, cost);
  }
  drawKey(svg, temperature.logAxis);
  svg << "<text id=\"summary\" x=\"" << number(kLeft) << "\" y=\"" << number(kSummaryY)
      << "\" font-size=\"12\">" << summary(stages, view.startCost) << "</text>\n</svg>\n";
  return svg.str();
}

}  // namespace orvalen::kit
