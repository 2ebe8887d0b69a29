// How the kit parses its command lines: options, their values in each
// spelling, numbers among the positional arguments; and each number option
// of the commands at the ends of its range, just inside and just outside.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/io/options.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// Tests parseOptions directly on this small table, then runs whole commands through kit to try the
// limits of their number options. The table has one option with a value and both spellings, one
// whose empty value name makes it a flag, and one with '\0' for its short name, which leaves it
// the long spelling alone. The direct tests compare the parsed values, positionals or error; the
// command tests tell a refused value from a later failure by status 2 and the range message.
constexpr OptionDefinition kDefinitions[] = {
    {"out", 'o', "F", "where"},
    {"flag", 'f', "", "a flag"},
    {"x", '\0', "X", "one letter, long"},
};

TEST(KitOptionValues, ArgumentsParseIntoOptionsAndPositionals) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Keyed by the long name, whichever spelling was used. The comparator is part of the map's
    // type, so it has to match that of ParsedOptions::values for the two to compare.
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> positional;
  };
  // The value is split off at the first equals sign, so --out=a=b gives a=b. An option that needs
  // a value takes the next argument even if it looks like an option. The first -- ends the options
  // and is dropped; a second one is an ordinary positional.
  const Case cases[] = {
      {{"a", "--out", "b", "c"}, {{"out", "b"}}, {"a", "c"}},
      {{"--out=b"}, {{"out", "b"}}, {}},
      {{"--out="}, {{"out", ""}}, {}},
      {{"--out=a=b"}, {{"out", "a=b"}}, {}},
      {{"-ob"}, {{"out", "b"}}, {}},
      {{"-o", "b"}, {{"out", "b"}}, {}},
      {{"-o", "--flag"}, {{"out", "--flag"}}, {}},  // a value, whatever it looks like
      {{"-o", "-5"}, {{"out", "-5"}}, {}},
      {{"-f", "--x", "1"}, {{"flag", ""}, {"x", "1"}}, {}},
      // A dash and a digit or a point is a number; a dash alone is a name.
      {{"-5", "-.5", "-", "-0"}, {}, {"-5", "-.5", "-", "-0"}},
      {{"--", "-o", "--flag", "--"}, {}, {"-o", "--flag", "--"}},
      {{"a", "--", "-5"}, {}, {"a", "-5"}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parseOptions(c.arguments, kDefinitions);
    const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
    EXPECT_EQ(parsed.error, "") << shown;
    EXPECT_EQ(parsed.values, c.values) << shown;
    EXPECT_EQ(parsed.positional, c.positional) << shown;
  }
}

TEST(KitOptionValues, ArgumentsThatDoNotParse) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  };
  // An unknown option is quoted as typed, while errors about a known one use its long name, so a
  // bare -o is reported as --out. Letters after a short flag count as a value and not as more
  // flags, hence the error for -fo. A repeat is an error even when the first value was empty.
  const Case cases[] = {
      {{"--nosuch"}, "unknown option '--nosuch'"},
      {{"--nosuch=1"}, "unknown option '--nosuch=1'"},
      {{"-z"}, "unknown option '-z'"},
      {{"-zo"}, "unknown option '-zo'"},
      {{"--o", "b"}, "unknown option '--o'"},  // a short name is no long one
      {{"--Out", "b"}, "unknown option '--Out'"},
      {{"--ou", "b"}, "unknown option '--ou'"},
      {{"--out"}, "option '--out' needs a value"},
      {{"a", "-o"}, "option '--out' needs a value"},
      {{"--flag=1"}, "option '--flag' takes no value"},
      {{"--flag="}, "option '--flag' takes no value"},
      {{"-fo"}, "option '--flag' takes no value"},
      {{"-o", "a", "--out", "b"}, "option '--out' is given twice"},
      {{"--flag", "-f"}, "option '--flag' is given twice"},
      {{"--out=", "--out=x"}, "option '--out' is given twice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseOptions(c.arguments, kDefinitions).error, c.error) << c.arguments[0];
  }
}

