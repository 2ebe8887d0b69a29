// The arguments of run and sweep when the move budget chooses M: the budgets
// and the forms of the arguments that are refused, with the exact message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit_support.h"
#include "move_budget_fixtures.h"

namespace orvalen::kit {
namespace {

// Runs both commands on argument lists that misuse --moves-per-cell and expects a usage error:
// status 2, the message on standard error and nothing on standard output. The netlist is written
// first, so a missing file cannot be what fails. Messages are searched for as substrings, because
// two of the cases give just a fragment of theirs.
TEST(KitMoveBudget, RefusesBudgetsAndArgumentsItCannotUse) {
  Folder folder;
  folder.write("six.net", kSixCells);
  const std::string net = folder.file("six.net");
  const char* const kNotANumber = "--moves-per-cell takes a positive number";
  const char* const kMGiven = "--moves-per-cell chooses M: leave M out";
  const char* const kCount = "give NETLIST [T0], or NETLIST T0 - Beta";
  struct Case {
    std::vector<std::string> arguments;  // after the command's name
    const char* message;
  };
  // 0.0e5 is zero in another spelling and 1e999 is beyond the range of a double. An M of 0 still
  // counts as M being given; the dash is what holds its place when Beta follows.
  const Case cases[] = {
      {{"--moves-per-cell", "0", net}, kNotANumber},
      {{"--moves-per-cell", "-2", net}, kNotANumber},
      {{"--moves-per-cell", "0.0e5", net}, kNotANumber},
      {{"--moves-per-cell", "1e999", net}, kNotANumber},
      {{"--moves-per-cell", "many", net}, kNotANumber},
      {{"--moves-per-cell", "5x", net}, kNotANumber},
      {{"--moves-per-cell", " 5", net}, kNotANumber},
      {{"--moves-per-cell", "", net}, kNotANumber},
      {{"--moves-per-cell", "nan", net}, kNotANumber},
      {{"--moves-per-cell", "5", net, "300", "10"}, kMGiven},
      {{"--moves-per-cell", "5", net, "300", "10", "1.1"}, kMGiven},
      {{"--moves-per-cell", "5", net, "300", "0", "1.1"}, kMGiven},
      {{"--moves-per-cell", "5"}, kCount},
      {{"--moves-per-cell", "5", net, "300", "-", "1.1", "9"}, kCount},
      {{"--moves-per-cell", "5", "--moves-per-cell", "6", net}, "given twice"},
      {{net, "--moves-per-cell"}, "needs a value"},
  };
  for (const char* command : {"run", "sweep"}) {
    for (const Case& c : cases) {
      std::vector<std::string> arguments = {command};
      // sweep gets a seed list in front, so that the case under test is what its command line gets
      // wrong.
      if (std::string(command) == "sweep") {
        arguments = joined(arguments, {"--seeds", "1"});
      }
      arguments = joined(arguments, c.arguments);
      const Result r = kit(arguments);
      EXPECT_EQ(r.status, 2) << command << " " << c.message;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << command << ": " << r.err;
      EXPECT_EQ(r.out, "") << command << " " << c.message;
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
