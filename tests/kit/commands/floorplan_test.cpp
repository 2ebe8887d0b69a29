// orvalen-kit floorplan: a netlist and a library in, one DEF out, whole or
// not at all; every refusal names its file and leaves the output as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "design/def.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// A site 1 x 10 um, two cells, metal1 horizontal and metal2 vertical.
const std::string kLef =
    "VERSION 5.4 ;\nUNITS\n  DATABASE MICRONS 100 ;\nEND UNITS\n"
    "LAYER metal1\n  TYPE ROUTING ;\n  DIRECTION HORIZONTAL ;\n  PITCH 1 ;\nEND metal1\n"
    "LAYER via\n  TYPE CUT ;\nEND via\n"
    "LAYER metal2\n  TYPE ROUTING ;\n  DIRECTION VERTICAL ;\n  PITCH 1 ;\nEND metal2\n"
    "SITE core\n  CLASS CORE ;\n  SIZE 1 BY 10 ;\nEND core\n"
    "MACRO INV\n  CLASS CORE ;\n  SIZE 2 BY 10 ;\n  SITE core ;\n"
    "  PIN A\n    DIRECTION INPUT ;\n    PORT\n      LAYER metal1 ;\n"
    "        RECT 0.2 4 0.6 5 ;\n    END\n  END A\n"
    "  PIN Y\n    DIRECTION OUTPUT ;\n    PORT\n      LAYER metal1 ;\n"
    "        RECT 1.2 4 1.6 5 ;\n    END\n  END Y\n"
    "  PIN vdd\n    DIRECTION INOUT ;\n    USE POWER ;\n  END vdd\n"
    "END INV\nEND LIBRARY\n";

// g1 connects its pins by name and g2 by position, so one netlist exercises both forms. Ports a
// and y and wire n make the three nets, and the DEF lists y before n; the net indices in the first
// test depend on that order.
const std::string kNetlist =
    "module top (a, y);\n input a; output y;\n wire n;\n"
    " INV g1 (.A(a), .Y(n));\n INV g2 (n, y);\nendmodule\n";

// Each test builds its own fixture, so both inputs exist before the first run and nothing a run
// writes can reach another test.
struct Fixture {
  Folder folder;
  Fixture() {
    folder.write("cells.lef", kLef);
    folder.write("top.v", kNetlist);
  }
  // Puts the netlist and the library ahead of `more`, so callers pass options alone. Cases that
  // need a missing or different input build the whole argument list and call kit directly.
  Result run(std::vector<std::string> more) const {
    std::vector<std::string> arguments = {"floorplan", folder.file("top.v"), "--lef",
                                          folder.file("cells.lef")};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return kit(arguments);
  }
};

