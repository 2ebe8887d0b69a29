#include "design/place/wire_objective.h"

#include <algorithm>
#include <limits>

namespace orvalen {

WireObjective::WireObjective(const PlacementModel& model, std::vector<Point> corners, bool weighted)
    : model_(&model), weighted_(weighted), corners_(std::move(corners)) {
  const auto nets = model.nets();
  boxes_.resize(nets.size());
  terms_.resize(nets.size());
  netStamp_.assign(nets.size(), 0);
  for (std::size_t k = 0; k < nets.size(); ++k) {
    boxes_[k] = boxOf(nets[k]);
    terms_[k] = term(k, boxes_[k]);
  }
  resum();
}

WireObjective::Box WireObjective::boxOf(const PlacementModel::Net& net) const {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  Box box{kInf, -kInf, kInf, -kInf};
  for (const PlacementModel::Pin& pin : model_->pinsOf(net)) {
    const Point at = corners_[static_cast<std::size_t>(pin.node)];
    box.left = std::min(box.left, at.x + pin.dx);
    box.right = std::max(box.right, at.x + pin.dx);
    box.bottom = std::min(box.bottom, at.y + pin.dy);
    box.top = std::max(box.top, at.y + pin.dy);
  }
  return box;
}

double WireObjective::term(std::size_t net, const Box& box) const {
  const double length = (box.right - box.left) + (box.top - box.bottom);
  return weighted_ ? length * model_->nets()[net].weight : length;
}

void WireObjective::resum() {
  total_ = 0;
  for (const double t : terms_) {
    total_ += t;
  }
}

double WireObjective::trial(std::span<const NodeMove> moves) {
  undo_.clear();
  touched_.clear();
  newBoxes_.clear();
  newTerms_.clear();
  if (++stamp_ == 0) {
    std::fill(netStamp_.begin(), netStamp_.end(), 0);
    stamp_ = 1;
  }
  for (const NodeMove& move : moves) {
    const auto node = static_cast<std::size_t>(move.node);
    undo_.push_back({move.node, corners_[node]});
    corners_[node] = move.to;
    for (const std::int32_t net : model_->netsOf(node)) {
      if (netStamp_[static_cast<std::size_t>(net)] != stamp_) {
        netStamp_[static_cast<std::size_t>(net)] = stamp_;
        touched_.push_back(net);
      }
    }
  }
  delta_ = 0;
  for (const std::int32_t net : touched_) {
    const auto k = static_cast<std::size_t>(net);
    const PlacementModel::Net& n = model_->nets()[k];
    const Box box = boxOf(n);
    newBoxes_.push_back(box);
    const double t = term(k, box);
    newTerms_.push_back(t);
    delta_ += t - terms_[k];
  }
  return delta_;
}

void WireObjective::commit() {
  for (std::size_t i = 0; i < touched_.size(); ++i) {
    const auto k = static_cast<std::size_t>(touched_[i]);
    boxes_[k] = newBoxes_[i];
    terms_[k] = newTerms_[i];
  }
  total_ += delta_;
  undo_.clear();
  touched_.clear();
}

void WireObjective::drop() {
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    corners_[static_cast<std::size_t>(it->node)] = it->to;
  }
  undo_.clear();
  touched_.clear();
}

}  // namespace orvalen
