#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/placement_cost.h"
#include "kit_support.h"

// What the tests of watching a run share: a netlist whose run takes 21
// stages and 465 moves, a folder for its frames, and readers of what the
// run leaves.
namespace orvalen::kit {

// Eight cells on four nets in rows of five slots.
inline constexpr const char* kNetlist =
    "20\nN1 3\nN2 1\nN3 2\nN4 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N4\nC4 N4 N1\nC5 N1 N3\n"
    "C6 N2 N4\nC7 N1 N2 N3\nC8 N4 N4\n";
// T0 100 cools through 21 stages: 100 x 0.8^20 = 1.15 is the last above 1.0.
// Their moves from M = 10 and Beta 1.05: 10 to 21, then 23 to 39 by twos.
inline constexpr std::int32_t kStages = 21;
inline constexpr std::int64_t kMoves = 465;

inline std::vector<std::string> words(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

// The trace's rows as fields, header left out.
inline std::vector<std::vector<std::string>> traceRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    rows.push_back(words(line, ','));
  }
  return rows;
}

inline std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The cost of rows of cell numbers, costed anew: cell n is the n-th cell line.
inline std::int64_t costOf(const Netlist& netlist, const StageRows& rows) {
  std::vector<std::vector<CellId>> ids;
  for (const auto& numbers : rows) {
    auto& row = ids.emplace_back();
    for (const std::int32_t number : numbers) {
      row.push_back(number - 1);
    }
  }
  return placementCost(netlist,
                       CellLattice::withRows(netlist.columnCount(), netlist.cellCount(), ids));
}

struct Watched {
  Folder folder;
  std::string net = folder.file("design.net");
  std::string frames = folder.file("frames");
  Watched() {
    folder.write("design.net", kNetlist);
    std::filesystem::create_directories(frames);
  }
};

// The data between <script id="data" ...> and </script>.
inline std::string pageData(const std::string& page) {
  const std::string open = "<script id=\"data\" type=\"application/json\">";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) {
    return "";
  }
  const std::size_t start = from + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

}  // namespace orvalen::kit
