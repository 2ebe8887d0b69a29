#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/def.h"
#include "design/lef.h"
#include "design/verilog.h"

namespace orvalen {

// What a floorplan needs of a cell library, every length in database units
// (`unitsPerMicron` of them to the micron).
struct FloorplanLibrary {
  enum class Use { kSignal, kPower, kGround };
  struct Site {
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool core = true;  // of class CORE: a site of standard-cell rows
  };
  struct Pin {
    std::string name;
    Use use = Use::kSignal;
  };
  struct Macro {
    std::string name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string site;       // empty when the macro names none
    std::vector<Pin> pins;  // in the library's order
  };
  struct Layer {
    std::string name;
    bool horizontal = true;
    std::int64_t pitch = 0;
    std::int64_t offset = -1;  // -1: none given, half the pitch
    std::int64_t width = 0;    // 0: none given
  };
  std::int64_t unitsPerMicron = 1000;
  std::vector<Site> sites;
  std::vector<Macro> macros;
  std::vector<Layer> layers;  // the routing layers, from the lowest
};

// The library as a floorplan needs it, lengths rounded to the library's
// database units (1000 to the micron when it gives none). Throws
// FormatError, naming `fileName`, for a routing layer without a direction.
FloorplanLibrary floorplanLibraryOf(const LefLibrary& lef, const std::string& fileName);

struct FloorplanOptions {
  double utilisation = 0.6;  // of the core's area by the cells' area
  double aspect = 1.0;       // the core's height over its width
  std::string site;          // empty: the one core site the cells stand on
};

struct Floorplan {
  DefDesign def;
  std::vector<std::string> summary;  // lines of what it holds
};

// A core of rows of the site, every other row flipped (FS) so that rows
// share their power rails; around it a margin with the top module's pins on
// the die's edge: inputs on the left and then the bottom, outputs on the
// right and then the top, each on a track of its layer. Tracks of every
// routing layer in both directions; the cells unplaced; a net for each net
// of the netlist that a pin or a port is on, and for the constants (named
// after the library's power and ground pins, "vdd" and "gnd" when it has
// none). Nothing, with `error` saying why, for a cell the library has not, a
// pin its cell has not, a cell wider than a row, a library with no site.
std::optional<Floorplan> makeFloorplan(const VerilogNetlist& netlist,
                                       const std::string& netlistName,
                                       const FloorplanLibrary& library,
                                       const FloorplanOptions& options, std::string& error);

}  // namespace orvalen
