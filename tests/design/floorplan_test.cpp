// The floorplan of a netlist on a small library: its rows, tracks, pins and
// nets read back from the DEF text and checked against sizes worked out by
// hand and against the rules a router needs (pins on tracks, inside the die).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "design/floorplan.h"
#include "design/verilog.h"

namespace orvalen {
namespace {

using Library = FloorplanLibrary;

// Sites 0.8 x 10 um; metal1 and metal3 horizontal at 1 um, metal2 vertical
// at 0.8 um; INV two sites wide, NAND2 three, WIDE ten.
Library smallLibrary() {
  Library library;
  library.unitsPerMicron = 1000;
  library.sites = {{"core", 800, 10000, true}};
  const std::vector<Library::Pin> power = {{"vdd", Library::Use::kPower},
                                           {"gnd", Library::Use::kGround}};
  auto macro = [&](std::string name, std::int64_t width, std::vector<std::string> pins) {
    Library::Macro m{std::move(name), width, 10000, "core", {}};
    for (auto& pin : pins) {
      m.pins.push_back({std::move(pin), Library::Use::kSignal});
    }
    m.pins.insert(m.pins.begin() + 1, power.begin(), power.end());
    return m;
  };
  library.macros = {macro("INV", 1600, {"A", "Y"}), macro("NAND2", 2400, {"A", "B", "Y"}),
                    macro("WIDE", 8000, {"A", "Y"})};
  library.layers = {{"metal1", true, 1000, 500, 300},
                    {"metal2", false, 800, 400, 300},
                    {"metal3", true, 1000, 500, 300}};
  return library;
}

VerilogNetlist netlistOf(const std::string& text) {
  TextInput input("n.v", text);
  std::string error;
  auto netlist = readVerilog(input, {}, error);
  EXPECT_TRUE(netlist) << error;
  return netlist ? *netlist : VerilogNetlist{};
}

// Ten inverters in a chain from a to y, the middle one also driving a NAND2
// with a constant input.
const std::string kChain =
    "module chain (a, y, z);\n input a; output y; output z;\n wire [10:0] n;\n"
    " assign n[0] = a;\n assign y = n[10];\n"
    " INV g0 (.A(n[0]), .Y(n[1])); INV g1 (.A(n[1]), .Y(n[2]));\n"
    " INV g2 (.A(n[2]), .Y(n[3])); INV g3 (.A(n[3]), .Y(n[4]));\n"
    " INV g4 (.A(n[4]), .Y(n[5])); INV g5 (.A(n[5]), .Y(n[6]));\n"
    " INV g6 (.A(n[6]), .Y(n[7])); INV g7 (.A(n[7]), .Y(n[8]));\n"
    " INV g8 (.A(n[8]), .Y(n[9])); INV g9 (n[9], n[10]);\n"
    " NAND2 k (.A(n[5]), .B(1'b1), .Y(z));\n"
    "endmodule\n";

// The statements of a DEF file, each as its words, ';' left out.
std::vector<std::vector<std::string>> statements(const std::string& def) {
  std::vector<std::vector<std::string>> result;
  std::istringstream words(def);
  std::vector<std::string> current;
  std::string word;
  while (words >> word) {
    if (word == ";") {
      result.push_back(current);
      current.clear();
    } else {
      current.push_back(word);
    }
  }
  if (!current.empty()) {
    result.push_back(current);
  }
  return result;
}

struct Parsed {
  std::vector<std::vector<std::string>> rows;
  std::map<std::string, std::vector<std::int64_t>> tracks;  // "X metal2": start, count, step
  std::int64_t die[4] = {0, 0, 0, 0};
  std::map<std::string, std::string> components;  // name: the rest
  struct Pin {
    std::string net, direction, layer;
    std::int64_t x = 0, y = 0;
  };
  std::map<std::string, Pin> pins;
  std::map<std::string, std::set<std::string>> nets;  // "PIN a", "g0 A"
  std::map<std::string, std::string> netUse;
};

Parsed parse(const std::string& def) {
  Parsed parsed;
  std::string section;
  for (const auto& s : statements(def)) {
    if (s.empty()) {
      continue;
    }
    // "END COMPONENTS" joins the next statement, having no ';' of its own.
    std::vector<std::string> words = s;
    while (words.size() >= 2 && words[0] == "END" && words[1] != "DESIGN") {
      section.clear();
      words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty()) {
      continue;
    }
    if (words[0] == "COMPONENTS" || words[0] == "PINS" || words[0] == "NETS") {
      section = words[0];
      continue;
    }
    if (words[0] == "ROW") {
      parsed.rows.push_back(words);
    } else if (words[0] == "TRACKS") {
      parsed.tracks[words[1] + " " + words[8]] = {std::stoll(words[2]), std::stoll(words[4]),
                                                  std::stoll(words[6])};
    } else if (words[0] == "DIEAREA") {
      parsed.die[0] = std::stoll(words[2]);
      parsed.die[1] = std::stoll(words[3]);
      parsed.die[2] = std::stoll(words[6]);
      parsed.die[3] = std::stoll(words[7]);
    } else if (section == "COMPONENTS" && words[0] == "-") {
      parsed.components[words[1]] = words[2] + " " + words[3] + " " + words[4];
    } else if (section == "PINS" && words[0] == "-") {
      Parsed::Pin pin;
      for (std::size_t i = 2; i + 1 < words.size(); ++i) {
        if (words[i] == "NET") {
          pin.net = words[i + 1];
        } else if (words[i] == "DIRECTION") {
          pin.direction = words[i + 1];
        } else if (words[i] == "LAYER") {
          pin.layer = words[i + 1];
        } else if (words[i] == "PLACED") {
          pin.x = std::stoll(words[i + 2]);
          pin.y = std::stoll(words[i + 3]);
        }
      }
      parsed.pins[words[1]] = pin;
    } else if (section == "NETS" && words[0] == "-") {
      auto& pins = parsed.nets[words[1]];
      for (std::size_t i = 2; i + 2 < words.size(); ++i) {
        if (words[i] == "(") {
          pins.insert(words[i + 1] + " " + words[i + 2]);
        }
      }
      parsed.netUse[words[1]] = words.back();
    }
  }
  return parsed;
}

std::string textOf(const DefDesign& def) {
  std::ostringstream out;
  writeDef(out, def);
  return out.str();
}

bool onTrack(const std::vector<std::int64_t>& tracks, std::int64_t at) {
  return at >= tracks[0] && (at - tracks[0]) % tracks[2] == 0 &&
         (at - tracks[0]) / tracks[2] < tracks[1];
}

TEST(Floorplan, RowsTracksPinsAndNetsOfAChain) {
  std::string error;
  FloorplanOptions options;
  options.utilisation = 0.5;
  const auto floorplan = makeFloorplan(netlistOf(kChain), "n.v", smallLibrary(), options, error);
  ASSERT_TRUE(floorplan) << error;
  const Parsed def = parse(textOf(floorplan->def));
  // Cells: 10 x 2 + 3 = 23 sites of 8 um^2, 184 um^2; at half that is
  // 368 um^2, about 19.2 um square: 2 rows of ceil(368 / 20 / 0.8) = 23 sites.
  ASSERT_EQ(def.rows.size(), 2u);
  EXPECT_EQ(def.rows[0], (std::vector<std::string>{"ROW", "ROW_0", "core", "20000", "20000", "N",
                                                   "DO", "23", "BY", "1", "STEP", "800", "0"}));
  EXPECT_EQ(def.rows[1][4], "30000");
  EXPECT_EQ(def.rows[1][5], "FS");
  // A margin of two rows on each side: 18.4 + 40 by 20 + 40 um.
  EXPECT_EQ((std::vector<std::int64_t>(def.die, def.die + 4)),
            (std::vector<std::int64_t>{0, 0, 58400, 60000}));
  // One line of tracks a layer, the way it runs.
  EXPECT_EQ(def.tracks.at("X metal2"), (std::vector<std::int64_t>{400, 73, 800}));
  EXPECT_EQ(def.tracks.at("Y metal1"), (std::vector<std::int64_t>{500, 60, 1000}));
  EXPECT_EQ(def.tracks.at("Y metal3"), (std::vector<std::int64_t>{500, 60, 1000}));
  EXPECT_EQ(def.tracks.size(), 3u);

  EXPECT_EQ(def.components.size(), 11u);
  for (const auto& [name, rest] : def.components) {
    EXPECT_EQ(rest, (name == "k" ? "NAND2 + UNPLACED" : "INV + UNPLACED")) << name;
  }
  // The chain's nets by hand: a and y are ports, so their nets take their names.
  EXPECT_EQ(def.nets.at("a"), (std::set<std::string>{"PIN a", "g0 A"}));
  EXPECT_EQ(def.nets.at("n[5]"), (std::set<std::string>{"g4 Y", "g5 A", "k A"}));
  EXPECT_EQ(def.nets.at("y"), (std::set<std::string>{"PIN y", "g9 Y"}));
  EXPECT_EQ(def.nets.at("n[9]"), (std::set<std::string>{"g8 Y", "g9 A"}));
  EXPECT_EQ(def.nets.at("vdd"), (std::set<std::string>{"k B"}));
  EXPECT_EQ(def.netUse.at("vdd"), "POWER");
  EXPECT_EQ(def.netUse.at("a"), "SIGNAL");
  EXPECT_EQ(def.nets.size(), 13u);  // a, n[1..9], y, z, vdd

  // Each pin on the router's grid (the vertical tracks of metal2, the
  // horizontal ones of metal1), on its edge, apart from the others.
  ASSERT_EQ(def.pins.size(), 3u);
  std::set<std::pair<std::int64_t, std::int64_t>> places;
  for (const auto& [name, pin] : def.pins) {
    EXPECT_TRUE(onTrack(def.tracks.at("X metal2"), pin.x)) << name;
    EXPECT_TRUE(onTrack(def.tracks.at("Y metal1"), pin.y)) << name;
    EXPECT_TRUE(pin.y >= 20000 && pin.y <= 40000) << name;  // beside the core
    EXPECT_EQ(pin.net, name);
    EXPECT_EQ(pin.layer, "metal3");
    places.insert({pin.x, pin.y});
  }
  EXPECT_EQ(places.size(), 3u);
  EXPECT_EQ(def.pins.at("a").direction, "INPUT");
  EXPECT_EQ(def.pins.at("a").x, 400);    // the first track from the left
  EXPECT_EQ(def.pins.at("y").x, 58000);  // the last from the right
}

TEST(Floorplan, PinsBeyondAnEdgeGoOnTheNext) {
  std::string text = "module w (a, y);\n input [29:0] a; output y;\n";
  for (int i = 0; i < 30; ++i) {
    text += " INV g" + std::to_string(i) + " (.A(a[" + std::to_string(i) + "]));\n";
  }
  text += "endmodule\n";
  std::string error;
  const auto floorplan = makeFloorplan(netlistOf(text), "n.v", smallLibrary(), {}, error);
  ASSERT_TRUE(floorplan) << error;
  const Parsed def = parse(textOf(floorplan->def));
  std::size_t left = 0;
  std::size_t bottom = 0;
  std::set<std::pair<std::int64_t, std::int64_t>> places;
  for (const auto& [name, pin] : def.pins) {
    left += pin.layer == "metal3" && pin.x == 400 ? 1 : 0;
    bottom += pin.layer == "metal2" && pin.y == 500 ? 1 : 0;
    places.insert({pin.x, pin.y});
  }
  EXPECT_EQ(places.size(), 31u);
  // 60 sites' cells at 0.6: 800 um^2, 3 rows, a core 30 um tall: every
  // other 1 um track beside it is 15 places on the left edge, the other 15
  // inputs go below.
  EXPECT_EQ(left, 15u);
  EXPECT_EQ(bottom, 15u);
}

struct Refusal {
  std::string text;
  double aspect;
  const char* site;
  const char* error;
};

TEST(Floorplan, RefusesWhatCannotStandOnTheRows) {
  const std::string head = "module t (a);\n input a;\n";
  const Refusal cases[] = {
      {head + " BUF g (.A(a));\nendmodule\n", 1, "",
       "n.v line 3: instance g is of cell BUF, which the library has not"},
      {head + " INV g (.B(a));\nendmodule\n", 1, "",
       "n.v line 3: cell INV has no pin B (instance g)"},
      {head + " INV g (a, a, a);\nendmodule\n", 1, "",
       "n.v line 3: instance g connects 3 pins by order; cell INV has 2"},
      {head + " WIDE g (.A(a));\nendmodule\n", 100, "",
       "cell WIDE (8 um) is wider than a row of the core (1.6 um): give a smaller --aspect"},
      {head + " INV g (.A(a));\nendmodule\n", 1, "io", "the library has no site io"},
  };
  for (const Refusal& refusal : cases) {
    FloorplanOptions options;
    options.aspect = refusal.aspect;
    options.site = refusal.site;
    std::string error;
    EXPECT_FALSE(makeFloorplan(netlistOf(refusal.text), "n.v", smallLibrary(), options, error));
    EXPECT_EQ(error, refusal.error);
  }
  Library noSite = smallLibrary();
  noSite.sites.clear();
  for (auto& macro : noSite.macros) {
    macro.site.clear();
  }
  std::string error;
  EXPECT_FALSE(
      makeFloorplan(netlistOf(head + " INV g (.A(a));\nendmodule\n"), "n.v", noSite, {}, error));
  EXPECT_EQ(error, "the library has no core site for rows");
  Library noLayers = smallLibrary();
  noLayers.layers.clear();
  EXPECT_FALSE(
      makeFloorplan(netlistOf(head + " INV g (.A(a));\nendmodule\n"), "n.v", noLayers, {}, error));
  EXPECT_EQ(error, "the library has no routing layers, so no tracks for the router");
}

}  // namespace
}  // namespace orvalen
