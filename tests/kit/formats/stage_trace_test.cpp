// The trace of a run on its own: the CSV it writes, worked out by hand, and
// what its reader gives back or refuses.
#include "kit/formats/stage_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/text_input.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kHeader =
    "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,row_window,"
    "column_window4\n";

std::optional<std::vector<TracedStage>> readText(const std::string& text, std::string& error) {
  TextInput input("t.csv", text);
  return readTrace(input, error);
}

// Fixed values fill the fields that are not arguments; 2 accepted of 3 moves is the 0.666667 of
// the rows below.
StageRecord stage(std::int32_t number, double temperature, std::int64_t cost, std::int64_t best) {
  StageRecord s;
  s.stage = number;
  s.temperature = temperature;
  s.effort = 7;
  s.moves = 3;
  s.accepted = 2;
  s.endCost = cost;
  s.bestCost = best;
  s.rowWindow = 4;
  s.columnWindow4 = 12;
  return s;
}

TEST(KitStageTrace, WritesAHeaderAndARowPerStage) {
  // A stage without moves must write a rate of 0, not the result of 0 / 0. The expected rows also
  // show that 0.1 takes seventeen significant digits while 65536 is written without padding.
  StageRecord idle = stage(2, 65536, -5, -9);
  idle.moves = 0;
  idle.accepted = 0;
  EXPECT_EQ(traceOf({stage(1, 0.1, 40, 38), idle}),
            std::string(kHeader) +
                "1,0.10000000000000001,7,3,2,0.666667,40,38,4,12\n"
                "2,65536,7,0,0,0.000000,-5,-9,4,12\n");
  EXPECT_EQ(traceOf({}), kHeader);
}

// Temperatures need all their digits, costs their sign.
TEST(KitStageTrace, ReadsBackTheStagesItWrote) {
  constexpr std::int64_t kLargest = INT64_MAX;
  // 1/3 has no finite decimal form and 5e-324 is the smallest positive double. Stage 40 after
  // stage 4 shows that the numbers must rise but may leave gaps.
  const std::vector<StageRecord> stages = {
      stage(1, 65536, kLargest, kLargest), stage(2, 0.1, -kLargest, -kLargest),
      stage(3, 1.0 / 3, 0, -1), stage(4, 1e-300, 5, 5), stage(40, 5e-324, 17, -1)};
  std::string error;
  // Blank lines after the last row, even one holding spaces, are passed over by the reader.
  const auto read = readText(traceOf(stages) + "\n  \n", error);
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(read->size(), stages.size());
  for (std::size_t k = 0; k < stages.size(); ++k) {
    EXPECT_EQ((*read)[k].stage, stages[k].stage);
    EXPECT_EQ((*read)[k].temperature, stages[k].temperature) << k;
    EXPECT_EQ((*read)[k].cost, stages[k].endCost) << k;
    EXPECT_EQ((*read)[k].bestCost, stages[k].bestCost) << k;
  }
}

TEST(KitStageTrace, RefusesTextNoRunWrites) {
  const std::string header(kHeader);
  const std::string row = "1,100,7,3,2,0.666667,40,38,4,12\n";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "t.csv line 0: expected the header of a trace"},
      {"stage,cost\n1,5\n", "t.csv line 1: expected the header of a trace"},
      {header + row + row, "t.csv line 3: the stages of a trace come in order"},
      {header + "0,100,7,3,2,0.666667,40,38,4,12\n",
       "t.csv line 2: expected a stage of the trace: ten fields, as run --trace writes"},
      {header + "1,100,7,3,2,0.666667,40,38,4,12,9\n",
       "t.csv line 2: expected a stage of the trace: ten fields, as run --trace writes"},
      {header + "1,hot,7,3,2,0.666667,40,38,4,12\n",
       "t.csv line 2: expected a stage of the trace: ten fields, as run --trace writes"},
      {header + "1,100,7,3,2,0.666667,40,3.8,4,12\n",
       "t.csv line 2: expected a stage of the trace: ten fields, as run --trace writes"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(readText(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace orvalen::kit
