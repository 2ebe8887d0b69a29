/*
 * Checks how help text is laid out, from a single row up to the help of the whole kit. Rows go
 * through helpRows, made-up option definitions through optionRows, and a Command puts its
 * description, options and notes together in help(). The same made-up definitions are then parsed,
 * since the value name shown in the help also decides whether an option takes a value. The last
 * two tests run the kit and compare its output with the commands in the registry.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

TEST(KitHelpLayout, RowsStartTheirTextAtTheColumn) {
  struct Case {
    const char* what;
    HelpRow row;
    std::size_t column;
    const char* expected;
  };
  // A row is an indent of two, the label, and at least two blanks before the column. With column
  // 8, abcd ends at 6 and keeps its text beside it; abcde ends at 7, so the text moves to the next
  // line. Further lines of a text are indented to the column as well, and a row without text gets
  // no trailing blanks.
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
    // helpRows takes a sequence of rows, so the single row is wrapped in an array.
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
  // The kWithNext row has no line of its own: its label is put before that of y, and the joined
  // label is 18 characters long. With the indent that makes 20, which leaves no blanks before
  // column 20, so the text goes below. The kUnlisted option does not appear.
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
  // An empty value name makes an option a flag, which refuses a value; a name such as DIR makes it
  // need one. A short letter reads the following argument as its value just as the long name does.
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
      // The one entry is taken by position because the cases use different options. The size check
      // before it makes sure that there is an entry to look at.
      EXPECT_EQ(parsed.values.begin()->second, c.value) << c.arguments[0];
    }
  }
}

TEST(KitHelpLayout, ACommandsHelpIsItsDescriptionOptionsAndNotes) {
  constexpr OptionDefinition kOptions[] = {{"flag", '\0', "", "a flag"}, kHelpOption};
  // At column 12 the label of the help option, 12 characters with its indent, has no room left and
  // puts its text on the next line. The notes follow after a blank line.
  const Command withNotes{.name = "demo",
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
  // Without notes the help ends with the last option and adds no blank line. Without an
  // optionColumn the texts start at column 19, where both labels fit.
  const Command withoutNotes{.name = "demo", .description = "usage: demo\n", .options = kOptions};
  EXPECT_EQ(withoutNotes.help(),
            "usage: demo\n"
            "\n"
            "options:\n"
            "  --flag           a flag\n"
            "  -h, --help       show this help\n");
}

TEST(KitRegistry, TheKitsHelpListsEachCommandInItsOrder) {
  const std::vector<std::string_view> expected = {
      "import-bookshelf", "export-pl", "draw", "run",     "sweep",
      "sweep-merge",      "evaluate",  "view", "animate", "place"};
  std::vector<std::string_view> names;
  for (const Command* command : registeredCommands()) {
    names.push_back(command->name);
  }
  EXPECT_EQ(names, expected);

  const Result help = kit({"--help"});
  ASSERT_EQ(help.status, 0);
  const std::size_t start = help.out.find("\ncommands:\n");
  const std::size_t end = help.out.find("\n\noptions:\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The cut begins behind the heading's 11 characters and ends after the last row's line feed, so
  // getline sees nothing but command rows.
  std::istringstream listed(help.out.substr(start + 11, end + 1 - (start + 11)));
  std::string line;
  for (const Command* command : registeredCommands()) {
    ASSERT_TRUE(std::getline(listed, line)) << command->name;
    // Two spaces in, the name, and the summary from the column the longest
    // name leaves two spaces before.
    std::string row = "  " + std::string(command->name);
    // Padding to 20 characters comes from the longest name, import-bookshelf with 16, plus two
    // blanks on either side. A longer command name would move the column and need a change here.
    row.resize(std::string_view("  import-bookshelf  ").size(), ' ');
    EXPECT_EQ(line, row + std::string(command->summary));
    EXPECT_FALSE(command->summary.empty()) << command->name;
  }
  // After one row for each registered command the list must be at its end.
  EXPECT_FALSE(std::getline(listed, line)) << line;
  // With no command at all, the same help goes to standard error.
  const Result none = kit({});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, help.out);
  EXPECT_EQ(none.out, "");
}

TEST(KitRegistry, EachCommandAnswersUnderItsName) {
  for (const Command* command : registeredCommands()) {
    const std::string name(command->name);
    const Result help = kit({name, "--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_TRUE(help.out.starts_with("usage: orvalen-kit " + name + " ")) << help.out;
    EXPECT_NE(help.out.find("\n\noptions:\n"), std::string::npos) << help.out;
    const std::size_t helpRow = help.out.find("\n  -h, --help  ");
    ASSERT_NE(helpRow, std::string::npos) << help.out;
    // Offset 13 is the end of the label, behind the line feed and the indent. This accepts
    // whatever column a command chooses, as long as the text stays on the label's row.
    EXPECT_EQ(help.out.find_first_not_of(' ', helpRow + 13), help.out.find("show this help\n"))
        << help.out;
    EXPECT_EQ(help.err, "");
    const Result wrong = kit({name, "--bogus"});
    // A wrong option is a usage error with status 2, and the message names the command whose help
    // to ask for.
    EXPECT_EQ(wrong.status, 2) << name;
    EXPECT_EQ(wrong.err, "orvalen-kit " + name + ": unknown option '--bogus'\nsee 'orvalen-kit " +
                             name + " --help'\n");
  }
}

}  // namespace
}  // namespace orvalen::kit
