// The cost curve read back as a viewer would: its start, best cost and
// acceptance where the stages put them, readable labels on ordinary and
// degenerate runs, and what run's pictures tell of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "design/report.h"
#include "kit/pictures/cost_curve.h"
#include "kit_support.h"
#include "svg_reader.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

StageRecord stage(std::int32_t number, double temperature, std::int64_t moves,
                  std::int64_t accepted, std::int64_t cost, std::int64_t best) {
  StageRecord s;
  s.stage = number;
  s.temperature = temperature;
  s.moves = moves;
  s.accepted = accepted;
  s.endCost = cost;
  s.bestCost = best;
  return s;
}

// Where a value stands on an axis whose tick labels say it: a line through
// two of them (their text sits 4 below the value's height).
double heightOn(const std::vector<Element>& ticks, double value) {
  const double v0 = valueOf(ticks.front().text), v1 = valueOf(ticks.back().text);
  const double y0 = ticks.front().number("y") - 4, y1 = ticks.back().number("y") - 4;
  return y0 + (value - v0) * (y1 - y0) / (v1 - v0);
}

TEST(CostCurve, MarksStartBestCostAndAcceptance) {
  // From 1,000: stage 1 improves to 900, stage 2 wanders to 950, stage 3 improves to 800.
  const std::vector<StageRecord> stages = {
      stage(1, 100, 10, 5, 900, 900), stage(2, 80, 10, 10, 950, 900), stage(3, 64, 4, 1, 800, 800)};
  const auto all = elementsOf(drawCurve(stages, CurveView{"runs/d.net", "seed 9", 1000}));
  EXPECT_EQ(all[1].text, "orvalen annealing of d.net: cost, best cost and accepted moves by stage");
  const auto costTicks = select(all, "text", "cost-tick");
  const auto rateTicks = select(all, "text", "rate-tick");
  ASSERT_GE(costTicks.size(), 2u);
  EXPECT_EQ(textsOf(rateTicks), (std::vector<std::string>{"0 %", "25 %", "50 %", "75 %", "100 %"}));
  const auto stageTicks = select(all, "text", "stage-tick");
  EXPECT_EQ(textsOf(stageTicks), (std::vector<std::string>{"start", "1", "2", "3"}));
  EXPECT_EQ(textsOf(select(all, "text", "stage-temperature")),
            (std::vector<std::string>{"100", "80", "64"}));
  std::vector<std::string> temperatures = textsOf(select(all, "text", "temperature-tick"));
  std::sort(temperatures.begin(), temperatures.end());
  EXPECT_EQ(temperatures, (std::vector<std::string>{"100", "64"}));

  const auto y = [&](double cost) { return heightOn(costTicks, cost); };
  const auto x = [&](std::size_t stageNumber) { return stageTicks[stageNumber].number("x"); };
  // The start: a line at 1,000 and its label.
  const auto start = select(all, "text", "", "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0].text, "start 1,000");
  // The best cost steps down at stages 1 and 3, where the marks are.
  const std::string best = select(all, "path", "best").at(0)["d"];
  // "M x y", then "H x V y" for each stage: the heights are the first y and each V.
  std::vector<double> levels;
  levels.push_back(std::stod(best.substr(best.find(' ') + 1)));
  for (std::size_t at = best.find('V'); at != std::string::npos; at = best.find('V', at + 1))
    levels.push_back(std::stod(best.substr(at + 1)));
  ASSERT_EQ(levels.size(), 4u) << best;
  for (const auto& [k, cost] : {std::pair{0, 1000.0}, {1, 900.0}, {2, 900.0}, {3, 800.0}}) {
    EXPECT_NEAR(levels[static_cast<std::size_t>(k)], y(cost), 0.02) << k;
  }
  const auto marks = select(all, "circle", "", "improvements");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_NEAR(marks[0].number("cx"), x(1), 0.02);
  EXPECT_NEAR(marks[0].number("cy"), y(900), 0.02);
  EXPECT_NEAR(marks[1].number("cx"), x(3), 0.02);
  EXPECT_NEAR(marks[1].number("cy"), y(800), 0.02);
  // Accepted: 5 of 10, 10 of 10, 1 of 4.
  const auto rates = select(all, "circle", "", "acceptance-points");
  ASSERT_EQ(rates.size(), 3u);
  const double none = rateTicks.front().number("y") - 4, every = rateTicks.back().number("y") - 4;
  // 0 % at the foot of the panel, 100 % at its head.
  const auto panel = std::find_if(all.begin(), all.end(),
                                  [](const Element& e) { return e["id"] == "acceptance-panel"; });
  ASSERT_NE(panel, all.end());
  EXPECT_DOUBLE_EQ(none, panel->number("y") + panel->number("height"));
  EXPECT_DOUBLE_EQ(every, panel->number("y"));
  for (const auto& [k, rate] : {std::pair{0, 0.5}, {1, 1.0}, {2, 0.25}}) {
    EXPECT_NEAR(rates[static_cast<std::size_t>(k)].number("cy"), none + rate * (every - none),
                0.02);
    EXPECT_NEAR(rates[static_cast<std::size_t>(k)].number("cx"), x(static_cast<std::size_t>(k) + 1),
                0.02);
  }
  const auto summary =
      std::find_if(all.begin(), all.end(), [](const Element& e) { return e["id"] == "summary"; });
  ASSERT_NE(summary, all.end());
  EXPECT_EQ(summary->text,
            "best cost 800 (20.0 % below the start, 1,000), first reached in stage 3");
}

TEST(CostCurve, DegenerateRunsStayReadable) {
  struct Case {
    const char* what;
    std::vector<StageRecord> stages;
    std::optional<std::int64_t> start;
  };
  std::vector<StageRecord> long_;
  for (int s = 1; s <= 3000; ++s)
    long_.push_back(stage(s, 1e300 * std::pow(0.8, s), s, s / 2, 5000 - s, 5000 - s));
  const Case cases[] = {
      {"a flat run",
       {stage(1, 10, 5, 0, 4457256, 4457256), stage(2, 8, 5, 0, 4457256, 4457256),
        stage(3, 6.4, 5, 0, 4457256, 4457256)},
       4457256},
      {"a flat run at 0", {stage(1, 10, 5, 0, 0, 0), stage(2, 8, 5, 0, 0, 0)}, 0},
      {"one stage", {stage(1, 1.25, 7, 3, 90, 90)}, 100},
      {"one stage, no start", {stage(1, -5, 7, 3, 90, 90)}, std::nullopt},
      {"stages without moves",
       {stage(1, 10, 4, 2, 50, 50), stage(2, 8, 0, 0, 50, 50), stage(3, 6.4, 0, 0, 50, 50),
        stage(4, 5.12, 4, 1, 40, 40), stage(5, 4.1, 0, 0, 40, 40)},
       60},
      {"no moves at all", {stage(1, 10, 0, 0, 7, 7), stage(2, 8, 0, 0, 7, 7)}, 7},
      {"the ends of the cost range",
       {stage(1, 1e300, 1, 1, INT64_MAX, INT64_MIN), stage(2, 1e-300, 1, 1, INT64_MIN, INT64_MIN)},
       INT64_MAX},
      {"3,000 stages", long_, 6000},
  };
  for (const Case& c : cases) {
    const std::string svg = drawCurve(c.stages, CurveView{"d.net", "", c.start});
    const auto all = elementsOf(svg);
    ASSERT_FALSE(all.empty()) << c.what;
    const auto costTicks = select(all, "text", "cost-tick");
    const std::vector<std::string> costs = textsOf(costTicks);
    EXPECT_GE(costs.size(), 2u) << c.what;
    EXPECT_TRUE(allDistinct(costs)) << c.what << ": " << ::testing::PrintToString(costs);
    for (std::size_t k = 1; k < costTicks.size(); ++k) {
      EXPECT_GT(valueOf(costTicks[k].text), valueOf(costTicks[k - 1].text)) << c.what;
      EXPECT_LT(costTicks[k].number("y"), costTicks[k - 1].number("y")) << c.what;
    }
    // Every cost stands inside the axis.
    for (const StageRecord& s : c.stages) {
      for (const std::int64_t cost : {s.endCost, s.bestCost}) {
        EXPECT_LE(valueOf(costs.front()), static_cast<double>(cost)) << c.what;
        EXPECT_GE(valueOf(costs.back()), static_cast<double>(cost)) << c.what;
      }
    }
    const std::vector<std::string> stageTicks = textsOf(select(all, "text", "stage-tick"));
    EXPECT_TRUE(allDistinct(stageTicks)) << c.what << ": " << ::testing::PrintToString(stageTicks);
    EXPECT_EQ(valueOf(stageTicks.back()), static_cast<double>(c.stages.size())) << c.what;
    EXPECT_LE(stageTicks.size(), 12u) << c.what;
    EXPECT_TRUE(allDistinct(textsOf(select(all, "text", "temperature-tick")))) << c.what;
    // A point for each stage with moves, a cross for each without.
    std::size_t withMoves = 0, without = 0;
    for (const StageRecord& s : c.stages)
      (s.moves > 0 ? withMoves : without) += 1;
    if (c.stages.size() <= 100) {
      EXPECT_EQ(select(all, "circle", "", "acceptance-points").size(), withMoves) << c.what;
      EXPECT_EQ(select(all, "circle", "", "cost-points").size(), c.stages.size()) << c.what;
    }
    const auto crosses = select(all, "path", "no-moves");
    EXPECT_EQ(crosses.empty() ? 0 : testing::countOf(crosses[0]["d"], "l6 6"),
              static_cast<int>(without))
        << c.what;
    if (c.stages.size() == 1) {
      EXPECT_FALSE(select(all, "text", "value").empty()) << c.what;
    }
    EXPECT_EQ(select(all, "g", "start").size(), c.start ? 1u : 0u) << c.what;
  }
  // No stage at all: a picture that says so.
  const auto empty = elementsOf(drawCurve({}));
  EXPECT_TRUE(std::any_of(empty.begin(), empty.end(),
                          [](const Element& e) { return e.text == "no stage ran"; }));
}

TEST(CostCurve, LabelsAreReadable) {
  // Five stages from 1e300 down by a factor of 10, costs from 4,461,256 down
  // by 1,000: the log axis ticks fall on the stages' temperatures; the cost
  // axis spans 10 % of the cost, on round values with their digits grouped.
  std::vector<StageRecord> stages;
  for (int s = 0; s < 5; ++s) {
    StageRecord record;
    record.stage = s + 1;
    record.temperature = 1e300 / std::pow(10.0, s);
    record.endCost = 4461256 - 1000 * s;
    record.bestCost = record.endCost;
    stages.push_back(record);
  }
  const auto curve = elementsOf(drawCurve(stages));
  const auto labels = [](const std::vector<Element>& all, const std::string& cssClass) {
    return textsOf(select(all, "text", cssClass));
  };
  EXPECT_EQ(labels(curve, "").front(),
            "orvalen annealing: cost, best cost and accepted moves by stage");
  EXPECT_EQ(labels(curve, "cost-tick"),
            (std::vector<std::string>{"4,200,000", "4,300,000", "4,400,000", "4,500,000",
                                      "4,600,000", "4,700,000"}));
  EXPECT_EQ(labels(curve, "temperature-tick"),
            (std::vector<std::string>{"1.0e296", "1.0e297", "1.0e298", "1.0e299", "1.0e300"}));
  EXPECT_EQ(labels(curve, "stage-tick"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(labels(curve, "stage-temperature"),
            (std::vector<std::string>{"1.0e300", "1.0e299", "1.0e298", "1.0e297", "1.0e296"}));

  // Temperatures of a sane size stay in fixed point; costs at the ends of
  // the 64-bit range fall between round ticks written whole.
  stages = {StageRecord{1, 250.5, 1, 1, 1, 1, 1, INT64_MAX, INT64_MIN},
            StageRecord{2, 0.5, 1, 1, 1, 1, 1, 0, 0}};
  const auto ends = elementsOf(drawCurve(stages));
  EXPECT_EQ(
      labels(ends, "cost-tick"),
      (std::vector<std::string>{"-10,000,000,000,000,000,000", "-5,000,000,000,000,000,000", "0",
                                "5,000,000,000,000,000,000", "10,000,000,000,000,000,000"}));
  EXPECT_EQ(labels(ends, "stage-temperature"), (std::vector<std::string>{"250.5", "0.5"}));
  EXPECT_EQ(labels(ends, "temperature-tick"), (std::vector<std::string>{"1", "10", "100"}));
}

TEST(CostCurve, RunPicturesNameTheDesignSeedAndParameters) {
  // In file order C1 to C4 fill columns 0 to 3 of row 1: N1 (3) over columns
  // 0 to 2 spans 8, N2 (1) over 0 to 3 spans 12: the run starts at 36.
  Folder design;
  design.write("x.net", "20\nN1 3\nN2 1\nC1 N1 N2\nC2 N2 N1\nC3 N1 N1\nC4 N2 N2\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string subtitle;  // "{M}" for the M the budget chose
  };
  const Case cases[] = {
      {{"--seed", "3", design.file("x.net")}, "seed 3, T0 65536, M 10, Beta 1.05"},
      {{"--seed", "4", design.file("x.net"), "200", "7", "1.5"}, "seed 4, T0 200, M 7, Beta 1.5"},
      {{design.file("x.net"), "2.5e3"}, "seed 7, T0 2500, M 10, Beta 1.05"},  // the clock's seed
      {{"--seed", "5", "--moves-per-cell", "30", design.file("x.net")},
       "seed 5, T0 65536, M {M}, Beta 1.05"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"run", "--svg", design.file("p.svg"), "--curve",
                                          design.file("c.svg")};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result r = kit(arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string subtitle = c.subtitle;
    if (const std::size_t m = subtitle.find("{M}"); m != std::string::npos) {
      const std::size_t chosen = r.err.find("M = ");
      ASSERT_NE(chosen, std::string::npos) << r.err;
      subtitle.replace(m, 3, std::to_string(std::stoi(r.err.substr(chosen + 4))));
    }
    const auto report = parseFinalReport(r.out);
    ASSERT_TRUE(report);
    for (const std::string picture : {"p.svg", "c.svg"}) {
      const auto all = elementsOf(readFile(design.file(picture)).value_or(""));
      std::map<std::string, std::string> texts;
      for (const Element& e : all)
        if (!e["id"].empty())
          texts[e["id"]] = e.text;
      EXPECT_EQ(texts["subtitle"], subtitle) << picture;
      EXPECT_NE(texts["title"].find(" of x.net"), std::string::npos) << texts["title"];
      if (picture == "c.svg") {
        const auto start = select(all, "text", "", "start");
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].text, "start 36");
      } else {
        EXPECT_TRUE(texts["title"].ends_with(", cost " + std::to_string(report->cost)))
            << texts["title"];
      }
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
