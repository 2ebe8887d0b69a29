#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen::kit {

struct OptionDefinition {
  std::string_view name;  // long name, without the dashes
  char shortName = '\0';  // 0 for none
  bool takesValue = false;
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

}  // namespace orvalen::kit
