#include "anneal/final_report.h"

#include <string>
#include <string_view>

#include "model/messages.h"

namespace orvalen {
namespace {

// Row labels take 11 characters with their newline, cell entries 5; a longer
// one widens its line.
constexpr std::size_t kLabelWidth = 11;
constexpr std::size_t kEntryWidth = 5;

// Writes prefix, number and suffix, then spaces up to `width` characters.
void writeFilled(std::ostream& out, std::string_view prefix, std::int64_t number,
                 std::string_view suffix, std::size_t width) {
  const std::string digits = std::to_string(number);
  out << prefix << digits << suffix;
  const std::size_t length = prefix.size() + digits.size() + suffix.size();
  if (length < width) {
    out << std::string(width - length, ' ');
  }
}

}  // namespace

void writeFinalReport(std::ostream& out, const std::vector<std::vector<std::int32_t>>& rows,
                      std::int64_t cost) {
  out << messages::kReportHeading;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    writeFilled(out, "\nRow ", static_cast<std::int64_t>(r) + 1, ": ", kLabelWidth);
    for (const std::int32_t number : rows[r]) {
      writeFilled(out, "C", number, " ", kEntryWidth);
    }
  }
  out << messages::kCostHeading << cost << '\n';
}

}  // namespace orvalen
