#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kit/placement_files.h"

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
  // What the files said that did not hold (header counts, unknown nodes).
  std::vector<std::string> notes;
};

struct BookshelfFiles {
  std::string nodes;
  std::string nets;
  std::string wts;  // empty for none
};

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
// width of 0 picks one that makes the occupied lattice about square.
Conversion convertToNetlist(const BookshelfDesign& design, std::int32_t width);

}  // namespace orvalen::kit
