// `orvalen-kit place`, `evaluate` and `draw` on a DEF design with its LEF
// library: the placed DEF legal on the rows, each cell turned as its row is,
// and all that was not to move as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "design/def.h"
#include "design/lef.h"
#include "kit_support.h"
#include "lefdef_fixtures.h"

namespace orvalen::kit {
namespace {

struct Files {
  std::string lef;
  std::string def;
};

Files writeFixture(const Folder& folder, const std::string& def = testing::floorplanDef()) {
  folder.write("cells.lef", testing::cellsLef());
  folder.write("small.def", def);
  return {folder.file("cells.lef"), folder.file("small.def")};
}

DefDesign readBack(const std::string& path) {
  std::istringstream in(contentOf(path));
  return readDef(in, path);
}

// Widths of the fixture's macros in database units (1000 per micron).
const std::map<std::string, std::int64_t> kWidths = {{"INV", 1600}, {"NAND", 2400}};

TEST(KitDefDesign, PlacesOnSitesTurnedAsTheRows) {
  const Folder folder;
  const Files files = writeFixture(folder);
  const std::string out = folder.file("placed.def");
  const Result placed = kit({"place", files.def, "--lef", files.lef, "-o", out, "--seed", "3"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  const DefDesign floorplan = readBack(files.def);
  const DefDesign result = readBack(out);
  ASSERT_EQ(result.components.size(), floorplan.components.size());
  // Per row, the spans the cells take, to find overlaps.
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> spans;
  for (std::size_t c = 0; c < result.components.size(); ++c) {
    const DefDesign::Component& component = result.components[c];
    SCOPED_TRACE(component.name);
    EXPECT_EQ(component.name, floorplan.components[c].name);
    if (floorplan.components[c].status == DefDesign::Status::Fixed) {
      EXPECT_EQ(component, floorplan.components[c]);
    } else {
      EXPECT_EQ(component.status, DefDesign::Status::Placed);
    }
    // Rows at y 0 (N) and 10000 (FS), sites of 800 from x 0, 20 of them.
    ASSERT_TRUE(component.y == 0 || component.y == 10000) << component.y;
    EXPECT_EQ(component.orientation, component.y == 0 ? "N" : "FS");
    EXPECT_EQ(component.x % 800, 0);
    const std::int64_t width = kWidths.at(component.macro);
    EXPECT_GE(component.x, 0);
    EXPECT_LE(component.x + width, 16000);
    spans[component.y].push_back({component.x, component.x + width});
  }
  for (auto& [y, row] : spans) {
    std::sort(row.begin(), row.end());
    for (std::size_t i = 1; i < row.size(); ++i) {
      EXPECT_LE(row[i - 1].second, row[i].first) << "overlap in the row at " << y;
    }
  }
  // Pins, nets and the sections not read stay as they were.
  EXPECT_EQ(result.pins, floorplan.pins);
  EXPECT_EQ(result.nets, floorplan.nets);
  EXPECT_EQ(result.rows, floorplan.rows);
  EXPECT_EQ(result.tracks, floorplan.tracks);
  EXPECT_EQ(result.sections, floorplan.sections);

  // Measured against the floorplan: legal, and as long as place told.
  const Result evaluation =
      kit({"evaluate", files.def, out, "--lef", files.lef, "--require-legal"});
  EXPECT_EQ(evaluation.status, 0) << evaluation.out << evaluation.err;
  EXPECT_NE(evaluation.out.find("legal: yes\n"), std::string::npos) << evaluation.out;
  const std::size_t at = evaluation.out.find("wire length: ");
  ASSERT_NE(at, std::string::npos);
  const std::string length = evaluation.out.substr(at, evaluation.out.find('\n', at) - at);
  EXPECT_NE(placed.err.find("\n" + length + "\n"), std::string::npos) << placed.err;
  // The placed DEF alone is the same placement.
  const Result alone = kit({"evaluate", out, "--lef", files.lef, "--require-legal"});
  EXPECT_EQ(alone.status, 0) << alone.out << alone.err;
  EXPECT_NE(alone.out.find(length + "\n"), std::string::npos) << alone.out;

  const Result drawn =
      kit({"draw", files.def, out, "--lef", files.lef, "-o", folder.file("p.svg")});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_NE(contentOf(folder.file("p.svg")).find("<svg"), std::string::npos);
}

// The wire length of a placement worked out by hand: in the N row, i1 at 0
// and n1 at 1600, all else far off the nets a and b.
TEST(KitDefDesign, EvaluatesAPlacedDefByHand) {
  const Folder folder;
  const Files files = writeFixture(folder);
  std::string placed = testing::floorplanDef();
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"- i1 INV + UNPLACED ;", "- i1 INV + PLACED ( 0 0 ) N ;"},
      {"- i2 INV + UNPLACED ;", "- i2 INV + PLACED ( 4000 0 ) N ;"},
      {"- n1 NAND + UNPLACED ;", "- n1 NAND + PLACED ( 1600 0 ) N ;"},
      {"- n2 NAND + UNPLACED ;", "- n2 NAND + PLACED ( 0 10000 ) FS ;"},
      {"- i3 INV + UNPLACED ;", "- i3 INV + PLACED ( 4000 10000 ) FS ;"},
  };
  for (const auto& [from, to] : moves) {
    placed.replace(placed.find(from), from.size(), to);
  }
  folder.write("placed.def", placed);
  const Result evaluation =
      kit({"evaluate", files.def, folder.file("placed.def"), "--lef", files.lef, "--json"});
  ASSERT_EQ(evaluation.status, 0) << evaluation.err;
  // Pin centres, x then y:
  //  a: in (400, 150), i1.A (400, 3700), n1.A (2000, 5000): 1600 + 4850
  //  b: i1.Y (1200, 5000), n1.B (2800, 5000), i2.A (4400, 3700): 3200 + 1300
  //  c: n1.Y (3600, 5000), n2.A FS (400, 15000), f1.A FS (8400, 16300): 8000 + 11300
  //  d: i2.Y (5200, 5000), n2.B (1200, 15000), i3.A FS (4400, 16300): 4000 + 11300
  //  z: n2.Y (2000, 15000), i3.Y (5200, 15000), f1.Y (9200, 15000),
  //     out S (15600, 19850): 13600 + 4850
  // 6450 + 4500 + 19300 + 15300 + 18450 = 64000
  EXPECT_NE(evaluation.out.find("\"wire_length\":64000,"), std::string::npos) << evaluation.out;
  EXPECT_NE(evaluation.out.find("\"legal\":true"), std::string::npos) << evaluation.out;

  // The fixed inverter moved: not legal.
  std::string moved = placed;
  const std::string fixed = "- f1 INV + FIXED ( 8000 10000 ) FS ;";
  moved.replace(moved.find(fixed), fixed.size(), "- f1 INV + FIXED ( 8800 10000 ) FS ;");
  folder.write("moved.def", moved);
  const Result wrong =
      kit({"evaluate", files.def, folder.file("moved.def"), "--lef", files.lef, "--require-legal"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.out.find("fixed nodes not where the design puts them: 1 (the first: f1)"),
            std::string::npos)
      << wrong.out;
}

TEST(KitDefDesign, FaultsNameTheFileAndTheLine) {
  const Folder folder;
  const Files files = writeFixture(folder);
  const std::string out = folder.file("placed.def");
  folder.write("placed.def", "what was there\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  std::string broken = testing::floorplanDef();
  broken.replace(broken.find("( 400 0 ) N"), 11, "( 400 0 ) UP");
  folder.write("broken.def", broken);
  const Case cases[] = {
      {{"place", files.def, "-o", out},
       "orvalen-kit place: give the cell library of the DEF design with --lef"},
      {{"place", folder.file("broken.def"), "--lef", files.lef, "-o", out},
       "orvalen-kit place: " + folder.file("broken.def") +
           " line 20: expected an orientation (N, S, E, W, FN, FS, FE or FW), not 'UP'"},
      {{"place", files.def, "--lef", files.def, "-o", out},
       "orvalen-kit place: " + files.def +
           " line 18: expected END UNITS for the block of line 5, not END 'COMPONENTS'"},
      {{"evaluate", files.def, "--lef", folder.file("none.lef")},
       "orvalen-kit evaluate: cannot read " + folder.file("none.lef") +
           ": No such file or directory"},
      {{"draw", files.def, "-o", folder.file("p.svg")},
       "orvalen-kit draw: give the cell library of the DEF design with --lef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.message);
    const Result result = kit(c.arguments);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), c.message) << result.err;
  }
  EXPECT_EQ(contentOf(out), "what was there\n");
}

// Every core cell of the library the open flow installs, twice, chained
// output to input, on six rows of its site: placed legal, turned as the
// rows are, and measured by the placer as written.
TEST(KitDefDesign, PlacesCellsOfTheInstalledLibrary) {
  const std::filesystem::path lefPath = ORVALEN_CELL_LEF;
  if (lefPath.empty() || !std::filesystem::exists(lefPath)) {
    GTEST_SKIP() << "the OSU 0.18 library is not installed";
  }
  std::ifstream lefIn(lefPath);
  const LefLibrary library = readLef(lefIn, lefPath.string());
  const LefLibrary::Site* site = library.findSite("core");
  ASSERT_NE(site, nullptr);
  const auto units = library.databaseUnitsPerMicron;
  const auto siteWidth =
      static_cast<std::int64_t>(std::llround(site->width * static_cast<double>(units)));
  const auto rowHeight =
      static_cast<std::int64_t>(std::llround(site->height * static_cast<double>(units)));
  constexpr int kRows = 6;
  constexpr int kSites = 120;
  std::string def = "DESIGN chain ;\nUNITS DISTANCE MICRONS " + std::to_string(units) + " ;\n";
  for (int r = 0; r < kRows; ++r) {
    def += "ROW row" + std::to_string(r) + " core 0 " + std::to_string(r * rowHeight) +
           (r % 2 == 0 ? " N" : " FS") + " DO " + std::to_string(kSites) + " BY 1 STEP " +
           std::to_string(siteWidth) + " 0 ;\n";
  }
  struct Cell {
    std::string name, input, output;
  };
  std::vector<Cell> cells;
  std::string components;
  for (int copy = 0; copy < 2; ++copy) {
    for (const LefLibrary::Macro& macro : library.macros) {
      if (macro.macroClass != "CORE" || macro.site != "core") {
        continue;
      }
      Cell cell{"u" + std::to_string(cells.size()), "", ""};
      for (const LefLibrary::Pin& pin : macro.pins) {
        if (pin.direction == "INPUT" && cell.input.empty()) {
          cell.input = pin.name;
        } else if (pin.direction.starts_with("OUTPUT") && cell.output.empty()) {
          cell.output = pin.name;
        }
      }
      components += "- " + cell.name + " " + macro.name + " + UNPLACED ;\n";
      cells.push_back(cell);
    }
  }
  ASSERT_GT(cells.size(), 40u);
  def += "COMPONENTS " + std::to_string(cells.size()) + " ;\n" + components + "END COMPONENTS\n";
  std::string nets;
  std::size_t netCount = 0;
  for (std::size_t c = 0; c + 1 < cells.size(); ++c) {
    if (!cells[c].output.empty() && !cells[c + 1].input.empty()) {
      nets += "- n" + std::to_string(c) + " ( " + cells[c].name + " " + cells[c].output + " ) ( " +
              cells[c + 1].name + " " + cells[c + 1].input + " ) ;\n";
      ++netCount;
    }
  }
  def += "NETS " + std::to_string(netCount) + " ;\n" + nets + "END NETS\nEND DESIGN\n";

  const Folder folder;
  folder.write("chain.def", def);
  const std::string out = folder.file("placed.def");
  const Result placed =
      kit({"place", folder.file("chain.def"), "--lef", lefPath.string(), "-o", out, "--seed", "2"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  const DefDesign result = readBack(out);
  ASSERT_EQ(result.components.size(), cells.size());
  for (const DefDesign::Component& component : result.components) {
    SCOPED_TRACE(component.name);
    EXPECT_EQ(component.status, DefDesign::Status::Placed);
    EXPECT_EQ(component.x % siteWidth, 0);
    ASSERT_EQ(component.y % rowHeight, 0);
    const std::int64_t row = component.y / rowHeight;
    ASSERT_TRUE(row >= 0 && row < kRows) << component.y;
    // Mirrored in x (FN, S) only where the macro's SYMMETRY has Y.
    const LefLibrary::Macro* macro = nullptr;
    for (const LefLibrary::Macro& m : library.macros) {
      macro = m.name == component.macro ? &m : macro;
    }
    ASSERT_NE(macro, nullptr);
    const bool mirrored = component.orientation == "FN" || component.orientation == "S";
    if (mirrored) {
      EXPECT_NE((" " + macro->symmetry + " ").find(" Y "), std::string::npos) << macro->symmetry;
    }
    EXPECT_EQ(component.orientation,
              row % 2 == 0 ? (mirrored ? "FN" : "N") : (mirrored ? "S" : "FS"));
  }
  const Result evaluation = kit(
      {"evaluate", folder.file("chain.def"), out, "--lef", lefPath.string(), "--require-legal"});
  EXPECT_EQ(evaluation.status, 0) << evaluation.out << evaluation.err;
  // The placer's own figure is the written DEF's, pins turned as written.
  const std::size_t at = evaluation.out.find("wire length: ");
  ASSERT_NE(at, std::string::npos);
  const std::string length =
      evaluation.out.substr(at + 13, evaluation.out.find('\n', at) - at - 13);
  EXPECT_NE(placed.err.find("detailed placement: wire length " + length + ","), std::string::npos)
      << placed.err << evaluation.out;
}

}  // namespace
}  // namespace orvalen::kit
