#pragma once

// Small Bookshelf designs for the placer's tests, as the files' text: rows
// (cut into sub-rows if asked), fixed blocks standing in the core, pads
// around it, cells of a few widths filling a chosen share of the free sites,
// nets of nearby cells with pin offsets. Coordinates may be decimal.

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvalen::testing {

struct PlacementDesignShape {
  std::uint32_t seed = 1;
  int rows = 6;
  int sitesPerRow = 60;
  double siteSpacing = 1;
  double x0 = 0;
  double y0 = 0;
  double rowHeight = 8;
  // Each row cut into this many sub-rows side by side, two sites apart.
  int subRows = 1;
  // Fixed blocks two rows high and 3 to 8 sites wide, inside the core.
  int blocks = 0;
  // Share of the free sites the cells take.
  double fill = 0.7;
  int maxSites = 4;
  int pads = 8;
  // Nets of 20 to 39 cells anywhere, beside the local ones.
  int bigNets = 0;
};

struct PlacementDesignFiles {
  std::string aux, nodes, nets, pl, scl;
};

inline std::string decimal(double value) {
  std::string text = std::to_string(value);  // six decimals, enough for these designs
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') {
    text.pop_back();
  }
  return text;
}

inline PlacementDesignFiles placementDesign(const PlacementDesignShape& shape,
                                            const std::string& name) {
  std::mt19937 random(shape.seed);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const double s = shape.siteSpacing;
  // Site k of row r is taken by a block.
  std::vector<std::vector<bool>> blocked(
      static_cast<std::size_t>(shape.rows),
      std::vector<bool>(static_cast<std::size_t>(shape.sitesPerRow)));
  // Sub-rows: [begin, end) of sites of each, the two sites between them left out.
  std::vector<std::pair<int, int>> pieces;
  const int piece = shape.sitesPerRow / shape.subRows;
  for (int p = 0; p < shape.subRows; ++p) {
    const int begin = p * piece + (p > 0 ? 2 : 0);
    const int end = p + 1 == shape.subRows ? shape.sitesPerRow : (p + 1) * piece;
    pieces.emplace_back(begin, end);
  }
  struct Fixed {
    std::string name;
    int sites, rows, site, row;
  };
  std::vector<Fixed> blocks;
  for (int b = 0, tries = 0; b < shape.blocks && tries < 1000; ++tries) {
    const int w = 3 + below(6);
    const int r = below(shape.rows - 1);
    const int k = below(shape.sitesPerRow - w);
    bool clear = true;
    for (int dr = 0; dr < 2; ++dr) {
      for (int dk = 0; dk < w; ++dk) {
        clear =
            clear && !blocked[static_cast<std::size_t>(r + dr)][static_cast<std::size_t>(k + dk)];
      }
    }
    if (!clear) {
      continue;
    }
    for (int dr = 0; dr < 2; ++dr) {
      for (int dk = 0; dk < w; ++dk) {
        blocked[static_cast<std::size_t>(r + dr)][static_cast<std::size_t>(k + dk)] = true;
      }
    }
    blocks.push_back({"b" + std::to_string(b), w, 2, k, r});
    ++b;
  }
  int free = 0;
  for (int r = 0; r < shape.rows; ++r) {
    for (const auto& [begin, end] : pieces) {
      for (int k = begin; k < end; ++k) {
        free += blocked[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] ? 0 : 1;
      }
    }
  }
  std::vector<int> widths;
  for (int used = 0;;) {
    const int w = 1 + below(shape.maxSites);
    if (static_cast<double>(used + w) > shape.fill * free) {
      break;
    }
    widths.push_back(w);
    used += w;
  }
  const std::size_t cells = widths.size();
  const double width = s * shape.sitesPerRow, height = shape.rowHeight * shape.rows;

  PlacementDesignFiles files;
  files.aux =
      "RowBasedPlacement : " + name + ".nodes " + name + ".nets " + name + ".pl " + name + ".scl\n";
  const std::size_t terminals = blocks.size() + static_cast<std::size_t>(shape.pads);
  files.nodes = "UCLA nodes 1.0\n\nNumNodes : " + std::to_string(cells + terminals) +
                "\nNumTerminals : " + std::to_string(terminals) + "\n";
  files.pl = "UCLA pl 1.0\n\n";
  for (std::size_t c = 0; c < cells; ++c) {
    files.nodes += "c" + std::to_string(c) + " " + decimal(widths[c] * s) + " " +
                   decimal(shape.rowHeight) + "\n";
    files.pl += "c" + std::to_string(c) + " 0 0 : N\n";
  }
  for (const Fixed& b : blocks) {
    files.nodes += b.name + " " + decimal(b.sites * s) + " " + decimal(b.rows * shape.rowHeight) +
                   " terminal\n";
    files.pl += b.name + " " + decimal(shape.x0 + b.site * s) + " " +
                decimal(shape.y0 + b.row * shape.rowHeight) + " : N /FIXED\n";
  }
  for (int p = 0; p < shape.pads; ++p) {
    files.nodes += "p" + std::to_string(p) + " 1 1 terminal\n";
    const double t = static_cast<double>(p) / shape.pads;
    const double x = p % 2 == 0 ? shape.x0 + t * width : shape.x0 - 2;
    const double y = p % 2 == 0 ? shape.y0 + height + 1 : shape.y0 + t * height;
    files.pl += "p" + std::to_string(p) + " " + decimal(x) + " " + decimal(y) + " : N /FIXED\n";
  }

  // Nets of cells near each other in number, some with a pad or a block.
  std::vector<std::string> nets;
  std::size_t pins = 0;
  const auto pin = [&](const std::string& node, double w, double h) {
    const double dx = (static_cast<double>(below(101)) / 100 - 0.5) * w;
    const double dy = (static_cast<double>(below(101)) / 100 - 0.5) * h;
    ++pins;
    return "  " + node + " B : " + decimal(dx) + " " + decimal(dy) + "\n";
  };
  for (std::size_t c = 0; c < cells; ++c) {
    const int degree = 2 + below(3);
    std::string net;
    net += pin("c" + std::to_string(c), widths[c] * s, shape.rowHeight);
    for (int d = 1; d < degree; ++d) {
      const std::size_t other = std::min(cells - 1, c + 1 + static_cast<std::size_t>(below(12)));
      net += pin("c" + std::to_string(other), widths[other] * s, shape.rowHeight);
    }
    int count = degree;
    if (shape.pads > 0 && below(8) == 0) {
      net += pin("p" + std::to_string(below(shape.pads)), 1, 1);
      ++count;
    } else if (!blocks.empty() && below(8) == 0) {
      const Fixed& b = blocks[static_cast<std::size_t>(below(static_cast<int>(blocks.size())))];
      net += pin(b.name, b.sites * s, b.rows * shape.rowHeight);
      ++count;
    }
    nets.push_back("NetDegree : " + std::to_string(count) + " n" + std::to_string(c) + "\n" + net);
  }
  for (int b = 0; b < shape.bigNets && cells > 0; ++b) {
    const int degree = 20 + below(20);
    std::string net;
    for (int d = 0; d < degree; ++d) {
      const auto c = static_cast<std::size_t>(below(static_cast<int>(cells)));
      std::string node = "c";
      node += std::to_string(c);
      net += pin(node, widths[c] * s, shape.rowHeight);
    }
    std::string text = "NetDegree : " + std::to_string(degree);
    text += " big";
    text += std::to_string(b);
    text += "\n";
    nets.push_back(text + net);
  }
  files.nets = "UCLA nets 1.0\n\nNumNets : " + std::to_string(nets.size()) +
               "\nNumPins : " + std::to_string(pins) + "\n";
  for (const std::string& net : nets) {
    files.nets += net;
  }

  files.scl = "UCLA scl 1.0\n\nNumRows : " + std::to_string(shape.rows * shape.subRows) + "\n\n";
  for (int r = 0; r < shape.rows; ++r) {
    for (const auto& [begin, end] : pieces) {
      files.scl +=
          "CoreRow Horizontal\n Coordinate : " + decimal(shape.y0 + r * shape.rowHeight) +
          "\n Height : " + decimal(shape.rowHeight) + "\n Sitewidth : " + decimal(s) +
          "\n Sitespacing : " + decimal(s) +
          "\n Siteorient : 1\n Sitesymmetry : 1\n SubrowOrigin : " + decimal(shape.x0 + begin * s) +
          " NumSites : " + std::to_string(end - begin) + "\nEnd\n";
    }
  }
  return files;
}

}  // namespace orvalen::testing
