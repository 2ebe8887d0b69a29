// The map of cell numbers to node names: maps that do not fit the netlist
// are refused with the exact message.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/final_report.h"
#include "app/command_line.h"
#include "design/bookshelf.h"
#include "design/report.h"
#include "hand_placement.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

TEST(KitInputs, MapsThatDoNotFit) {
  struct Case {
    const char* what;
    std::string map;
    std::string err;  // "{m}" stands for the map's path
  };
  const Case cases[] = {
      {"a number with letters after it", "1x alpha\n", "{m} line 1 is not 'number name'"},
      {"a number with a fraction", "1.5 a\n", "{m} line 1 is not 'number name'"},
      {"a number with a sign", "+1 alpha\n", "{m} line 1 is not 'number name'"},
      {"a word too many", std::string(kHandMap) + "2 b extra\n", "{m} line 7 is not 'number name'"},
      {"a name the .pl would read as a comment", "1 #alpha\n", "{m} line 1 is not 'number name'"},
      {"a number named twice", "1 alpha\n2 beta\n2 gamma\n",
       "{m} line 3 names cell 2 again (first on line 2)"},
      {"a name given twice", "1 alpha\n\n2 beta\n3 alpha\n",
       "{m} line 4 names node alpha again (for cell 1 on line 1)"},
      {"a cell beyond the netlist's", std::string(kHandMap) + "7 eta\n",
       "{m} line 7 names cell 7, and the netlist has cells 1 to 6"},
      {"a cell without a name", "1 alpha\n2 beta\n3 gamma\n5 epsilon\n6 zeta\n",
       "the map {m} names no node for cell 4"},
      {"a carriage return inside a name", "1 alpha\n2 be\rta\n", "{m} line 2 is not 'number name'"},
      {"a line of no kind in a map of the design", "orvalen-kit map 2\nbox alpha 1 1\n",
       "{m} line 2 is not 'cell|free|fixed NAME ...'"},
      {"a node of the design named twice",
       "orvalen-kit map 2\ncell 1 alpha 1 1\n\nfree alpha 2 2\n",
       "{m} line 4 names node alpha again (for cell 1 on line 2)"},
      {"a row whose sites stand 0 apart", "orvalen-kit map 2\nrow 0 16 1 0 0 10\n",
       "{m} line 2 is not 'row Y HEIGHT SITEWIDTH SITESPACING X0 SITES'"},
      {"a row whose origin lies beyond the doubles", "orvalen-kit map 2\nrow 0 16 1 1 1e999 10\n",
       "{m} line 2 is not 'row Y HEIGHT SITEWIDTH SITESPACING X0 SITES'"},
      {"a fixed node with a mark of no kind",
       "orvalen-kit map 2\nfixed p 1 1 terminal 0 0 N /LOCKED\n",
       "{m} line 2 is not 'fixed NAME WIDTH HEIGHT KIND X Y ORIENTATION MARK'"},
      {"a NUL byte", std::string("1 alpha\n2 be\0ta\n", 16),
       "{m} line 2 holds a NUL byte: it is no text file"},
  };
  for (const Case& c : cases) {
    HandPlacement placed;
    placed.write("p.map", c.map);
    std::string err = c.err;
    // Each message above must contain "{m}": without it find returns npos and replace throws
    // std::out_of_range. Only the first one is replaced.
    err.replace(err.find("{m}"), 3, placed.file("p.map"));
    const Result r = placed.exportPl();
    // A refused map gives status 1 and nothing on standard output. The error text is compared
    // whole, so a second message or a missing line end fails too.
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "orvalen-kit export-pl: " + err + "\n") << c.what;
  }
}

}  // namespace
}  // namespace orvalen::kit
