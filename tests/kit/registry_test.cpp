// The commands the kit registers: listed in their order, each answering
// under its name.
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

TEST(KitRegistry, TheKitsHelpListsEachCommandInItsOrder) {
  // The order is part of what is checked, so a command that is added, removed or moved in the
  // registry needs the same change here.
  const std::vector<std::string_view> expected = {
      "import-bookshelf", "export-bookshelf", "export-pl", "draw",    "run",   "sweep",
      "sweep-merge",      "evaluate",         "view",      "animate", "place", "floorplan"};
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
  // The heading with its two line feeds is 11 characters long, so the rows start at start + 11.
  // Taking the text up to end + 1 keeps the line feed that closes the last row.
  std::istringstream listed(help.out.substr(start + 11, end + 1 - (start + 11)));
  std::string line;
  for (const Command* command : registeredCommands()) {
    ASSERT_TRUE(std::getline(listed, line)) << command->name;
    // Two spaces in, the name, and the summary from the column the longest
    // name leaves two spaces before.
    std::string row = "  " + std::string(command->name);
    // The column is 2 + 16 + 2 = 20. The row for draw, 6 characters with its indent, gets 14
    // blanks before the summary.
    row.resize(std::string_view("  import-bookshelf  ").size(), ' ');
    EXPECT_EQ(line, row + std::string(command->summary));
    EXPECT_FALSE(command->summary.empty()) << command->name;
  }
  // A row left over here would be one the registry does not know.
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
    // The blank after the name matters: without it the usage of sweep-merge would also pass for
    // sweep.
    EXPECT_TRUE(help.out.starts_with("usage: orvalen-kit " + name + " ")) << help.out;
    EXPECT_NE(help.out.find("\n\noptions:\n"), std::string::npos) << help.out;
    const std::size_t helpRow = help.out.find("\n  -h, --help  ");
    ASSERT_NE(helpRow, std::string::npos) << help.out;
    // The line feed, two blanks and the label take 13 characters, so the search starts just behind
    // the label. The first character there that is no blank must begin the help text, whatever
    // column the command uses.
    EXPECT_EQ(help.out.find_first_not_of(' ', helpRow + 13), help.out.find("show this help\n"))
        << help.out;
    EXPECT_EQ(help.err, "");
    const Result wrong = kit({name, "--bogus"});
    EXPECT_EQ(wrong.status, 2) << name;
    EXPECT_EQ(wrong.err, "orvalen-kit " + name + ": unknown option '--bogus'\nsee 'orvalen-kit " +
                             name + " --help'\n");
  }
}

}  // namespace
}  // namespace orvalen::kit