TEST(KitFloorplan, WritesTheFloorplanAndItsSummary) {
  const Fixture fixture;
  const std::string out = fixture.folder.file("top.def");
  // At 0.5 the figures come out round: the cells cover 2 x 2 x 10 = 40 um^2, the core is 8 x 10 =
  // 80, and the share is exactly 50.0 %. The die is 40 um larger than the core in each direction,
  // hence 48 x 50.
  const Result result = fixture.run({"-o", out, "--utilisation", "0.5"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Two cells of 2 x 10 um at half the core: 80 um^2, 9 um wide, one row of 8 sites.
  EXPECT_EQ(result.out,
            "floorplan of top: 2 cells, 2 pins, 3 nets\n"
            "core 8 x 10 um: 1 row of 8 sites core, 50.0 % of it cells\n"
            "die 48 x 50 um\n"
            "wrote " +
                out + "\n");
  EXPECT_EQ(result.err, "");
  // The DEF goes back through readDef, so the checks below concern names and connections and not
  // the layout of the text.
  std::istringstream text(contentOf(out));
  const DefDesign def = readDef(text, out);
  EXPECT_EQ(def.name, "top");
  // This is the DATABASE MICRONS 100 of kLef carried into the DEF.
  EXPECT_EQ(def.unitsPerMicron, 100);
  // The size checks are ASSERTs because the lines after them index into the vectors.
  ASSERT_EQ(def.components.size(), 2u);
  EXPECT_EQ(def.components[1].name, "g2");
  EXPECT_EQ(def.components[1].status, DefDesign::Status::Unplaced);
  ASSERT_EQ(def.nets.size(), 3u);
  // g2 is connected by order: A, then Y, its signal pins in the library's order.
  EXPECT_EQ(def.nets[1].name, "y");
  // A net that reaches a port of the design lists it under the name PIN in place of an instance,
  // followed by the port's own name.
  EXPECT_EQ(def.nets[1].connections,
            (std::vector<DefDesign::Connection>{{"PIN", "y"}, {"g2", "Y"}}));
  EXPECT_EQ(def.nets[2].connections,
            (std::vector<DefDesign::Connection>{{"g1", "Y"}, {"g2", "A"}}));

  // Without -o the DEF goes to standard output and the summary to standard error.
  const Result piped = fixture.run({"--utilisation", "0.5"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, contentOf(out));
  // The summary is the same up to its last line: with no file written there is no "wrote" line, so
  // the comparison stops just before that word.
  EXPECT_EQ(piped.err, result.out.substr(0, result.out.find("wrote")));
}

TEST(KitFloorplan, RefusalsNameTheFileAndLeaveTheOutput) {
  const Fixture fixture;
  const std::string out = fixture.folder.file("top.def");
  // An earlier output stands in place before every run, so a refusal that truncated, replaced or
  // removed it would show.
  fixture.folder.write("top.def", "as it was\n");
  fixture.folder.write("bad.v", "module top (a);\n input a;\n NAND9 g (.A(a));\nendmodule\n");
  fixture.folder.write("broken.v", "module top (a);\n input a;\n INV g (.A(a))\nendmodule\n");
  fixture.folder.write("bad.lef", "MACRO X\n  SIZE one BY 2 ;\nEND X\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // Status 2 goes with a command line that is wrong in itself, status 1 with files that cannot be
  // used. The last case aims -o at the netlist.
  const std::vector<Case> cases = {
      {{"floorplan", fixture.folder.file("top.v"), "-o", out},
       2,
       "give NETLIST.v and --lef CELLS.lef"},
      {{"floorplan", fixture.folder.file("top.v"), "--lef", fixture.folder.file("cells.lef"),
        "--utilisation", "1.5", "-o", out},
       2,
       "--utilisation takes a number above 0 and at most 1"},
      {{"floorplan", fixture.folder.file("none.v"), "--lef", fixture.folder.file("cells.lef"), "-o",
        out},
       1,
       "cannot read " + fixture.folder.file("none.v") + ": No such file or directory"},
      {{"floorplan", fixture.folder.file("bad.v"), "--lef", fixture.folder.file("cells.lef"), "-o",
        out},
       1,
       fixture.folder.file("bad.v") +
           " line 3: instance g is of cell NAND9, which the library has not"},
      {{"floorplan", fixture.folder.file("broken.v"), "--lef", fixture.folder.file("cells.lef"),
        "-o", out},
       1,
       fixture.folder.file("broken.v") + " line 4: expected ';', found 'endmodule'"},
      {{"floorplan", fixture.folder.file("top.v"), "--lef", fixture.folder.file("cells.lef"), "-o",
        fixture.folder.file("top.v")},
       1,
       "the DEF file and the netlist are the same file: " + fixture.folder.file("top.v")},
  };
  for (const Case& c : cases) {
    const Result result = kit(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(contentOf(out), "as it was\n");
    // Checked after every case, though it matters most for the last, where the netlist itself is
    // the output asked for.
    EXPECT_EQ(contentOf(fixture.folder.file("top.v")), kNetlist);
  }
  // A LEF that does not read is named by its line.
  const Result lef = kit({"floorplan", fixture.folder.file("top.v"), "--lef",
                          fixture.folder.file("bad.lef"), "-o", out});
  EXPECT_EQ(lef.status, 1);
  EXPECT_NE(lef.err.find(fixture.folder.file("bad.lef") + " line 2"), std::string::npos) << lef.err;
  EXPECT_EQ(contentOf(out), "as it was\n");
}

}  // namespace
}  // namespace orvalen::kit
