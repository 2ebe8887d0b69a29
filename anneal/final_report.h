#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace orvalen {

// The best placement, row by row from row 1 as cell numbers, and its cost.
// `rows` holds the rows up to the first empty one.
void writeFinalReport(std::ostream& out, const std::vector<std::vector<std::int32_t>>& rows,
                      std::int64_t cost);

}  // namespace orvalen
