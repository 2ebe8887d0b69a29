// The LEF and DEF readers on arbitrary bytes: the first byte picks a LEF
// library, a DEF design written and read back, or a DEF design converted
// against a small library and placed back. Each ends with a result or a
// FormatError, and what it accepts keeps its promises.
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "design/bookshelf.h"
#include "design/bookshelf_writer.h"
#include "design/def.h"
#include "design/lef.h"
#include "design/lefdef_design.h"
#include "fuzz_input.h"

namespace {

using namespace orvalen;
using fuzz::check;

// Both macros are a whole number of core sites wide: 1.6 / 0.8 = 2 for INV and 2.4 / 0.8 = 3 for
// NAND. The pins of NAND give no DIRECTION, so the conversion meets pins with and without one.
constexpr const char* kLibrary = R"(UNITS DATABASE MICRONS 1000 ; END UNITS
SITE core SIZE 0.8 BY 10 ; END core
MACRO INV SIZE 1.6 BY 10 ; SITE core ;
  PIN A DIRECTION INPUT ; PORT LAYER metal1 ; RECT 0.2 3.3 0.6 4.1 ; END END A
  PIN Y DIRECTION OUTPUT ; PORT LAYER metal1 ; RECT 1.0 1.0 1.4 9.0 ; END END Y
END INV
MACRO NAND SIZE 2.4 BY 10 ; SITE core ;
  PIN A PORT LAYER metal1 ; RECT 0.2 4.8 0.6 5.2 ; END END A
  PIN B PORT LAYER metal1 ; RECT 1.0 4.8 1.4 5.2 ; END END B
  PIN Y PORT LAYER metal1 ; RECT 1.8 4.8 2.2 5.2 ; END END Y
END NAND
)";

// Only a FormatError counts as a refusal; an exception of another type leaves the function and
// ends the fuzz run.
void library(const std::string& bytes) {
  std::istringstream in(bytes);
  try {
    const LefLibrary read = readLef(in, "cells.lef");
    std::set<std::string> names;
    for (const auto& macro : read.macros) {
      check(names.insert(macro.name).second, "macro names are unique");
      // Infinity would pass the comparison with 0, hence isfinite. A width or height of exactly 0
      // is accepted here, unlike for a site.
      check(macro.hasSize && std::isfinite(macro.width) && macro.width >= 0 &&
                std::isfinite(macro.height) && macro.height >= 0,
            "a macro has a size of at least 0");
      for (const auto& pin : macro.pins) {
        check(std::isfinite(pin.x) && std::isfinite(pin.y), "a pin's centre is a number");
      }
    }
    for (const auto& site : read.sites) {
      check(site.width > 0 && site.height > 0, "a site has a size above 0");
    }
  } catch (const FormatError& error) {
    check(std::string(error.what()).starts_with("cells.lef line "), "a fault names its line");
  }
}

std::string written(const DefDesign& design) {
  std::ostringstream out;
  writeDef(out, design);
  return out.str();
}

// Reads, writes, reads and writes again. Only the first reading may refuse the bytes: once a
// design is accepted, a FormatError on its own written text is a failure.
void design(const std::string& bytes) {
  std::istringstream in(bytes);
  DefDesign read;
  try {
    read = readDef(in, "design.def");
  } catch (const FormatError& error) {
    check(std::string(error.what()).starts_with("design.def line "), "a fault names its line");
    return;
  }
  const std::string text = written(read);
  std::istringstream again(text);
  DefDesign back;
  try {
    back = readDef(again, "again.def");
  } catch (const FormatError&) {
    check(false, "what the writer writes reads back");
  }
  check(back == read, "what the writer writes reads back as the design");
  // Equal designs must also give equal text, which would catch a writer that depends on something
  // the comparison leaves out.
  check(written(back) == text, "the text written is stable");
}

void conversion(const std::string& bytes) {
  std::istringstream libraryIn(kLibrary);
  // Read outside the try, because this text is fixed: a FormatError here is no verdict on the
  // input and must not pass for one.
  const LefLibrary cells = readLef(libraryIn, "cells.lef");
  std::istringstream in(bytes);
  LefDefDesign converted;
  try {
    converted = convertDef(readDef(in, "design.def"), cells, "design.def");
  } catch (const FormatError& error) {
    // Looser than in design(): the try covers readDef and convertDef, and the message need only
    // start with the name given to both, with no line asked for.
    check(std::string(error.what()).starts_with("design.def"), "a fault names the design");
    return;
  }
  const BookshelfDesign& d = converted.design;
  // Three components and two pins, for example, must give five nodes. The checks after this one
  // hold the parallel lists to the same lengths, so that one index serves both sides.
  check(d.nodes.size() == converted.def.components.size() + converted.def.pins.size(),
        "a node for each component and pin");
  check(d.positions.size() == d.nodes.size(), "a position slot for each node");
  check(converted.rowOrientations.size() == d.rows.size(), "an orientation for each row");
  check(converted.directions.size() == d.nets.size(), "directions for each net");
  for (const auto& net : d.nets) {
    for (const auto& pin : net.pins) {
      // The sign is tested before the cast, since -1 as a size_t would turn into a huge index.
      check(pin.node >= 0 && static_cast<std::size_t>(pin.node) < d.nodes.size(),
            "pins name nodes");
      check(std::isfinite(pin.dx) && std::isfinite(pin.dy), "offsets are numbers");
    }
  }
  // Every movable cell at the first row's origin, or at 0 0: the DEF written
  // keeps all but the components.
  std::vector<Point> corners(d.nodes.size());
  if (!d.rows.empty()) {
    for (auto& corner : corners) {
      // The cells all land on one spot and overlap; what is tested is how positions are written
      // back, not whether they are legal.
      corner = {d.rows[0].x0, d.rows[0].y};
    }
  }
  const DefDesign placed = placedDef(converted, corners);
  check(placed.components.size() == converted.def.components.size(), "every component stays");
  DefDesign others = placed;
  // Putting the original components back cancels the one difference allowed, so a single
  // comparison covers all the other fields.
  others.components = converted.def.components;
  check(others == converted.def, "all but the components stays as it was");
  for (std::size_t c = 0; c < placed.components.size(); ++c) {
    const auto status = converted.def.components[c].status;
    if (status == DefDesign::Status::Fixed || status == DefDesign::Status::Cover) {
      // Fixed and cover components are compared whole, while for the others only the status is
      // checked.
      check(placed.components[c] == converted.def.components[c], "fixed components stay");
    } else {
      check(placed.components[c].status == DefDesign::Status::Placed, "movable ones are placed");
    }
  }
  // The Bookshelf files of it read back.
  const BookshelfTexts texts =
      formatBookshelf(d, "d", converted.directions, converted.rowOrientations, "fuzz");
  BookshelfDesign back;
  std::string error;
  TextInput nodes("d.nodes", texts.nodes);
  // A design without nodes skips this step. Otherwise both files are read into the same object,
  // nodes before nets.
  if (!d.nodes.empty()) {
    check(readNodes(nodes, back, error), "the .nodes written reads back");
    TextInput nets("d.nets", texts.nets);
    check(readNets(nets, back, error), "the .nets written reads back");
    check(back.nets.size() == d.nets.size(), "every net is written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // With a size of 1 this is an empty string, so the readers meet empty input too. The early
  // return above keeps data[0] within bounds.
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      library(bytes);
      break;
    case 1:
      design(bytes);
      break;
    default:
      conversion(bytes);
      break;
  }
  return 0;
}
