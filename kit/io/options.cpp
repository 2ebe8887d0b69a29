/*
 * Parses command lines against a table of option definitions and lays out help text from the same
 * table. parseOptions walks the arguments once, sorting them into positionals and values keyed by
 * long name, and stops at the first error, which it leaves in the result for the caller to check.
 * optionRows builds one label per help row and hands the rows to helpRows, which aligns their
 * texts at a column.
 */
#include "kit/io/options.h"

#include <utility>

namespace orvalen::kit {

// An option given an empty value, as in --map=, yields an empty string, while an absent one yields
// nothing.
std::optional<std::string> ParsedOptions::value(std::string_view name) const {
  const auto found = values.find(name);
  if (found == values.end()) {
    return std::nullopt;
  }
  return found->second;
}

namespace {

bool looksLikeNumber(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '-' &&
         ((argument[1] >= '0' && argument[1] <= '9') || argument[1] == '.');
}

// Searches by long name when shortName is '\0', otherwise by letter alone; the letter test needs
// its guard because '\0' also marks definitions without a short form.
const OptionDefinition* findDefinition(std::span<const OptionDefinition> definitions,
                                       std::string_view name, char shortName) {
  for (const OptionDefinition& definition : definitions) {
    if ((shortName == '\0' && definition.name == name) ||
        (shortName != '\0' && definition.shortName == shortName)) {
      return &definition;
    }
  }
  return nullptr;
}

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> arguments,
                           std::span<const OptionDefinition> definitions) {
  ParsedOptions parsed;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone dash and an empty argument are positional too, being shorter than two characters.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-' || looksLikeNumber(argument)) {
      parsed.positional.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const bool isLong = argument[1] == '-';
    std::string_view name = isLong ? argument.substr(2) : argument.substr(1, 1);
    std::optional<std::string_view> inlineValue;
    if (isLong) {
      // Split at the first equals sign, so --output=a=b gives the value a=b.
      if (const auto equals = name.find('='); equals != std::string_view::npos) {
        inlineValue = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
    } else if (argument.size() > 2) {
      // The rest of a short option is its value, so -oF means F; letters cannot be bundled, and
      // -hx fails because h takes no value.
      inlineValue = argument.substr(2);
    }
    const OptionDefinition* definition = findDefinition(definitions, name, isLong ? '\0' : name[0]);
    if (definition == nullptr) {
      parsed.error = "unknown option '" + std::string(argument) + "'";
      return parsed;
    }
    std::string value;
    if (definition->takesValue()) {
      if (inlineValue) {
        value = std::string(*inlineValue);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, even with a leading dash, and the
        // increment keeps the loop from reading it again.
        value = std::string(arguments[++i]);
      } else {
        parsed.error = "option '--" + std::string(definition->name) + "' needs a value";
        return parsed;
      }
    } else if (inlineValue) {
      parsed.error = "option '--" + std::string(definition->name) + "' takes no value";
      return parsed;
    }
    // A second value would silently replace the first.
    if (!parsed.values.emplace(std::string(definition->name), value).second) {
      parsed.error = "option '--" + std::string(definition->name) + "' is given twice";
      return parsed;
    }
  }
  return parsed;
}

std::string helpRows(std::span<const HelpRow> rows, std::size_t column) {
  constexpr std::size_t kIndent = 2;
  constexpr std::size_t kLeastGap = 2;
  std::string text;
  for (const HelpRow& row : rows) {
    text.append(kIndent, ' ').append(row.label);
    if (row.text.empty()) {
      text.append(1, '\n');
      continue;
    }
    // With column 14, a label of 10 characters just fits (2 + 10 + 2) and one of 11 moves its text
    // to the next line. The test also keeps the subtraction below from wrapping.
    if (kIndent + row.label.size() + kLeastGap <= column) {
      text.append(column - kIndent - row.label.size(), ' ');
    } else {
      text.append(1, '\n').append(column, ' ');
    }
    for (std::size_t start = 0;;) {
      const std::size_t end = row.text.find('\n', start);
      text.append(row.text.substr(start, end - start)).append(1, '\n');
      if (end == std::string_view::npos) {
        break;
      }
      start = end + 1;
      text.append(column, ' ');
    }
  }
  return text;
}

std::string optionRows(std::span<const OptionDefinition> definitions, std::size_t column) {
  std::vector<std::string> labels;
  std::vector<std::string_view> texts;
  // Lives across iterations: a kWithNext option leaves its part here for the next listed option to
  // extend.
  std::string label;
  for (const OptionDefinition& definition : definitions) {
    if (definition.row == OptionRow::kUnlisted) {
      continue;
    }
    if (!label.empty()) {
      label += ", ";
    }
    if (definition.shortName != '\0') {
      label.append(1, '-').append(1, definition.shortName).append(", ");
    }
    label.append("--").append(definition.name);
    if (definition.takesValue()) {
      label.append(1, ' ').append(definition.valueName);
    }
    if (definition.row == OptionRow::kOwn) {
      labels.push_back(std::move(label));
      texts.push_back(definition.help);
      // A moved-from string has no specified content, so it is cleared for the emptiness test
      // above to hold.
      label.clear();
    }
  }
  // A last option marked kWithNext has no row to join, so its label is printed without text.
  if (!label.empty()) {
    labels.push_back(std::move(label));
    texts.emplace_back();
  }
  // HelpRow only views the labels, so rows are built once the vector has stopped growing; a
  // reallocation would leave the views dangling.
  std::vector<HelpRow> rows;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    rows.push_back({labels[i], texts[i]});
  }
  return helpRows(rows, column);
}

}  // namespace orvalen::kit
