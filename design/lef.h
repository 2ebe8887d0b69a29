#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "design/format_error.h"

namespace orvalen {

// The part of a LEF cell library a placer needs, and the routing layers a
// DEF writer needs for its tracks. Lengths are in microns, as LEF gives them.
struct LefLibrary {
  struct Layer {
    std::string name;
    std::string type;       // "ROUTING", "CUT", "MASTERSLICE", ... as written
    std::string direction;  // "HORIZONTAL", "VERTICAL" or empty
    double pitchX = 0;      // "PITCH p" sets both
    double pitchY = 0;
    double offsetX = 0;  // "OFFSET o" sets both
    double offsetY = 0;
    double width = 0;
  };
  struct Site {
    std::string name;
    std::string siteClass;  // "CORE", "PAD", ...
    double width = 0;
    double height = 0;
    std::string symmetry;  // the words of SYMMETRY joined by blanks ("X Y"), or empty
  };
  struct Pin {
    std::string name;
    std::string direction;  // "INPUT", "OUTPUT", "INOUT", "OUTPUT TRISTATE", ... or empty
    std::string use;        // "SIGNAL", "POWER", "GROUND", "CLOCK", ... or empty
    // The centre of the bounding box of all the pin's port rectangles, from
    // the macro's lower-left corner (ORIGIN applied); the macro's centre when
    // the pin has no rectangle (hasShape false).
    double x = 0;
    double y = 0;
    bool hasShape = false;
    std::string layer;  // the layer of the pin's first rectangle
  };
  struct Macro {
    std::string name;
    std::string macroClass;  // the words of CLASS joined by blanks ("CORE", "CORE TIEHIGH")
    double width = 0;
    double height = 0;
    bool hasSize = false;
    std::string site;      // empty when the macro names none
    std::string symmetry;  // as for sites
    double originX = 0;
    double originY = 0;
    std::string foreign;  // the FOREIGN cell name, or empty
    double foreignX = 0;
    double foreignY = 0;
    std::vector<Pin> pins;  // in file order

    const Pin* findPin(const std::string& pinName) const;
  };

  // UNITS DATABASE MICRONS n; 0 when the library gives none.
  std::int64_t databaseUnitsPerMicron = 0;
  double manufacturingGrid = 0;  // 0 when the library gives none
  std::vector<Layer> layers;     // in file order
  std::vector<Site> sites;
  std::vector<Macro> macros;

  const Layer* findLayer(const std::string& layerName) const;
  const Site* findSite(const std::string& siteName) const;
  const Macro* findMacro(const std::string& macroName) const;
};

// Reads a LEF file: the library's units, layers, sites and macros. Other
// statements and blocks (vias, via rules, spacing, properties, OBS shapes)
// are read past. Keywords are read in any case, names as written. Throws
// FormatError ("NAME line N: what") for a file that does not follow the
// format or names a thing twice.
LefLibrary readLef(std::istream& in, const std::string& fileName);

// Adds `more` to `library` (a technology LEF, then cell LEFs): units and grid
// from the first that gives them; a layer, site or macro `library` already
// holds stays as it was. Throws FormatError when both give different units.
void mergeLef(LefLibrary& library, const LefLibrary& more, const std::string& moreName);

}  // namespace orvalen
