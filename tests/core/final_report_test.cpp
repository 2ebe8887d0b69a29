/*
 * Compares the report written for a finished placement with its exact text, padding and line
 * breaks included, by capturing it in a string stream.
 */
#include "anneal/final_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvalen {
namespace {

std::string reportOf(const std::vector<std::vector<std::int32_t>>& rows, std::int64_t cost) {
  std::ostringstream out;
  writeFinalReport(out, rows, cost);
  return out.str();
}

TEST(FinalReport, FillsLabelsAndEntries) {
  // Numbers are padded to three characters and followed by a space, so C7 takes as much room as
  // C123.
  EXPECT_EQ(reportOf({{1, 2}, {3}, {7, 42, 123}}, 52),
            "\n\n\nFinal Solution:"
            "\nRow 1:    C1   C2   "
            "\nRow 2:    C3   "
            "\nRow 3:    C7   C42  C123 "
            "\n\nCost of Final Solution: 52\n");
}

TEST(FinalReport, LongNumbersWidenTheirLine) {
  std::vector<std::vector<std::int32_t>> rows(10000, {1});
  // -99 just fills the three characters; -100 and 1000 push the rest along uncut.
  rows.back() = {-99, -100, 999, 1000, 2147483647};
  const std::string report = reportOf(rows, -142);
  EXPECT_NE(report.find("\nRow 9999: C1   \nRow 10000: C-99 C-100 C999 C1000 C2147483647 \n"),
            std::string::npos);
  EXPECT_TRUE(report.ends_with("\n\nCost of Final Solution: -142\n"));
}

TEST(FinalReport, EmptyPlacementAndWideCost) {
  EXPECT_EQ(reportOf({}, 0), "\n\n\nFinal Solution:\n\nCost of Final Solution: 0\n");
  // Written as a subtraction because 9223372036854775808 alone does not fit a long long.
  EXPECT_EQ(reportOf({}, -9223372036854775807LL - 1),
            "\n\n\nFinal Solution:\n\nCost of Final Solution: -9223372036854775808\n");
}

}  // namespace
}  // namespace orvalen
