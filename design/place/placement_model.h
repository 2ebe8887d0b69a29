#pragma once

#include <cstdint>
#include <span>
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

  explicit PlacementModel(const BookshelfDesign& design);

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
};

// The half-perimeter wire length of `corners` (one per node), each net's
// term times its weight when `weighted`. Every pin counts.
double wireLength(const PlacementModel& model, std::span<const Point> corners, bool weighted);

}  // namespace orvalen
