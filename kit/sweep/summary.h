#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/formats/sweep_table.h"

// What the rows of a sweep come to, as sweep and sweep-merge print it.
namespace orvalen::kit {

// Runs, failures (rows without a placement), the best and worst cost with
// their seeds (the lowest seed among equals), median, mean and sample
// standard deviation of the costs. `planned`: the runs asked for.
std::string formatSummary(const std::vector<SweepRow>& rows, std::uint64_t planned);

// The best row: the lowest cost, the lowest seed among equals.
std::optional<std::size_t> bestRow(const std::vector<SweepRow>& rows);

}  // namespace orvalen::kit
