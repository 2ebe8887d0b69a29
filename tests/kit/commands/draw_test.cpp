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
#include "tiny_bookshelf.h"

namespace orvalen::kit {
namespace {

class DrawDesign : public ::testing::Test {
 protected:
  DrawDesign() { writeTinyBookshelf(folder); }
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

// The .aux ending is known in any case, as the design's reader knows the
// files it names.
TEST_F(DrawDesign, AnAuxFileEndingInCapitalsDrawsTheDesignToo) {
  folder.write("D.AUX", contentOf(folder.file("d.aux")));
  const Result r =
      kit({"draw", folder.file("D.AUX"), folder.file("legal.pl"), "-o", folder.file("p.svg")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withId(elementsOf(contentOf(folder.file("p.svg"))), "title")->text,
            "placement legal.pl of D.AUX: 3 movable nodes, wire length 17.5, legal");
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

// Pins near both ends of the doubles give net n1 (a b p) a box wider than a
// double holds: it is left out and counted, and no number in the picture is
// infinite; n2 (b c) spans 1.7e308 and is still drawn.
TEST_F(DrawDesign, ANetBoxBeyondTheDoublesIsLeftOutAndCounted) {
  folder.write("far.pl", "UCLA pl 1.0\n a -1.7e308 0\n b 1.7e308 0\n c 8 0\n");
  const Result r = draw({}, "far.pl");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto all = elementsOf(contentOf(folder.file("p.svg")));
  const auto nets = select(all, "path", "net");
  ASSERT_EQ(nets.size(), 1u);
  EXPECT_EQ(nets[0]["data-net"], "2");
  for (const Element& e : all) {
    for (const auto& [key, value] : e.attributes) {
      EXPECT_EQ(value.find("inf"), std::string::npos) << e.name << " " << key << "=" << value;
      EXPECT_EQ(value.find("nan"), std::string::npos) << e.name << " " << key << "=" << value;
    }
  }
  bool counted = false;
  for (const Element& e : all) {
    counted = counted || (e["data-kind"] == "missing" &&
                          e.text.ends_with("; nets too wide to box (not drawn) 1"));
  }
  EXPECT_TRUE(counted);
  // A picture with every net drawable says nothing of them.
  ASSERT_EQ(draw({}).status, 0);
  EXPECT_EQ(contentOf(folder.file("p.svg")).find("too wide to box"), std::string::npos);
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
