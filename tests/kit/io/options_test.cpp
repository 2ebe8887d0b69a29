// Options and their help rows: the layout of the rows, the values options
// take, and option numbers as whole numbers in range.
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

// Three movable nodes a, b, c on two nets n1 (a b) and n2 (b c).
const std::string kNodes = "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n";
// The number after each NetDegree counts the pin lines that follow it, so a net that gains or
// loses a pin needs both changed.
const std::string kNets =
    "UCLA nets 1.0\nNetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n c B\n";

// A label is indented by two and shares its line with the text only if at least two spaces remain
// before the column. At column 8, "  abcd" ends at 6 and stays, while "  abcde" ends at 7 and
// sends its text to the next line. Later lines of a text start at the column too, and an empty
// text leaves no trailing spaces.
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
    // An array of one row, so each layout is checked apart from the others.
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
  // The kWithNext row x shares a line with y and the text of y, and the unlisted alias leaves no
  // line. The joined label is 20 characters with its indent, so it wraps even at column 20. At 14,
  // "  -o, --out F" takes 13 and wraps, while "  --last DIR" takes 12 and just fits.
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

// An empty value name in the definition makes a flag, which refuses "=1"; any other name makes a
// value required.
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
      // Stops the test when the count is wrong, since begin() of an empty container must not be
      // dereferenced below.
      ASSERT_EQ(parsed.values.size(), 1u) << c.arguments[0];
      EXPECT_EQ(parsed.values.begin()->second, c.value) << c.arguments[0];
    }
  }
}

TEST(KitInputs, OptionNumbersAreWholeNumbersInRange) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string nets = "--nets takes a whole number from 0 to 2147483647";
  const std::string width = "--width takes a whole number from 4 to 2147483647";
  // This test never creates n or r, so the number has to be refused before either is read.
  const std::vector<std::string> draw = {"draw", "n", "r", "-o", "x.svg"};
  // Here --nets names a file, whereas for draw it is a number; hence --width is the number tested
  // on this command.
  const std::vector<std::string> import = {"import-bookshelf", "--nodes", folder.file("d.nodes"),
                                           "--nets", folder.file("d.nets")};
  // Both lists are taken by value, so draw and import stay unchanged from case to case.
  auto with = [](std::vector<std::string> arguments, std::vector<std::string> more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The bounds are probed one step outside: -1 and 2147483648 for --nets, 3 for --width. The
  // twenty nines would overflow even 64 bits. The repeated options carry valid numbers, so only
  // the repetition can be at fault, and "--width=8" counts as the same option as "--width 8".
  const Case cases[] = {
      {with(draw, {"--nets", "abc"}), nets},
      {with(draw, {"--nets", "2x"}), nets},
      {with(draw, {"--nets", ""}), nets},
      {with(draw, {"--nets", "-1"}), nets},
      {with(draw, {"--nets", "+2"}), nets},
      {with(draw, {"--nets", "2147483648"}), nets},
      {with(draw, {"--nets=1.0"}), nets},
      {with(import, {"--width", "12x"}), width},
      {with(import, {"--width", "3"}), width},
      {with(import, {"--width", " 12"}), width},
      {with(import, {"--width", "99999999999999999999"}), width},
      {with(draw, {"--nets", "1", "--nets", "2"}), "option '--nets' is given twice"},
      {with(import, {"--width=8", "--width", "8"}), "option '--width' is given twice"},
  };
  for (const Case& c : cases) {
    const Result r = kit(c.arguments);
    const std::string command = c.arguments.front();
    // Bad arguments end with status 2, unlike the status 1 expected for files that cannot be
    // written.
    EXPECT_EQ(r.status, 2) << c.arguments.back();
    EXPECT_EQ(r.err, "orvalen-kit " + command + ": " + c.err + "\nsee 'orvalen-kit " + command +
                         " --help'\n")
        << c.arguments.back();
  }
}

}  // namespace
}  // namespace orvalen::kit
