/*
 * Builds a random standard-cell design and writes it out as Bookshelf text. Blocks are placed
 * first, since the sites they leave free decide how many cells are made; the cells then get hidden
 * grid places, and nets are drawn among grid neighbours, around blocks and around pads. Blocks,
 * pads, widths and nets are gathered in memory before any text is written, because the file
 * headers carry their totals. One seeded engine feeds every draw, so adding, removing or moving a
 * draw changes whatever is drawn after it.
 */
#include "bench/bookshelf_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace orvalen::bench {
namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same double, and
// does so whatever the locale; 64 characters are more than that can need.
std::string number(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// "c12": built by appending, which g++ 12 does not misread as overlapping copies.
std::string nodeName(char kind, std::int64_t index) {
  return std::string(1, kind).append(std::to_string(index));
}

// The corner is the lower-left one, in the design's units, and the extents run right and up from
// it.
struct Box {
  double x, y, width, height;
};

// The comparisons are strict, so boxes that only share an edge do not overlap and two blocks may
// stand side by side.
bool overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

DesignFiles generateDesign(const DesignShape& shape, const std::string& name) {
  std::mt19937 random(shape.seed);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  const double sp = shape.siteSpacing;
  const double coreWidth = shape.sitesPerRow * sp;
  const double coreHeight = shape.rows * shape.rowHeight;

  // Macros: three rows high, an eighth of a row wide, apart from each other.
  std::vector<Box> macros;
  // Runs parallel to `macros`, entry for entry. The whole-number sites and rows are kept so that
  // the row cutting at the end need not recover them from rounded coordinates.
  std::vector<std::pair<std::int64_t, std::int64_t>> macroSiteRow;  // first site, lowest row
  // 120 sites a row give blocks 15 sites wide; below 40 sites the minimum of 4 takes over.
  const std::int32_t macroSites = std::max(4, shape.sitesPerRow / 8);
  for (std::int32_t m = 0; m < shape.macros && shape.rows >= 3; ++m) {
    // A block that finds no clear place in 100 tries is left out, so fewer than `shape.macros` may
    // stand. Code further down must count `macros.size()`, not the number asked for.
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::int64_t site = pick(0, shape.sitesPerRow - macroSites);
      const std::int64_t row = pick(0, shape.rows - 3);
      const Box box{shape.x0 + static_cast<double>(site) * sp,
                    shape.y0 + static_cast<double>(row) * shape.rowHeight, macroSites * sp,
                    3 * shape.rowHeight};
      if (std::none_of(macros.begin(), macros.end(),
                       [&](const Box& other) { return overlaps(box, other); })) {
        macros.push_back(box);
        macroSiteRow.emplace_back(site, row);
        break;
      }
    }
  }
  // Counted from the blocks that were placed: 12 rows of 120 sites with two blocks of 15 sites
  // leave 1440 - 90 = 1350.
  const double freeSites = static_cast<double>(shape.rows) * shape.sitesPerRow -
                           static_cast<double>(macros.size()) * macroSites * 3;

  // Cells until they fill their share, each with a hidden place on a grid.
  std::vector<std::int32_t> widths;
  double used = 0;
  // Stops at the first cell that reaches the share, so the total can pass it by less than that
  // cell's width.
  while (used < shape.fill * freeSites) {
    widths.push_back(static_cast<std::int32_t>(pick(shape.minSites, shape.maxSites)));
    used += widths.back();
  }
  const auto cells = static_cast<std::int64_t>(widths.size());
  // The grid takes the core's proportions, so that grid neighbours are near each other in the core
  // too. 190 cells in a core 120 wide and 192 high give sqrt(118.75), rounded up to 11 columns,
  // and then 18 rows, the last holding only 3 cells.
  const auto gridColumns = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::ceil(
             std::sqrt(static_cast<double>(cells) * coreWidth / std::max(coreHeight, 1.0)))));
  const std::int64_t gridRows = (cells + gridColumns - 1) / gridColumns;
  // The file lists cells in an order unlike their hidden places.
  std::vector<std::int64_t> fileIndex(static_cast<std::size_t>(cells));
  std::iota(fileIndex.begin(), fileIndex.end(), 0);
  // From here `fileIndex` maps a hidden place to a cell's number. Without the shuffle, the numbers
  // in the files would give the hidden order away.
  std::shuffle(fileIndex.begin(), fileIndex.end(), random);
  // Gives -1 off the grid and also in the unfilled end of the last grid row, which is why `hidden`
  // is checked against `cells` as well.
  const auto cellAt = [&](std::int64_t gx, std::int64_t gy) -> std::int64_t {
    const std::int64_t hidden = gy * gridColumns + gx;
    return gx >= 0 && gx < gridColumns && gy >= 0 && hidden < cells
               ? fileIndex[static_cast<std::size_t>(hidden)]
               : -1;
  };

  struct Pin {
    std::string node;
    double dx, dy;
  };
  std::vector<std::vector<Pin>> nets;
  std::vector<bool> onNet(static_cast<std::size_t>(cells), false);
  // Marks the cell as it makes the pin; the later pass over unmarked cells relies on this. The
  // offsets are drawn evenly about zero, the node's centre, with dx rounded to half units and dy
  // one of three heights.
  const auto cellPin = [&](std::int64_t cell) {
    onNet[static_cast<std::size_t>(cell)] = true;
    const double half = widths[static_cast<std::size_t>(cell)] * sp / 2;
    return Pin{nodeName('c', cell), std::round(uniform(-half, half) * 2) / 2,
               static_cast<double>(pick(-1, 1)) * shape.rowHeight / 4};
  };
  // Adds cells within two grid steps of the given place to the pins handed in, at most one pin a
  // cell. Tries that fall off the grid or repeat a cell use up one of the 20, so a net near a
  // corner may end below `degree`. A net left with a single pin is dropped.
  const auto netNear = [&](std::int64_t gx, std::int64_t gy, std::int64_t degree,
                           std::vector<Pin> pins) {
    for (int attempt = 0; attempt < 20 && static_cast<std::int64_t>(pins.size()) < degree;
         ++attempt) {
      const std::int64_t cell = cellAt(gx + pick(-2, 2), gy + pick(-2, 2));
      if (cell < 0) {
        continue;
      }
      const std::string cellName = nodeName('c', cell);
      if (std::none_of(pins.begin(), pins.end(),
                       [&](const Pin& p) { return p.node == cellName; })) {
        pins.push_back(cellPin(cell));
      }
    }
    if (pins.size() >= 2) {
      nets.push_back(std::move(pins));
    }
  };
  std::geometric_distribution<std::int64_t> extra(0.45);
  for (std::int64_t n = 0; n < cells; ++n) {
    // The degree runs from 2 to 12, small ones being the likeliest, as the geometric draw is
    // capped at 10.
    netNear(pick(0, gridColumns - 1), pick(0, gridRows - 1),
            2 + std::min<std::int64_t>(extra(random), 10), {});
  }
  for (std::int64_t hidden = 0; hidden < cells; ++hidden) {
    const std::int64_t cell = fileIndex[static_cast<std::size_t>(hidden)];
    // Cells the random nets missed start a net at their own hidden place. Their pin goes in first,
    // which makes the cell the net's driver when the file is written.
    if (!onNet[static_cast<std::size_t>(cell)]) {
      netNear(hidden % gridColumns, hidden / gridColumns, 2, {cellPin(cell)});
    }
  }

  // More local nets, so that cells sit on more nets, as many do in a real
  // design.
  const auto extraNets = static_cast<std::int64_t>(
      std::llround(std::max(0.0, shape.netsPerCell - 1) * static_cast<double>(cells)));
  // With `netsPerCell` at 1 or below this loop makes no draw, and the two after it likewise draw
  // nothing at their defaults, which keeps the plainer designs unchanged.
  for (std::int64_t n = 0; n < extraNets; ++n) {
    netNear(pick(0, gridColumns - 1), pick(0, gridRows - 1),
            2 + std::min<std::int64_t>(extra(random), 10), {});
  }
  // Nets of cells drawn from the whole core, driven by one of them.
  const std::int64_t fanout = std::min<std::int64_t>(shape.fanoutPins, cells);
  for (std::int32_t h = 0; h < shape.highFanout && fanout >= 2; ++h) {
    std::vector<bool> taken(static_cast<std::size_t>(cells), false);
    std::vector<Pin> pins;
    while (static_cast<std::int64_t>(pins.size()) < fanout) {
      const std::int64_t cell = pick(0, cells - 1);
      if (!taken[static_cast<std::size_t>(cell)]) {
        taken[static_cast<std::size_t>(cell)] = true;
        pins.push_back(cellPin(cell));
      }
    }
    nets.push_back(std::move(pins));
  }
  // Each block's pins on its edges, on nets with the cells near it.
  for (std::size_t m = 0; m < macros.size() && shape.macroPins > 0; ++m) {
    const Box& box = macros[m];
    // The block's centre as a fraction of the core, scaled to grid places, so its nets reach cells
    // whose hidden places lie around it.
    const double gx =
        (box.x + box.width / 2 - shape.x0) / coreWidth * static_cast<double>(gridColumns - 1);
    const double gy = (box.y + box.height / 2 - shape.y0) / std::max(coreHeight, 1.0) *
                      static_cast<double>(gridRows - 1);
    for (std::int32_t k = 0; k < shape.macroPins; ++k) {
      const bool sideways = pick(0, 1) == 1;
      const double along = uniform(-0.5, 0.5);
      const double edge = pick(0, 1) == 1 ? 0.5 : -0.5;
      // Truncating toward zero keeps the pin on the block where rounding could push it out: a
      // block 7.5 wide has its edge at 3.75, which becomes 3.5, not 4.
      const double dx = std::trunc((sideways ? edge : along) * box.width * 2) / 2;
      const double dy = std::trunc((sideways ? along : edge) * box.height * 2) / 2;
      netNear(static_cast<std::int64_t>(gx), static_cast<std::int64_t>(gy), 2 + pick(0, 2),
              {Pin{nodeName('m', static_cast<std::int64_t>(m)), dx, dy}});
    }
  }

  // Pads around the core, each on a net with cells near its side.
  std::vector<Box> pads;
  const double padSize = std::max(sp, shape.rowHeight / 2);
  for (std::int32_t p = 0; p < shape.pads; ++p) {
    // Spreads the pads evenly over a path of length 4, one unit a side. Pad 7 of 20 gets t = 1.5,
    // the middle of the right side. The added half keeps the last pad's t below 4, so `side` stays
    // within 0 to 3.
    const double t = (p + 0.5) / shape.pads * 4;
    const int side = static_cast<int>(t);
    const double along = t - side;
    double x = 0, y = 0, gx = 0, gy = 0;
    if (side == 0 || side == 2) {  // bottom, top
      x = shape.x0 + along * coreWidth;
      y = side == 0 ? shape.y0 - 2 * padSize : shape.y0 + coreHeight + padSize;
      gx = along * static_cast<double>(gridColumns - 1);
      gy = side == 0 ? 0 : static_cast<double>(gridRows - 1);
    } else {  // right, left
      x = side == 1 ? shape.x0 + coreWidth + padSize : shape.x0 - 2 * padSize;
      y = shape.y0 + along * coreHeight;
      gx = side == 1 ? static_cast<double>(gridColumns - 1) : 0;
      gy = along * static_cast<double>(gridRows - 1);
    }
    pads.push_back({std::round(x), std::round(y), padSize, padSize});
    // The pad's pin is handed in first and so drives the net.
    netNear(static_cast<std::int64_t>(gx), static_cast<std::int64_t>(gy), 2 + pick(0, 2),
            {Pin{"p" + std::to_string(p), 0, 0}});
  }

  DesignFiles files;
  files.aux = "RowBasedPlacement : " + name + ".nodes " + name + ".nets " + name + ".wts " + name +
              ".pl " + name + ".scl\n";
  const std::size_t terminals = pads.size() + macros.size();
  files.nodes = "UCLA nodes 1.0\n# generated by orvalen-designgen\n\nNumNodes : " +
                std::to_string(static_cast<std::size_t>(cells) + terminals) +
                "\nNumTerminals : " + std::to_string(terminals) + "\n";
  files.pl = "UCLA pl 1.0\n# generated: movable cells unplaced at 0 0\n\n";
  for (std::int64_t c = 0; c < cells; ++c) {
    files.nodes += "\tc" + std::to_string(c) + "\t" +
                   number(widths[static_cast<std::size_t>(c)] * sp) + "\t" +
                   number(shape.rowHeight) + "\n";
    files.pl += "c" + std::to_string(c) + "\t0\t0\t: N\n";
  }
  const auto fixedNode = [&](const std::string& node, const Box& box) {
    files.nodes +=
        "\t" + node + "\t" + number(box.width) + "\t" + number(box.height) + "\tterminal\n";
    files.pl += node + "\t" + number(box.x) + "\t" + number(box.y) + "\t: N /FIXED\n";
  };
  for (std::size_t p = 0; p < pads.size(); ++p) {
    fixedNode("p" + std::to_string(p), pads[p]);
  }
  for (std::size_t m = 0; m < macros.size(); ++m) {
    fixedNode("m" + std::to_string(m), macros[m]);
  }
  std::size_t pinCount = 0;
  for (const auto& pins : nets) {
    pinCount += pins.size();
  }
  files.nets = "UCLA nets 1.0\n# generated by orvalen-designgen\n\nNumNets : " +
               std::to_string(nets.size()) + "\nNumPins : " + std::to_string(pinCount) + "\n";
  files.wts = "UCLA wts 1.0\n# generated by orvalen-designgen\n\n";
  for (std::size_t n = 0; n < nets.size(); ++n) {
    files.nets +=
        "NetDegree : " + std::to_string(nets[n].size()) + "   n" + std::to_string(n) + "\n";
    for (std::size_t p = 0; p < nets[n].size(); ++p) {
      const Pin& pin = nets[n][p];
      // The order of the pins carries meaning: the first is written as the output, the others as
      // inputs.
      files.nets += "\t" + pin.node + "\t" + (p == 0 ? "O" : "I") + " : " + number(pin.dx) + "\t" +
                    number(pin.dy) + "\n";
    }
    // About 80% of the nets get weight 1, 15% weight 2 and 5% weight 3.
    const double share = uniform(0, 1);
    files.wts += "n" + std::to_string(n) + " " +
                 (share < 0.8    ? "1"
                  : share < 0.95 ? "2"
                                 : "3") +
                 "\n";
  }
  // Each row whole, or its stretches between the blocks that stand on it.
  std::vector<std::pair<std::int32_t, std::pair<std::int64_t, std::int64_t>>> subrows;
  for (std::int32_t r = 0; r < shape.rows; ++r) {
    std::vector<std::pair<std::int64_t, std::int64_t>> cuts;  // blocked sites [from, to)
    for (const auto& [site, row] : macroSiteRow) {
      if (shape.subrows && r >= row && r < row + 3) {
        cuts.emplace_back(site, site + macroSites);
      }
    }
    // The sweep below needs the cuts from left to right. A 15-site block at site 30 of a 120-site
    // row leaves the stretches (0, 30) and (45, 75), each a first site and a length.
    std::sort(cuts.begin(), cuts.end());
    std::int64_t from = 0;
    for (const auto& [cutFrom, cutTo] : cuts) {
      // No empty stretch is written for a block at the row's start or for two blocks that touch.
      if (cutFrom > from) {
        subrows.push_back({r, {from, cutFrom - from}});
      }
      from = std::max(from, cutTo);
    }
    if (from < shape.sitesPerRow) {
      subrows.push_back({r, {from, shape.sitesPerRow - from}});
    }
  }
  files.scl = "UCLA scl 1.0\n# generated by orvalen-designgen\n\nNumRows : " +
              std::to_string(subrows.size()) + "\n\n";
  // Each stretch becomes a CoreRow record of its own, so a cut row appears several times with the
  // same coordinate, and NumRows counts stretches rather than `shape.rows`.
  for (const auto& [r, stretch] : subrows) {
    files.scl +=
        "CoreRow Horizontal\n  Coordinate    :   " + number(shape.y0 + r * shape.rowHeight) +
        "\n  Height        :   " + number(shape.rowHeight) +
        "\n  Sitewidth     :    " + number(sp) + "\n  Sitespacing   :    " + number(sp) +
        "\n  Siteorient    :    1\n  Sitesymmetry  :    1\n  SubrowOrigin  :    " +
        number(stretch.first == 0 ? shape.x0 : shape.x0 + static_cast<double>(stretch.first) * sp) +
        "\tNumSites  :  " + std::to_string(stretch.second) + "\nEnd\n";
  }
  return files;
}

}  // namespace orvalen::bench
