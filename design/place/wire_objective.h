#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "design/place/placement_model.h"

// The half-perimeter wire length of a placement, kept up to date as cells
// move: each net's box of pins is kept, so a move of one or a few cells costs
// only the nets of the moved cells. A move is tried (its exact change given),
// then committed or dropped.
namespace orvalen {

struct NodeMove {
  std::int32_t node = 0;
  Point to;
  // Whether the node is mirrored in x after the move: -1 as before it.
  std::int8_t mirrorX = -1;
};

class WireObjective {
 public:
  // `weighted`: each net's term times its weight. `mirroredX`: the nodes
  // mirrored in x (one per node, or empty for none).
  WireObjective(const PlacementModel& model, std::vector<Point> corners, bool weighted,
                std::vector<std::uint8_t> mirroredX = {});

  double total() const { return total_; }
  const std::vector<Point>& corners() const { return corners_; }
  const std::vector<std::uint8_t>& mirroredX() const { return mirroredX_; }
  const PlacementModel& model() const { return *model_; }

  // The change of the total if the nodes moved as given (each node once);
  // the move stays pending until commit() or drop(), and no other may be
  // tried meanwhile.
  double trial(std::span<const NodeMove> moves);
  void commit();
  void drop();

  // The total summed afresh from the kept boxes, which ends the drift of
  // many small changes added up.
  void resum();

 private:
  struct Box {
    double left = 0, right = 0, bottom = 0, top = 0;
  };
  Box boxOf(const PlacementModel::Net& net) const;
  // A node's pins as seen from its frame: at origin + scale * offset, the
  // origin the corner moved across the node where its pins are mirrored.
  struct Frame {
    double x = 0, y = 0, sx = 1, sy = 1;
    Point at(Point offset) const { return {x + sx * offset.x, y + sy * offset.y}; }
  };
  Frame frameOf(std::size_t node, Point corner, std::uint8_t mirrors) const {
    const bool mx = (mirrors & kMirrorX) != 0, my = (mirrors & kMirrorY) != 0;
    return {mx ? corner.x + model_->width(node) : corner.x,
            my ? corner.y + model_->height(node) : corner.y, mx ? -1.0 : 1.0, my ? -1.0 : 1.0};
  }
  // The pending move's box of `net` from its kept box, when no moved pin
  // stood on that box's edge; false otherwise.
  bool grownBox(std::size_t net, Box& box) const;
  static constexpr std::int32_t kSmallNet = 12;
  double term(std::size_t net, const Box& box) const;

  const PlacementModel* model_;
  bool weighted_;
  std::vector<Point> corners_;
  std::vector<std::uint8_t> mirroredX_, mirrors_;  // each node's, as chosen and as it stands
  std::vector<Frame> frames_;
  std::vector<Box> boxes_;
  std::vector<double> terms_;
  double total_ = 0;
  // Each node's pins on each of its nets: entries in the order of netsOf,
  // from entryStart_[node]; an entry's offsets from pinStart_[entry].
  std::vector<std::size_t> entryStart_, pinStart_;
  std::vector<Point> offsets_;

  // The pending move.
  struct Undo {
    std::int32_t node = 0;
    Point corner;
    std::uint8_t mirrors = 0, mirroredX = 0;
  };
  std::vector<Undo> undo_;  // the moved nodes as they stood before it
  std::vector<std::int32_t> touched_;
  std::vector<Box> newBoxes_;
  std::vector<double> newTerms_;
  std::vector<std::uint32_t> netStamp_;
  std::uint32_t stamp_ = 0;
  double delta_ = 0;
};

}  // namespace orvalen
