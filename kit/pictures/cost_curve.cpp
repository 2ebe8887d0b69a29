#include "kit/pictures/cost_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "anneal/placement_cost.h"
#include "kit/pictures/svg.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {

std::int64_t startingCost(const Netlist& netlist) {
  return placementCost(netlist, placeInFileOrder(netlist));
}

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
  svg << svgHeader(kWidth, kHeight, title, view.subtitle);
  if (stages.empty()) {
    svg << "<text x=\"" << number(kLeft) << "\" y=\"" << number(kCostTop + kCostHeight / 2)
        << "\" font-size=\"13\">no stage ran</text>\n</svg>\n";
    return svg.str();
  }
  const auto count = static_cast<double>(stages.size());
  const bool start = view.startCost.has_value();
  // Stage 0 is the placement before the first stage.
  const double first = start ? 0 : 1;
  const auto x = [&](double stage) {
    return count > first ? kLeft + kPlotWidth * (stage - first) / (count - first)
                         : kLeft + kPlotWidth / 2;
  };
  const bool marked = stages.size() <= kMarkedStages;

  // The cost axis: round ticks around the costs, at least 10 % of their size
  // (and 10) high, so that a small gain looks small and a flat run has a range.
  double low =
      start ? static_cast<double>(*view.startCost) : static_cast<double>(stages.front().endCost);
  double high = low;
  for (const StageRecord& s : stages) {
    low = std::min({low, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
    high = std::max({high, static_cast<double>(s.endCost), static_cast<double>(s.bestCost)});
  }
  const double leastRange = std::max(0.1 * std::max(std::fabs(low), std::fabs(high)), 10.0);
  if (high - low < leastRange) {
    const double middle = low / 2 + high / 2;
    const bool nonNegative = low >= 0;
    low = middle - leastRange / 2;
    high = middle + leastRange / 2;
    if (nonNegative && low < 0) {
      high -= low;
      low = 0;
    }
  }
  const double costStep = roundStep((high - low) / 5, 1);
  const double bottom = std::floor(low / costStep) * costStep;
  const double top = std::ceil(high / costStep) * costStep;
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
  const bool logAxis = finite && coolest > 0 && std::log(hottest) > std::log(coolest);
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
  std::string grid;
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
    const double highDecade = std::floor(std::log10(hottest) + 1e-9);
    std::vector<double> ticks;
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
  const std::int64_t stageStep = labelStep(perStage, kStageLabel);
  const auto stageCount = static_cast<std::int64_t>(stages.size());
  std::vector<std::int64_t> ticks;
  const auto room = [&](std::int64_t a, std::int64_t b) {
    return x(static_cast<double>(b)) - x(static_cast<double>(a)) >= kStageLabel;
  };
  for (std::int64_t candidate : {std::int64_t{0}, std::int64_t{1}}) {
    if ((candidate == 1 || start) && (ticks.empty() || room(ticks.back(), candidate))) {
      ticks.push_back(candidate);
    }
  }
  for (std::int64_t p = stageStep; p <= stageCount; p += stageStep) {
    if (p > 1 && (ticks.empty() || room(ticks.back(), p))) {
      ticks.push_back(p);
    }
  }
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
    if (p > 0) {
      svg << "<text class=\"stage-temperature\" x=\"" << number(at) << "\" y=\""
          << number(kStageY + 13) << "\" font-size=\"9\" fill=\"" << kTemperatureColour << "\">"
          << temperatureText(stages[static_cast<std::size_t>(p - 1)].temperature) << "</text>\n";
    }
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
    point(cost, cost.empty(), px, yCost(endCost));
    if (best.empty()) {
      point(best, true, px, yCost(bestCost));
    } else {
      best.append("H").append(number(px)).append("V").append(number(yCost(bestCost)));
    }
    if ((i > 0 || start) && bestCost < previousBest && marked) {
      improvements.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      improvements.append(number(yCost(bestCost))).append("\" r=\"3.5\"/>\n");
    }
    previousBest = bestCost;
    if (marked) {
      points.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      points.append(number(yCost(endCost))).append("\" r=\"2\"/>\n");
    }
    if (logAxis) {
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
  bool broken = true;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const StageRecord& s = stages[i];
    const double px = x(static_cast<double>(i + 1));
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
    if (marked || alone) {
      ratePoints.append("<circle cx=\"").append(number(px)).append("\" cy=\"");
      ratePoints.append(number(yRate(share))).append("\" r=\"2\"/>\n");
    }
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

  // One stage: its values beside its points, as there is no line to follow;
  // on the side of the panel that has room.
  if (stages.size() == 1) {
    const StageRecord& s = stages.front();
    const double px = x(1);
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
  if (logAxis) {
    svg << "<tspan dx=\"14\" fill=\"" << kTemperatureColour << "\">temperature (dashed)</tspan>";
  }
  svg << "</text>\n";
  const StageRecord& last = stages.back();
  std::size_t reached = stages.size();
  for (std::size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].bestCost == last.bestCost) {
      reached = i + 1;
      break;
    }
  }
  std::string summary =
      std::string("best cost ").append(grouped(static_cast<double>(last.bestCost)));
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
  summary.append(", first reached in stage ").append(grouped(static_cast<double>(reached)));
  svg << "<text id=\"summary\" x=\"" << number(kLeft) << "\" y=\"" << number(kSummaryY)
      << "\" font-size=\"12\">" << summary << "</text>\n</svg>\n";
  return svg.str();
}

}  // namespace orvalen::kit
