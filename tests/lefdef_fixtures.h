#pragma once

#include <fstream>
#include <sstream>
#include <string>

// The example cell library and floorplan of examples/def/, whose numbers are
// chosen so that what they convert to is worked out by hand.
namespace orvalen::testing {

inline std::string exampleFile(const std::string& name) {
  std::ifstream in(std::string(ORVALEN_EXAMPLES_DIR) + "/def/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Units 2000 per micron (a DEF of its own units overrides them); a site
// 0.8 x 10; INV 1.6 x 10 with pin A's shapes centred on (0.4, 3.7) and Y's on
// (1.2, 5); NAND 2.4 x 10 with A at (0.4, 5), B at (1.2, 5), Y at (2, 5).
inline std::string cellsLef() {
  return exampleFile("cells.lef");
}

// Units 1000 per micron: two rows of 20 sites of 800, the second flipped; a
// FIXED inverter f1 at (8000, 10000) FS; the pin "in" at (400, 0) N and "out"
// at (15600, 20000) S, each with a rectangle (-150, 0) (150, 300); a power
// net; components on lines 12 to 17, pins from line 20.
inline std::string floorplanDef() {
  return exampleFile("small.def");
}

}  // namespace orvalen::testing
