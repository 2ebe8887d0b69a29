#pragma once

#include <cstdint>
#include <string>

namespace orvalen {

// Why a run could not go on, with the numbers its message names. The run
// returns it; the program that drives the run decides where the message goes.
struct RunFailure {
  enum class Kind {
    kInfiniteTemperature,  // a starting temperature that never cools to 1.0
    kCostOutOfRange,       // weights whose cost could leave the 64-bit range
    kOutOfMemory,          // storage that could not be obtained
    kCellNotFound,         // a displacement drew `first`, which no placed cell carries
    kCellsNotFound,        // a swap drew `first` and `second`, one of them on no placed cell
    kUnreachableRows,      // a row reach `first` from row `second` (from 0) can never land
  };
  Kind kind = Kind::kOutOfMemory;
  std::int32_t first = 0;
  std::int32_t second = 0;

  friend bool operator==(const RunFailure&, const RunFailure&) = default;
};

// The message the placer writes for a failure, ending in a line feed.
std::string describe(const RunFailure& failure);

}  // namespace orvalen
