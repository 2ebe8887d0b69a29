// `orvalen-kit export-bookshelf` and `import-bookshelf` of a DEF design: the
// Bookshelf files read back as the design, and both ways to the netlist meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "kit_support.h"
#include "lefdef_fixtures.h"

namespace orvalen::kit {
namespace {

// Drives the kit's DEF export on one small LEF and DEF pair, which each test first writes into a
// folder of its own. One test checks fragments of the exported files and loads them through the
// design reader, one compares the netlist and map of two import routes, and one feeds the export
// input it must refuse. Exit status, output streams and file contents are what the command runs
// are judged by.
struct Files {
  std::string lef;
  std::string def;
};

Files writeFixture(const Folder& folder) {
  folder.write("cells.lef", testing::cellsLef());
  folder.write("small.def", testing::floorplanDef());
  return {folder.file("cells.lef"), folder.file("small.def")};
}

// A plain substring search, not a line match: the tabs and newlines in the text sought are what
// pin it down. Without its final newline, a height of 10000 would also match 100000.
bool has(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

TEST(KitExportBookshelf, WritesTheDesignInDatabaseUnits) {
  const Folder folder;
  const Files files = writeFixture(folder);
  const Result exported =
      kit({"export-bookshelf", files.def, "--lef", files.lef, "-o", folder.file("b.aux")});
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.out, "");
  // The five names take their stem from the -o file and carry no folder.
  EXPECT_EQ(contentOf(folder.file("b.aux")),
            "RowBasedPlacement : b.nodes b.nets b.wts b.pl b.scl\n");
  const std::string nodes = contentOf(folder.file("b.nodes"));
  EXPECT_TRUE(has(nodes, "NumNodes : 8\nNumTerminals : 2\n")) << nodes;
  // With sites 800 wide, i1 spans 1600 / 800 = 2 sites and n1 2400 / 800 = 3.
  EXPECT_TRUE(has(nodes, "\ti1\t1600\t10000\n")) << nodes;
  EXPECT_TRUE(has(nodes, "\tn1\t2400\t10000\n")) << nodes;
  EXPECT_TRUE(has(nodes, "\tin\t0\t0\tterminal_NI\n")) << nodes;
  const std::string nets = contentOf(folder.file("b.nets"));
  EXPECT_TRUE(has(nets, "NumNets : 5\nNumPins : 16\n")) << nets;
  // The pin "in" drives its net; i1's A lies (-400, -1300) from its centre,
  // f1's (FS) at (-400, 1300).
  EXPECT_TRUE(has(nets, "NetDegree : 3 a\n\tin\tO : 0\t150\n\ti1\tI : -400\t-1300\n")) << nets;
  // FS mirrors top to bottom, so y changes sign against i1's -1300 while x stays at -400.
  EXPECT_TRUE(has(nets, "\tf1\tI : -400\t1300\n")) << nets;
  EXPECT_FALSE(has(nets, "vdd")) << nets;
  const std::string pl = contentOf(folder.file("b.pl"));
  // The newline straight after N shows that i1, being movable, carries no mark.
  EXPECT_TRUE(has(pl, "i1\t0\t0\t: N\n")) << pl;
  EXPECT_TRUE(has(pl, "f1\t8000\t10000\t: FS /FIXED\n")) << pl;
  EXPECT_TRUE(has(pl, "out\t15600\t20000\t: S /FIXED_NI\n")) << pl;
  const std::string scl = contentOf(folder.file("b.scl"));
  EXPECT_TRUE(has(scl, "NumRows : 2\n")) << scl;
  // This is the row f1 stands on: same y of 10000, same orientation FS.
  EXPECT_TRUE(has(scl,
                  "Coordinate    :   10000\n  Height        :   10000\n"
                  "  Sitewidth     :   800\n  Sitespacing   :   800\n"
                  "  Siteorient    :   FS\n"))
      << scl;
  EXPECT_TRUE(has(contentOf(folder.file("b.wts")), "\na 1\n"));

  // Read back, the Bookshelf design measures as the DEF does.
  std::string error;
  const auto bookshelf = filesFromAux(folder.file("b.aux"), error);
  ASSERT_TRUE(bookshelf) << error;
  const auto design = readBookshelf(*bookshelf, error);
  ASSERT_TRUE(design) << error;
  EXPECT_TRUE(design->notes.empty());
  EXPECT_EQ(design->nodes.size(), 8u);
  EXPECT_EQ(design->rows.size(), 2u);
  // One fixed and one movable node, so a reader that treated all nodes alike would fail here.
  EXPECT_TRUE(design->isFixed(5));
  EXPECT_FALSE(design->isFixed(0));
}

// The files are compared whole, so both routes must number and order the cells alike.
TEST(KitExportBookshelf, ImportingTheDefIsImportingItsBookshelfFiles) {
  const Folder folder;
  const Files files = writeFixture(folder);
  ASSERT_EQ(
      kit({"export-bookshelf", files.def, "--lef", files.lef, "-o", folder.file("b.aux")}).status,
      0);
  const Result fromDef = kit({"import-bookshelf", files.def, "--lef", files.lef, "-o",
                              folder.file("d.orvalen"), "--map", folder.file("d.map")});
  ASSERT_EQ(fromDef.status, 0) << fromDef.err;
  const Result fromAux = kit({"import-bookshelf", folder.file("b.aux"), "-o",
                              folder.file("b.orvalen"), "--map", folder.file("b.map")});
  ASSERT_EQ(fromAux.status, 0) << fromAux.err;
  EXPECT_EQ(contentOf(folder.file("d.orvalen")), contentOf(folder.file("b.orvalen")));
  EXPECT_EQ(contentOf(folder.file("d.map")), contentOf(folder.file("b.map")));
}

TEST(KitExportBookshelf, WritesAllOrNone) {
  const Folder folder;
  const Files files = writeFixture(folder);
  // A file already there shows an overwrite, while the absent b.aux shows a stray creation.
  folder.write("b.nodes", "what was there\n");
  std::string broken = testing::floorplanDef();
  // 9 is the length of the text sought; if the fixture lost that text, replace would throw on
  // npos.
  broken.replace(broken.find("- n2 NAND"), 9, "- n2 NOR");
  folder.write("broken.def", broken);
  const Result failed = kit({"export-bookshelf", folder.file("broken.def"), "--lef", files.lef,
                             "-o", folder.file("b.aux")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "orvalen-kit export-bookshelf: " + folder.file("broken.def") +
                            ": the component 'n2' is of the macro 'NOR', which the LEF does not "
                            "give\n");
  EXPECT_EQ(contentOf(folder.file("b.nodes")), "what was there\n");
  EXPECT_FALSE(std::filesystem::exists(folder.file("b.aux")));
  const Result noLef = kit({"export-bookshelf", files.def});
  // A missing option gives status 2, a design that cannot be exported status 1.
  EXPECT_EQ(noLef.status, 2);
  EXPECT_TRUE(noLef.err.starts_with(
      "orvalen-kit export-bookshelf: give the cell library of the DEF design with --lef\n"));
}

}  // namespace
}  // namespace orvalen::kit
