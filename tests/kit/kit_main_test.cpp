// orvalen-kit's own command line: help, version and errors, and a command's
// help made of its description, options and notes.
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

// Builds two commands from the same options and compares their whole help text, so that spacing,
// blank lines and order all count. One sets notes and a narrow option column, the other leaves
// both at their defaults.
TEST(KitHelpLayout, ACommandsHelpIsItsDescriptionOptionsAndNotes) {
  constexpr OptionDefinition kOptions[] = {{"flag", '\0', "", "a flag"}, kHelpOption};
  const Command withNotes{.name = "demo",
                          .description = "usage: demo\n",
                          .options = kOptions,
                          .notes = "more\n",
                          .optionColumn = 12};
  // Descriptions start at column 12. "  --flag" takes 8 characters and gets 4 spaces, while "  -h,
  // --help" takes all 12, so its description moves to a line of its own, indented by 12.
  EXPECT_EQ(withNotes.help(),
            "usage: demo\n"
            "\n"
            "options:\n"
            "  --flag    a flag\n"
            "  -h, --help\n"
            "            show this help\n"
            "\n"
            "more\n");
  const Command withoutNotes{.name = "demo", .description = "usage: demo\n", .options = kOptions};
  // With no optionColumn given, descriptions start after 19 characters, which leaves room for both
  // on one line: 8 + 11 and 12 + 7. Without notes, nothing follows the options, not even a blank
  // line.
  EXPECT_EQ(withoutNotes.help(),
            "usage: demo\n"
            "\n"
            "options:\n"
            "  --flag           a flag\n"
            "  -h, --help       show this help\n");
}

TEST(KitCommandLine, HelpVersionAndErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    // Looked for anywhere in the stream, not compared whole. An empty string is found in any
    // output, so it leaves its stream unchecked.
    const char* outHas;
    const char* errHas;
  };
  // Status 2 goes with a command line that is wrong in itself, 1 with files that cannot be used.
  // 4294967296 is 2^32, one more than 32 unsigned bits hold.
  const Case cases[] = {
      {{"--version"}, 0, "orvalen-kit 1.0.0", ""},
      {{"--help"}, 0, "import-bookshelf", ""},
      {{}, 2, "", "usage: orvalen-kit"},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
      {{"import-bookshelf", "--help"}, 0, "usage: orvalen-kit import-bookshelf", ""},
      {{"export-pl", "--help"}, 0, "usage: orvalen-kit export-pl", ""},
      {{"draw", "--help"}, 0, "usage: orvalen-kit draw", ""},
      {{"run", "--help"}, 0, "usage: orvalen-kit run", ""},
      {{"draw", "a", "b"}, 2, "", "give NETLIST, REPORT and -o FILE"},
      {{"run", "--seed", "-4", "x"}, 2, "", "--seed takes a whole number"},
      {{"run", "--seed", "4294967296", "x"}, 2, "", "--seed takes a whole number"},
      {{"run", "--bogus", "x"}, 2, "", "unknown option '--bogus'"},
      {{"import-bookshelf", "/nonexistent/d.aux"}, 1, "", "cannot read /nonexistent/d.aux"},
      {{"export-pl", "/nonexistent/n", "/nonexistent/r", "--map", "/nonexistent/m"},
       1,
       "",
       "cannot use the netlist"},
  };
  for (const Case& c : cases) {
    const Result r = kit(c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace orvalen::kit
