#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "design/cell_names.h"
#include "design/report.h"
#include "design/text_input.h"
#include "model/netlist.h"

namespace orvalen {

// A design in the Bookshelf format of the academic placement benchmarks.
struct BookshelfDesign {
  struct Node {
    std::string name;
    double width = 0;
    double height = 0;
    bool terminal = false;      // "terminal" or "terminal_NI" in the .nodes file
    bool overlappable = false;  // "terminal_NI": cells may stand over it
  };
  struct Pin {
    std::int32_t node = 0;  // index into `nodes`
    double dx = 0;          // offset from the node's centre
    double dy = 0;
  };
  struct Net {
    std::string name;       // empty when the file names none
    std::vector<Pin> pins;  // one per pin line of a known node
  };
  // A node's line in a .pl file. The coordinates keep the text they were
  // written with, so that a fixed node is written back exactly where it was.
  struct Position {
    double x = 0;
    double y = 0;
    std::string xText;
    std::string yText;
    std::string orientation;  // empty when the line gives none
    std::string fixed;        // "", "/FIXED" or "/FIXED_NI"
  };
  struct Row {
    double y = 0;  // the row's bottom
    double height = 0;
    double siteWidth = 0;
    double siteSpacing = 0;
    double x0 = 0;  // the subrow origin
    std::int64_t sites = 0;
  };
  std::vector<Node> nodes;
  std::vector<Net> nets;
  std::vector<std::pair<std::string, double>> weights;  // from the .wts file, by net name
  bool hasWeights = false;
  // From the design's .pl: a position for each node it places, by node index
  // (empty without a .pl file).
  std::vector<std::optional<Position>> positions;
  bool hasPlacement = false;
  std::vector<Row> rows;  // from the .scl file, in file order
  bool hasRows = false;
  // What the files said that did not hold (header counts, unknown nodes),
  // the first few of each kind in full and then how many more.
  std::vector<std::string> notes;

  // A node that must stay where the design put it: a terminal, or one the
  // .pl marks /FIXED or /FIXED_NI.
  bool isFixed(std::size_t node) const {
    return nodes[node].terminal ||
           (node < positions.size() && positions[node] && !positions[node]->fixed.empty());
  }
};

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
bool readRows(TextInput& input, BookshelfDesign& design, std::string& error);

// The file names an .aux file gives, relative to its folder.
std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error);

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error);

// The design as an orvalen netlist, with the map from cell numbers to node
// names and a summary of everything the conversion changed.
struct Conversion {
  Netlist netlist;
  std::int32_t width = 0;  // of the netlist's width line: its columns are a quarter of it
  CellNames names;
  std::vector<std::int32_t> cellNodes;  // the node index of cell 1, 2, 3 ...
  std::vector<std::string> summary;
};

// Terminals are left out with their pins; each movable node on a net becomes
// a cell, numbered 1, 2, 3 ... in file order; nets keep their file order and
// are numbered anew; a node on more than five nets keeps its first five. A
// width of 0 picks one that makes the occupied lattice about square. Nothing,
// with `error` set, when the netlist would be one orvalen cannot place: no
// cell, or weights whose cost would exceed 64 bits.
std::optional<Conversion> convertToNetlist(const BookshelfDesign& design, std::int32_t width,
                                           std::string& error);

}  // namespace orvalen
