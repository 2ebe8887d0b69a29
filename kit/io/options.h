#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen::kit {

// How an option shows in its command's help.
enum class OptionRow {
  kOwn,
  kWithNext,  // its name joins the next option's row, whose text it shares
  kUnlisted,  // another spelling, which the text of the option it stands for names
};

struct OptionDefinition {
  std::string_view name;            // long name, without the dashes
  char shortName = '\0';            // 0 for none
  std::string_view valueName = {};  // its value as the help names it (F, DIR); empty: takes none
  std::string_view help = {};       // its lines, without the last line feed
  OptionRow row = OptionRow::kOwn;

  constexpr bool takesValue() const { return !valueName.empty(); }
};

// Long options (--name value, --name=value), their one-letter forms, and
// positional arguments; "--" ends the options. A dash followed by a digit or
// a point is a positional number, not an option. An option given twice is an
// error.
struct ParsedOptions {
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> positional;
  std::string error;  // empty when the arguments parse

  bool has(std::string_view name) const { return values.contains(name); }
  std::optional<std::string> value(std::string_view name) const;
};

ParsedOptions parseOptions(std::span<const std::string_view> arguments,
                           std::span<const OptionDefinition> definitions);

// A row of a help's list: a label two spaces in and its text from `column`
// on, each further line of the text below at the column. A label that would
// leave fewer than two spaces before the column stands on a line of its own.
struct HelpRow {
  std::string_view label;
  std::string_view text;
};
std::string helpRows(std::span<const HelpRow> rows, std::size_t column);

// The rows of a command's options as its help lists them, in their order:
// "-o, --output F", its value's name after each, an unlisted option left
// out and options that share a row joined by ", ".
std::string optionRows(std::span<const OptionDefinition> definitions, std::size_t column);

}  // namespace orvalen::kit
