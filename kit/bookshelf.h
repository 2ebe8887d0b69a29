#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/placement_files.h"
#include "kit/text_input.h"

namespace orvalen::kit {

// A design in the Bookshelf format of the academic placement benchmarks.
struct BookshelfDesign {
  struct Node {
    std::string name;
    bool terminal = false;
  };
  struct Net {
    std::string name;                // empty when the file names none
    std::vector<std::int32_t> pins;  // node indices, one per pin line
  };
  std::vector<Node> nodes;
  std::vector<Net> nets;
  std::vector<std::pair<std::string, double>> weights;  // from the .wts file, by net name
  bool hasWeights = false;
  // What the files said that did not hold (header counts, unknown nodes),
  // the first few of each kind in full and then how many more.
  std::vector<std::string> notes;
};

struct BookshelfFiles {
  std::string nodes;
  std::string nets;
  std::string wts;  // empty for none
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

// The file names an .aux file gives, relative to its folder.
std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error);

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error);

// The design as an orvalen netlist, with the map from cell numbers to node
// names and a summary of everything the conversion changed.
struct Conversion {
  std::string netlist;
  CellNames names;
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

}  // namespace orvalen::kit
