/*
 * Reads final reports, netlists, name maps and whole files for the kit, and writes name maps and
 * files back. The two parsers work on text already in memory and give up on the whole text at the
 * first malformed cell word or line, so a caller gets a complete value or nothing. Files are
 * opened in binary mode both ways, so their bytes pass through unchanged.
 */
#include "kit/placement_files.h"

#include <fstream>
#include <sstream>

#include "netlist/netlist_reader.h"
#include "netlist/number_text.h"

namespace orvalen::kit {

std::optional<FinalReport> parseFinalReport(const std::string& text) {
  const std::size_t start = text.find("Final Solution:");
  // The cost label itself ends in "Final Solution:", so in a text holding only the cost line start
  // falls inside that label. Searching on from start then finds no later label, and the text is
  // refused.
  const std::size_t costAt = text.find("Cost of Final Solution:", start);
  if (start == std::string::npos || costAt == std::string::npos) {
    return std::nullopt;
  }
  FinalReport report;
  std::istringstream lines(text.substr(start, costAt - start));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != "Row") {
      continue;
    }
    words >> word;  // "N:"
    std::vector<std::int32_t>& row = report.rows.emplace_back();
    while (words >> word) {
      if (word.size() < 2 || word[0] != 'C') {
        return std::nullopt;
      }
      row.push_back(parseDecimalInteger(std::string_view(word).substr(1)));
    }
  }
  std::istringstream cost(text.substr(costAt + std::string_view("Cost of Final Solution:").size()));
  if (!(cost >> report.cost)) {
    return std::nullopt;
  }
  return report;
}

std::optional<FinalReport> readFinalReport(const std::string& path) {
  const auto text = readFile(path);
  return text ? parseFinalReport(*text) : std::nullopt;
}

Netlist readNetlistQuietly(const std::string& path) {
  std::ostringstream warnings;
  return readNetlist(path, warnings);
}

std::optional<CellNames> parseCellNames(const std::string& text, std::string& error) {
  CellNames names;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    std::istringstream words(line);
    std::int64_t number = 0;
    std::string name;
    // Blank lines are skipped only after they are counted, so the number in an error matches the
    // file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) {
      continue;
    }
    if (!(words >> number >> name) || number < 1 || number > INT32_MAX) {
      error = "line " + std::to_string(lineNumber) + " is not 'number name'";
      return std::nullopt;
    }
    names[static_cast<std::int32_t>(number)] = name;
  }
  return names;
}

std::string formatCellNames(const CellNames& names) {
  std::string text;
  for (const auto& [number, name] : names) {
    text += std::to_string(number);
    text += ' ';
    text += name;
    text += '\n';
  }
  return text;
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << file.rdbuf();
  // An empty file sets a failure state on content, not on file, so it yields an empty string
  // rather than nothing.
  if (file.bad()) {
    return std::nullopt;
  }
  return content.str();
}

bool writeFile(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary);
  file << content;
  // Closing flushes what is still buffered, so a write that fails only then still turns the result
  // false.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace orvalen::kit
