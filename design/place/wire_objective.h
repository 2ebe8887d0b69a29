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
};

class WireObjective {
 public:
  // `weighted`: each net's term times its weight.
  WireObjective(const PlacementModel& model, std::vector<Point> corners, bool weighted);

  double total() const { return total_; }
  const std::vector<Point>& corners() const { return corners_; }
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
  // The pending move's box of `net` from its kept box, when no moved pin
  // stood on that box's edge; false otherwise.
  bool grownBox(std::size_t net, Box& box) const;
  static constexpr std::int32_t kSmallNet = 12;
  double term(std::size_t net, const Box& box) const;

  const PlacementModel* model_;
  bool weighted_;
  std::vector<Point> corners_;
  std::vector<Box> boxes_;
  std::vector<double> terms_;
  double total_ = 0;
  // Each node's pins on each of its nets: entries in the order of netsOf,
  // from entryStart_[node]; an entry's offsets from pinStart_[entry].
  std::vector<std::size_t> entryStart_, pinStart_;
  std::vector<Point> offsets_;

  // The pending move.
  std::vector<NodeMove> undo_;  // the moved nodes' corners before it
  std::vector<std::int32_t> touched_;
  std::vector<Box> newBoxes_;
  std::vector<double> newTerms_;
  std::vector<std::uint32_t> netStamp_;
  std::uint32_t stamp_ = 0;
  double delta_ = 0;
};

}  // namespace orvalen
