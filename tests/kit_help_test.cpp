#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "kit/commands.h"
#include "kit/io/options.h"

namespace orvalen::kit {
namespace {

TEST(KitHelpLayout, RowsStartTheirTextAtTheColumn) {
  struct Case {
    const char* what;
    HelpRow row;
    std::size_t column;
    const char* expected;
  };
  const Case cases[] = {
      {"room to spare", {"-a", "one"}, 8, "  -a    one\n"},
      {"two spaces left", {"abcd", "x"}, 8, "  abcd  x\n"},
      {"one space would be left", {"abcde", "x"}, 8, "  abcde\n        x\n"},
      {"longer than the column", {"abcdefghij", "x"}, 8, "  abcdefghij\n        x\n"},
      {"text of lines",
       {"-b", "first\nsecond\nthird"},
       6,
       "  -b  first\n      second\n      third\n"},
      {"no text", {"-c", ""}, 8, "  -c\n"},
  };
  for (const Case& c : cases) {
    const HelpRow rows[] = {c.row};
    EXPECT_EQ(helpRows(rows, c.column), c.expected) << c.what;
  }
}

// Made-up options covering each part of a label and each kind of row.
constexpr OptionDefinition kMadeUp[] = {
    {"out", 'o', "F", "where"},
    {"flag", '\0', "", "a flag"},
    {"x", '\0', "X", "", OptionRow::kWithNext},
    {"y", 'y', "K/N", "both\nlines"},
    {"alias", '\0', "A", "", OptionRow::kUnlisted},
    {"last", '\0', "DIR", "at the end"},
};

TEST(KitHelpLayout, OptionRowsFollowTheDefinitions) {
  EXPECT_EQ(optionRows(kMadeUp, 20),
            "  -o, --out F       where\n"
            "  --flag            a flag\n"
            "  --x X, -y, --y K/N\n"
            "                    both\n"
            "                    lines\n"
            "  --last DIR        at the end\n");
  // At 14 only the short labels keep their row.
  EXPECT_EQ(optionRows(kMadeUp, 14),
            "  -o, --out F\n"
            "              where\n"
            "  --flag      a flag\n"
            "  --x X, -y, --y K/N\n"
            "              both\n"
            "              lines\n"
            "  --last DIR  at the end\n");
}

TEST(KitHelpLayout, TheValueNameSaysWhetherAnOptionTakesAValue) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
    std::string value;  // of the one option given, without an error
  };
  const Case cases[] = {
      {{"--flag=1"}, "option '--flag' takes no value", ""},
      {{"--flag"}, "", ""},
      {{"--last"}, "option '--last' needs a value", ""},
      {{"--last", "d"}, "", "d"},
      {{"-y", "2/3"}, "", "2/3"},
      {{"--alias", "v"}, "", "v"},  // unlisted, and still an option
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseOptions(c.arguments, kMadeUp);
    EXPECT_EQ(parsed.error, c.error) << c.arguments[0];
    if (c.error.empty()) {
      ASSERT_EQ(parsed.values.size(), 1u) << c.arguments[0];
      EXPECT_EQ(parsed.values.begin()->second, c.value) << c.arguments[0];
    }
  }
}

TEST(KitHelpLayout, ACommandsHelpIsItsDescriptionOptionsAndNotes) {
  constexpr OptionDefinition kOptions[] = {{"flag", '\0', "", "a flag"}, kHelpOption};
  const Subcommand withNotes{.name = "demo",
                             .description = "usage: demo\n",
                             .options = kOptions,
                             .notes = "more\n",
                             .optionColumn = 12};
  EXPECT_EQ(withNotes.help(),
            "usage: demo\n"
            "\n"
            "options:\n"
            "  --flag    a flag\n"
            "  -h, --help\n"
            "            show this help\n"
            "\n"
            "more\n");
  const Subcommand withoutNotes{
      .name = "demo", .description = "usage: demo\n", .options = kOptions};
  EXPECT_EQ(withoutNotes.help(),
            "usage: demo\n"
            "\n"
            "options:\n"
            "  --flag           a flag\n"
            "  -h, --help       show this help\n");
}

}  // namespace
}  // namespace orvalen::kit
