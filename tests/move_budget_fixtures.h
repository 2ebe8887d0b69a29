#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// What the tests of the move budget share: a schedule's moves counted by
// hand, a small netlist, and the choice the commands report.
namespace orvalen::kit {

// The moves of a schedule summed stage by stage, for efforts that stay well
// inside the int32 range.
inline std::int64_t movesByHand(double T0, std::int64_t M, double Beta) {
  std::int64_t moves = 0;
  std::int64_t effort = M;
  double temperature = T0;
  do {
    moves += effort > 0 ? effort : 1;
    temperature *= 0.8;
    effort = static_cast<std::int64_t>(std::ceil(static_cast<double>(effort) * Beta));
  } while (temperature > 1.0);
  return moves;
}

// 6 cells on 5 columns: a run of a few thousand moves takes no time.
inline const char* const kSixCells =
    "20\nN1 3\nN2 1\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\nC6 N1 N3\n";
// The same cells with their first two net lines out of order: a reading
// warns of each.
inline const char* const kNetsOutOfOrder =
    "20\nN2 1\nN1 3\nN3 2\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N1\nC5 N2 N3\nC6 N1 N3\n";

// "M = 14 (29 moves for 6 cells)" in a line on standard error.
struct Chosen {
  std::int32_t M = 0;
  std::int64_t moves = 0;
  std::int64_t cells = 0;
};

inline std::optional<Chosen> chosenIn(const std::string& err, const std::string& command) {
  const std::size_t at = err.find("orvalen-kit " + command + ": moves per cell ");
  const std::size_t numbers = at == std::string::npos ? at : err.find(": M = ", at);
  if (numbers == std::string::npos) {
    return std::nullopt;
  }
  int M = 0;
  long long moves = 0;
  long long cells = 0;
  if (std::sscanf(err.c_str() + numbers, ": M = %d (%lld moves for %lld cell", &M, &moves,
                  &cells) != 3) {
    return std::nullopt;
  }
  return Chosen{M, moves, cells};
}

inline std::vector<std::string> joined(std::vector<std::string> first,
                                       const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

inline std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream fieldsIn(line);
    for (std::string field; std::getline(fieldsIn, field, ',');) {
      fields.push_back(field);
    }
    rows.push_back(fields);
  }
  return rows;
}

}  // namespace orvalen::kit