// Each number option of the commands: the values at the ends of its range
// pass the parsing (the command then fails on its missing input, not on
// the option), and those just beyond are a usage error that says the range.
TEST(KitOptionValues, NumberOptionsAtTheEndsOfTheirRanges) {
  Folder folder;
  // Nothing is ever written at this path, so a command whose options are accepted still fails, but
  // on its input.
  const std::string none = folder.file("none");
  struct Case {
    std::vector<std::string> arguments;  // "V" stands for the value tried
    std::vector<std::string> good;
    std::vector<std::string> bad;
    std::string message;
  };
  // Leading zeros (007) and a bare trailing point (3.) are accepted, but 6e2.1 is not, since
  // characters remain after the number. Limits belong to the command and not to the option's name:
  // --seed ends at 32 bits for run and at 64 for place, and --jobs at 1024 for sweep and 256 for
  // place.
  const Case cases[] = {
      {{"run", "--seed", "V", none},
       {"0", "4294967295", "007"},
       {"4294967296", "-1", "+1", "1.0", "", "1e3", "99999999999"},
       "--seed takes a whole number from 0 to 4294967295"},
      {{"run", "--frames", none, "--every", "V", none},
       {"1", "2147483647"},
       {"0", "2147483648", "-1", "1.5"},
       "--every takes a whole number from 1 to 2147483647"},
      {{"run", "--moves-per-cell", "V", none},
       {"0.5", "200", "1e-3", "3."},
       {"0", "-1", "-0.5", "x", "", "0.0"},
       "--moves-per-cell takes a positive number, such as 0.5 or 200"},
      {{"sweep", none, "--seeds", "1", "--jobs", "V"},
       {"1", "1024"},
       {"0", "1025", "-1", "2.0"},
       "--jobs takes a whole number from 1 to 1024"},
      {{"sweep", none, "--seeds", "1", "--moves-per-cell", "V"},
       {"0.5"},
       {"0", "-2"},
       "--moves-per-cell takes a positive number, such as 0.5 or 200"},
      {{"animate", none, none, "-o", folder.file("x.svg"), "--seconds", "V"},
       {"1", "600", "1e2", "599.999"},
       {"0.999", "600.001", "0", "-5", "x", "6e2.1"},
       "--seconds takes a number from 1 to 600"},
      {{"place", none, "-o", folder.file("x.pl"), "--jobs", "V"},
       {"1", "256"},
       {"0", "257", "-1", "1.0"},
       "--jobs takes a whole number from 1 to 256"},
      {{"place", none, "-o", folder.file("x.pl"), "--seed", "V"},
       {"0", "18446744073709551615"},
       {"18446744073709551616", "-1", "1.5"},
       "--seed takes a whole number from 0 to 18446744073709551615"},
      {{"place", none, "-o", folder.file("x.pl"), "--time", "V"},
       {"0.001", "3600", "2."},
       {"0", "0.0", "-1", "x"},
       "--time takes a number of seconds above 0"},
      {{"import-bookshelf", "--nodes", none, "--nets", none, "--width", "V"},
       {"4", "2147483647"},
       {"3", "2147483648", "-4"},
       "--width takes a whole number from 4 to 2147483647"},
      {{"draw", none, none, "-o", folder.file("x.svg"), "--nets", "V"},
       {"0", "2147483647"},
       {"-1", "2147483648", "1e1"},
       "--nets takes a whole number from 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    const std::string& command = c.arguments.front();
    const auto with = [&](const std::string& value) {
      // Works on a copy, so the V is still there for the next value.
      std::vector<std::string> arguments = c.arguments;
      for (std::string& argument : arguments) {
        if (argument == "V") {
          argument = value;
        }
      }
      return kit(arguments);
    };
    for (const std::string& value : c.good) {
      const Result r = with(value);
      // Just the usage status is ruled out, because which other failure the missing input causes
      // is not the subject here.
      EXPECT_NE(r.status, 2) << command << " " << value << "\n" << r.err;
      EXPECT_EQ(r.err.find(c.message), std::string::npos) << command << " " << value;
    }
    for (const std::string& value : c.bad) {
      const Result r = with(value);
      EXPECT_EQ(r.status, 2) << command << " '" << value << "'";
      EXPECT_EQ(r.out, "") << command << " '" << value << "'";
      // Compared whole, so the error has to be exactly the range message and the pointer to the
      // command's help.
      EXPECT_EQ(r.err, "orvalen-kit " + command + ": " + c.message + "\nsee 'orvalen-kit " +
                           command + " --help'\n")
          << command << " '" << value << "'";
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
