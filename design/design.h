#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  std::vector<Row> rows;  // from the .scl file, a sub-row each, in file order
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

}  // namespace orvalen
