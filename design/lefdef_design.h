#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/bookshelf.h"
#include "design/def.h"
#include "design/design.h"
#include "design/lef.h"
#include "design/place/placement_model.h"

// A DEF design with its LEF library in the design model the placer, the
// evaluation and the pictures use, and a placement of it back into the DEF.
namespace orvalen {

// Lengths are the DEF's database units. The nodes are the components, in
// the DEF's order and with their names, then the design's pins as fixed
// terminals of no size (cells may stand over them) where the DEF places
// them. A net's pin is offset from its node's centre to the centre of the
// LEF pin's shapes (of the DEF pin's rectangle), turned as the component
// (the pin) is: an unplaced component counts as N. Rows come from the ROWs
// with their LEF site's size; FIXED and COVER components are fixed. Nets of
// USE POWER or GROUND, and "*" connections, are left out with a note.
struct LefDefDesign {
  DefDesign def;
  LefLibrary lef;
  BookshelfDesign design;
  std::vector<std::string> rowOrientations;  // of each of design.rows
  std::int64_t unitsPerMicron = 0;           // the DEF's, or else the LEF's
  // Each net's pins' directions as Bookshelf gives them: 'I' and 'O' for a
  // cell's input and output, and for a pin of the design 'O' where it is an
  // INPUT (it drives the net) and 'I' where it is an OUTPUT; 'B' otherwise.
  std::vector<std::vector<char>> directions;
};

// Whether a path names a DEF file: it ends in ".def", in any case.
bool isDefPath(std::string_view path);

// Throws FormatError naming `defName` for a component of a macro the LEF does
// not give, a row of a site it does not give, a net naming a component or pin
// that is not there, and a design without units in either file.
LefDefDesign convertDef(DefDesign def, LefLibrary lef, const std::string& defName);

// The LEF library read from `path`; nothing, with `error` naming the file
// (and the line), when it cannot be read or does not follow its format.
std::optional<LefLibrary> readLefFile(const std::string& path, std::string& error);

// The DEF read from `defPath` with the LEF read from `lefPath`, converted;
// nothing, with `error` naming the file and the line, when either cannot be
// read or does not follow its format.
std::optional<LefDefDesign> readLefDefDesign(const std::string& defPath, const std::string& lefPath,
                                             std::string& error);

// A DEF design and a placement of it, as evaluate and draw read them: the
// design from `defPath`, its placement the components and pins of the DEF at
// `placedPath` (the same file, or a placed DEF of the design), matched by
// name; names the design does not know are counted in `notes`.
std::optional<PlacedDesign> readPlacedDefDesign(const std::string& defPath,
                                                const std::string& placedPath,
                                                const std::string& lefPath, std::string& error);

// How the rows turn the components: each row as its orientation says (N, FS,
// FN or S; one that turns cells on its side as N), and a movable component
// free to be mirrored in x where its macro has SYMMETRY Y (FN is N mirrored
// about the y axis, S is FS so mirrored).
RowTurning rowTurning(const LefDefDesign& converted);

// The DEF with its movable components at `corners` (one per node, lower-left
// corners in database units, rounded to whole units): each PLACED, turned as
// the row under it is (N in an N row, FS in an FS row), and mirrored in x
// where `mirroredX` (one per node, or empty) says so (FN in an N row, S in an
// FS row). Fixed components, pins and all else stay as they were.
DefDesign placedDef(const LefDefDesign& converted, const std::vector<Point>& corners,
                    const std::vector<std::uint8_t>& mirroredX = {});

// A pin's offset from the centre of its cell, the cell turned by
// `orientation` ("N", "FS", ...; DEF's meaning).
Point turnedOffset(double dx, double dy, const std::string& orientation);
// Whether the orientation turns a cell on its side (E, W, FE, FW).
bool turnsSideways(const std::string& orientation);

}  // namespace orvalen
