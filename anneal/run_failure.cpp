/*
 * Picks a message by the failure's kind: fixed texts are copied into a new string, the others are
 * built from the failure's numbers.
 */
#include "anneal/run_failure.h"

#include "model/messages.h"

namespace orvalen {

std::string describe(const RunFailure& failure) {
  switch (failure.kind) {
    case RunFailure::Kind::kInfiniteTemperature:
      return std::string(messages::kInfiniteTemperature);
    case RunFailure::Kind::kCostOutOfRange:
      return std::string(messages::kCostOutOfRange);
    case RunFailure::Kind::kOutOfMemory:
      return std::string(messages::kOutOfMemory);
    case RunFailure::Kind::kCellNotFound:
      return messages::cellNotFound(failure.first);
    case RunFailure::Kind::kCellsNotFound:
      return messages::cellsNotFound(failure.first, failure.second);
    // The reach goes first, then the row, still counted from 0.
    case RunFailure::Kind::kUnreachableRows:
      return messages::unreachableRows(failure.first, failure.second);
  }
  // Reached only when `kind` holds no named value, since each enumerator returns above.
  return std::string(messages::kOutOfMemory);
}

}  // namespace orvalen
