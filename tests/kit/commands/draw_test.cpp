// orvalen-kit draw DESIGN.aux PLACEMENT.pl: the form chosen by the .aux, the
// design's files read through it, what it refuses, and that a failure
// writes no picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kit_support.h"
#include "svg_reader.h"

namespace orvalen::kit {
namespace {

// Three cells on one row of 12 sites and a pad p on the core's edge; a net
// a-b-p and a net b-c.
class DrawDesign : public ::testing::Test {
 protected:
  DrawDesign() {
    folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.pl d.scl\n");
    folder.write("d.nodes",
                 "UCLA nodes 1.0\nNumNodes : 4\nNumTerminals : 1\n a 2 4\n b 3 4\n c 2 4\n"
                 " p 1 1 terminal\n");
    folder.write("d.nets",
                 "UCLA nets 1.0\nNumNets : 2\nNumPins : 5\nNetDegree : 3 n1\n a B\n b B\n p B\n"
                 "NetDegree : 2 n2\n b B\n c B\n");
    folder.write("d.pl", "UCLA pl 1.0\n a 0 0\n b 0 0\n c 0 0\n p 12 2 /FIXED\n");
    folder.write("d.scl",
                 "UCLA scl 1.0\nNumRows : 1\nCoreRow Horizontal\n Coordinate : 0\n Height : 4\n"
                 " Sitewidth : 1\n Sitespacing : 1\n Siteorient : 1\n Sitesymmetry : 1\n"
                 " SubrowOrigin : 0 NumSites : 12\nEnd\n");
    folder.write("legal.pl",
                 "UCLA pl 1.0\n a 0 0 : N\n b 2 0 : N\n c 8 0 : N\n"
                 " p 12 2 : N /FIXED\n");
  }
  Result draw(const std::vector<std::string>& options, const std::string& pl = "legal.pl") {
    std::vector<std::string> arguments = {"draw", folder.file("d.aux"), folder.file(pl), "-o",
                                          folder.file("p.svg")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return kit(arguments);
  }
  Folder folder;
};

TEST_F(DrawDesign, AnAuxFileDrawsThePlacementOfTheDesign) {
  const Result r = draw({"--title", "seed 3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const auto all = elementsOf(contentOf(folder.file("p.svg")));
  EXPECT_EQ(withId(all, "title")->text,
            "placement legal.pl of d.aux: 3 movable nodes, wire length 17.5, legal");
  EXPECT_EQ(withId(all, "subtitle")->text, "seed 3");
  std::size_t cells = 0;
  for (const Element& path : select(all, "path", "cells")) {
    const std::string d = path["d"];
    cells += static_cast<std::size_t>(std::count(d.begin(), d.end(), 'M'));
  }
  EXPECT_EQ(cells, 3u);
  EXPECT_EQ(withId(all, "fixed")->attributes.at("d"), "M12 2h1v1h-1z");
  // Both nets boxed by default, none with --nets 0.
  EXPECT_EQ(select(all, "path", "net").size(), 2u);
  ASSERT_EQ(draw({"--nets", "0"}).status, 0);
  EXPECT_TRUE(select(elementsOf(contentOf(folder.file("p.svg"))), "path", "net").empty());
}

TEST_F(DrawDesign, AnIllegalPlacementIsDrawnWithItsFaultsMarked) {
  folder.write("bad.pl", "UCLA pl 1.0\n a 0 0\n b 1 0\n c 8 1\n");
  const Result r = draw({}, "bad.pl");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto all = elementsOf(contentOf(folder.file("p.svg")));
  EXPECT_TRUE(withId(all, "mark-overlapping").has_value());
  EXPECT_TRUE(withId(all, "mark-off-row").has_value());
  // The pad the placement leaves out still stands where the design puts it.
  EXPECT_EQ(withId(all, "fixed")->attributes.at("d"), "M12 2h1v1h-1z");
}

TEST_F(DrawDesign, RefusalsAndFailuresWriteNoPicture) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string pl;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a map is for a report", {"--map", "m.map"}, "legal.pl", 2, "--map and --colour"},
      {"so is a colouring", {"--colour", "order"}, "legal.pl", 2, "--map and --colour"},
      {"a count of nets that is none", {"--nets", "-1"}, "legal.pl", 2, "--nets takes"},
      {"no placement file", {}, "none.pl", 1, "none.pl"},
      {"the picture over an input", {}, "p.svg", 1, "p.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder.file("p.svg"));
    if (c.pl == "p.svg") {
      folder.write("p.svg", "UCLA pl 1.0\n");
    }
    const Result r = draw(c.options, c.pl);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(contentOf(folder.file("p.svg")), c.pl == "p.svg" ? "UCLA pl 1.0\n" : "");
  }
  const Result r = kit({"draw", folder.file("d.aux"), folder.file("legal.pl")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("give DESIGN.aux, PLACEMENT.pl and -o FILE"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace orvalen::kit
