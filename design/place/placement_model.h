#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "design/bookshelf.h"
#include "design/legaliser.h"

// A design as a placer in its own geometry sees it: nodes with their sizes,
// nets as lists of pins with offsets, the rows and what blocks them. Built
// once from the design and never changed; a placement is a separate array
// of lower-left corners, one per node.
namespace orvalen {

struct Point {
  double x = 0;
  double y = 0;
};

// How the rows turn the cells that stand in them, for designs whose rows say
// so (without it every cell stands upright wherever it is).
struct RowTurning {
  // Each row's mirrors of its cells: kMirrorX, kMirrorY, both or neither.
  std::vector<std::uint8_t> rowMirrors;
  // Each node's: whether its cell may also be mirrored in x.
  std::vector<std::uint8_t> mayMirrorX;
};
constexpr std::uint8_t kMirrorX = 1;
constexpr std::uint8_t kMirrorY = 2;

// The mirrors of an orientation ("N" none, "FN" x, "FS" y, "S" both);
// nothing for one that turns a cell on its side.
std::optional<std::uint8_t> mirrorsOf(std::string_view orientation);

class PlacementModel {
 public:
  struct Pin {
    std::int32_t node = 0;
    // From the node's lower-left corner: the design's offset from its centre
    // plus half its size.
    double dx = 0;
    double dy = 0;
  };
  struct Net {
    std::int32_t firstPin = 0;  // into pins()
    std::int32_t pinCount = 0;
    double weight = 1;
  };

  // With `turning`, each movable cell the rows may turn has its pins'
  // offsets as it stands upright, and stands as its row turns it.
  explicit PlacementModel(const BookshelfDesign& design, const RowTurning* turning = nullptr);

  std::size_t nodeCount() const { return width_.size(); }
  double width(std::size_t node) const { return width_[node]; }
  double height(std::size_t node) const { return height_[node]; }
  bool movable(std::size_t node) const { return movable_[node] != 0; }
  // The movable nodes, in the design's order.
  std::span<const std::int32_t> movableNodes() const { return movableNodes_; }
  // Where the design puts a fixed node (0 0 when it gives no position).
  Point fixedCorner(std::size_t node) const { return fixedCorner_[node]; }

  // Nets of at least two pins of known nodes, in file order; a net's weight
  // is the .wts file's, 1 without one.
  std::span<const Net> nets() const { return nets_; }
  std::span<const Pin> pins() const { return pins_; }
  std::span<const Pin> pinsOf(const Net& net) const {
    return std::span<const Pin>(pins_).subspan(static_cast<std::size_t>(net.firstPin),
                                               static_cast<std::size_t>(net.pinCount));
  }
  // The nets a node has a pin on, each once.
  std::span<const std::int32_t> netsOf(std::size_t node) const {
    return std::span<const std::int32_t>(nodeNets_).subspan(
        static_cast<std::size_t>(nodeNetStart_[node]),
        static_cast<std::size_t>(nodeNetStart_[node + 1] - nodeNetStart_[node]));
  }

  // The rows, and the fixed nodes that block them (terminal_NI and /FIXED_NI
  // nodes block nothing), widened downwards by how far the tallest movable
  // node reaches above the lowest row.
  const std::vector<SiteRow>& rows() const { return rows_; }
  const std::vector<Blockage>& blockages() const { return blockages_; }
  // The box the rows span (all zeros without rows).
  Point coreLow() const { return coreLow_; }
  Point coreHigh() const { return coreHigh_; }

  // The mirrors of a node's pins with its corner at `corner`: its row's
  // (the first row, by height, whose bottom and span take the corner within
  // half a unit), then mirrored in x too when `mirroredX`. None for a node
  // the rows do not turn.
  std::uint8_t mirrorsAt(std::size_t node, Point corner, bool mirroredX) const {
    return turned_.empty() || turned_[node] == 0 ? 0 : rowMirrorsAt(corner, mirroredX);
  }
  bool mayMirrorX(std::size_t node) const { return !mayMirrorX_.empty() && mayMirrorX_[node] != 0; }
  bool turnsCells() const { return !turned_.empty(); }
  // A pin's place with its node's corner at `corner` and its pins mirrored
  // by `mirrors`.
  Point pinAt(const Pin& pin, Point corner, std::uint8_t mirrors) const {
    const auto node = static_cast<std::size_t>(pin.node);
    return {corner.x + ((mirrors & kMirrorX) != 0 ? width_[node] - pin.dx : pin.dx),
            corner.y + ((mirrors & kMirrorY) != 0 ? height_[node] - pin.dy : pin.dy)};
  }

  // A placement with every fixed node where the design puts it and every
  // movable one at `movableAt`.
  std::vector<Point> startingCorners(Point movableAt) const;

 private:
  std::vector<double> width_, height_;
  std::vector<std::uint8_t> movable_;
  std::vector<std::int32_t> movableNodes_;
  std::vector<Point> fixedCorner_;
  std::vector<Net> nets_;
  std::vector<Pin> pins_;
  std::vector<std::int32_t> nodeNetStart_, nodeNets_;
  std::vector<SiteRow> rows_;
  std::vector<Blockage> blockages_;
  Point coreLow_, coreHigh_;
  std::uint8_t rowMirrorsAt(Point corner, bool mirroredX) const;
  std::vector<std::uint8_t> turned_, mayMirrorX_, rowMirrors_;
  std::vector<std::size_t> rowsByY_;
  std::vector<double> rowBottoms_;  // of rowsByY_, side by side for the search
  // Rows one a height, evenly more than a unit apart: a corner's row is
  // found by a division.
  double rowPitch_ = 0;
};

// The half-perimeter wire length of `corners` (one per node), each net's
// term times its weight when `weighted`, each cell turned as its row turns
// it and mirrored in x where `mirroredX` (one per node, or empty) says so.
// Every pin counts.
double wireLength(const PlacementModel& model, std::span<const Point> corners, bool weighted,
                  std::span<const std::uint8_t> mirroredX = {});

}  // namespace orvalen
