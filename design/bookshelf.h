#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "design/design.h"
#include "design/report.h"
#include "design/text_input.h"

namespace orvalen {

struct BookshelfFiles {
  std::string nodes;
  std::string nets;
  std::string wts;  // empty for none
  std::string pl;   // empty for none
  std::string scl;  // empty for none
  // The .wts, .pl and .scl files that may be missing (those an .aux file
  // names): a note then, not a failure.
  std::vector<std::string> mayBeMissing;
};

// Notes of one kind beyond this many are counted, not shown.
inline constexpr std::size_t kShownNotes = 5;

// Each reader takes one file of the design and reads it strictly: the header
// line "UCLA KIND VERSION" first, header counts as "Key : n" with or without
// blanks around the colon, every number whole or decimal as its place asks.
// False, with `error` naming the file, the line and what was expected, for a
// file that does not follow the format.

// The one line of an .aux file, "NAME : FILES", gives the design's files
// relative to `folder`.
std::optional<BookshelfFiles> readAux(TextInput& input, const std::filesystem::path& folder,
                                      std::string& error);
// "name width height [terminal | terminal_NI]" lines; at least one node.
bool readNodes(TextInput& input, BookshelfDesign& design, std::string& error);
// "NetDegree : k [name]" lines, each followed by its pin lines
// "node I|O|B [: xoffset yoffset]". Reads after readNodes.
bool readNets(TextInput& input, BookshelfDesign& design, std::string& error);
// "name weight" lines.
bool readWeights(TextInput& input, BookshelfDesign& design, std::string& error);
// "name x y [: orientation] [/FIXED | /FIXED_NI]" lines of nodes of the
// design, into `positions` (one per node, nothing for a node the file does
// not place). Reads after readNodes. A node placed twice keeps its first
// line; lines of names the design does not know are counted. Both go to
// `notes` when it is given.
struct PlacementNotes {
  std::int64_t unknown = 0;   // lines of names that are no node of the design
  std::string firstUnknown;   // "NAME on line L"
  std::int64_t repeated = 0;  // lines of nodes placed before
  std::string firstRepeated;
};
bool readPlacement(TextInput& input, const BookshelfDesign& design,
                   std::vector<std::optional<BookshelfDesign::Position>>& positions,
                   PlacementNotes& notes, std::string& error);
// A .pl file: the header, `comment` as a "# " line, then a line
// "name x y : orientation [mark]" for each node in the order given, with the
// coordinates' own text. Reads back with readPlacement.
struct PlacedNode {
  std::string_view name;
  BookshelfDesign::Position position;
};
std::string formatPlacement(std::string_view comment, const std::vector<PlacedNode>& nodes);

// "NumRows : n", then per row "CoreRow Horizontal", "Coordinate : y",
// "Height : h", "Sitewidth : w", "Sitespacing : s", "Siteorient : o",
// "Sitesymmetry : s", "SubrowOrigin : x NumSites : n", "End"; into `rows`.
// A row broken by obstacles may list several sub-rows, a SubrowOrigin and
// NumSites pair each, and gives a row of `rows` for each; a second
// Coordinate, Height, Sitewidth or Sitespacing in one row is refused.
bool readRows(TextInput& input, BookshelfDesign& design, std::string& error);

// The file names an .aux file gives, relative to its folder.
std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error);

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error);

// A design and a placement of it, as evaluate, draw and view read them: the
// design's files, then the .pl at `plPath` read against it.
struct PlacedDesign {
  BookshelfDesign design;
  std::vector<std::optional<BookshelfDesign::Position>> placement;
  PlacementNotes notes;
};
std::optional<PlacedDesign> readPlacedDesign(const BookshelfFiles& files, const std::string& plPath,
                                             std::string& error);

}  // namespace orvalen
