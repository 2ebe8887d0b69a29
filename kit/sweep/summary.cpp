/*
 * Reduces the rows of a sweep to the index of its best row and to a printable text of statistics.
 * Rows without a cost count as failures and stay out of the cost figures. The text is built from
 * sorted pointers to the other rows, so the caller's vector keeps its order.
 */
#include "kit/sweep/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvalen::kit {
namespace {

// A whole number, or a half for the median of an even count.
std::string halfNumber(long double value) {
  char text[64];
  if (value == std::floor(value)) {
    std::snprintf(text, sizeof text, "%.0Lf", value);
  } else {
    std::snprintf(text, sizeof text, "%.1Lf", value);
  }
  return text;
}

}  // namespace

std::optional<std::size_t> bestRow(const std::vector<SweepRow>& rows) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SweepRow& row = rows[i];
    // best only ever holds the index of a row with a cost, so dereferencing that cost is valid;
    // without such a row the result stays empty.
    if (row.cost && (!best || *row.cost < *rows[*best].cost ||
                     (*row.cost == *rows[*best].cost && row.seed < rows[*best].seed))) {
      best = i;
    }
  }
  return best;
}

std::string formatSummary(const std::vector<SweepRow>& rows, std::uint64_t planned) {
  std::vector<const SweepRow*> placed;
  for (const SweepRow& row : rows) {
    if (row.cost) {
      placed.push_back(&row);
    }
  }
  // Planned runs without a row are not failures: 8 rows of 10 planned, 6 with a cost, give 2
  // failures.
  std::string text = "runs: " + std::to_string(rows.size()) + " of " + std::to_string(planned) +
                     "\nfailures: " + std::to_string(rows.size() - placed.size()) + "\n";
  if (placed.empty()) {
    return text + "best: none\n";
  }
  // Lowest cost first, the lowest seed first among equals.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const SweepRow* a, const SweepRow* b) { return *a->cost < *b->cost; });
  // Among equal highest costs back() is merely the last in input order, so the scan finds the
  // lowest seed.
  const SweepRow* worst = placed.back();
  for (const SweepRow* row : placed) {
    if (*row->cost == *worst->cost && row->seed < worst->seed) {
      worst = row;
    }
  }
  const std::size_t n = placed.size();
  // Costs 2, 3, 4, 9 average indices 1 and 2 to 3.5; casting first keeps the sum out of integer
  // arithmetic.
  const long double median =
      n % 2 == 1 ? static_cast<long double>(*placed[n / 2]->cost)
                 : (static_cast<long double>(*placed[n / 2 - 1]->cost) + *placed[n / 2]->cost) / 2;
  long double sum = 0;
  for (const SweepRow* row : placed) {
    sum += static_cast<long double>(*row->cost);
  }
  const long double mean = sum / static_cast<long double>(n);
  long double squares = 0;
  for (const SweepRow* row : placed) {
    const long double d = static_cast<long double>(*row->cost) - mean;
    squares += d * d;
  }
  // A single cost reports 0 rather than dividing 0 by 0; costs 2 and 4 give the root of 2, printed
  // as 1.41.
  const long double deviation = n > 1 ? std::sqrt(squares / static_cast<long double>(n - 1)) : 0.0L;
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "mean: %.2Lf\nstandard deviation: %.2Lf\n", mean,
                deviation);
  return text + "best: " + std::to_string(*placed.front()->cost) + " (seed " +
         std::to_string(placed.front()->seed) + ")\nworst: " + std::to_string(*worst->cost) +
         " (seed " + std::to_string(worst->seed) + ")\nmedian: " + halfNumber(median) + "\n" +
         numbers;
}

}  // namespace orvalen::kit
