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

  // Each node's pins on each of its nets, in the order of netsOf.
  const std::size_t n = model.nodeCount();
  entryStart_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    entryStart_[i + 1] = entryStart_[i] + model.netsOf(i).size();
  }
  pinStart_.assign(entryStart_[n] + 1, 0);
  const auto entryOf = [&](std::size_t node, std::int32_t net) {
    const auto list = model.netsOf(node);
    return entryStart_[node] +
           static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), net) - list.begin());
  };
  for (std::size_t k = 0; k < nets.size(); ++k) {
    for (const PlacementModel::Pin& pin : model.pinsOf(nets[k])) {
      ++pinStart_[entryOf(static_cast<std::size_t>(pin.node), static_cast<std::int32_t>(k)) + 1];
    }
  }
  for (std::size_t e = 0; e + 1 < pinStart_.size(); ++e) {
    pinStart_[e + 1] += pinStart_[e];
  }
  offsets_.resize(pinStart_.back());
  std::vector<std::size_t> filled(pinStart_.begin(), pinStart_.end() - 1);
  for (std::size_t k = 0; k < nets.size(); ++k) {
    for (const PlacementModel::Pin& pin : model.pinsOf(nets[k])) {
      offsets_[filled[entryOf(static_cast<std::size_t>(pin.node),
                              static_cast<std::int32_t>(k))]++] = {pin.dx, pin.dy};
    }
  }
}

bool WireObjective::grownBox(std::size_t net, Box& box) const {
  const Box& old = boxes_[net];
  box = old;
  for (const NodeMove& before : undo_) {
    const auto node = static_cast<std::size_t>(before.node);
    const auto list = model_->netsOf(node);
    const auto it = std::lower_bound(list.begin(), list.end(), static_cast<std::int32_t>(net));
    if (it == list.end() || *it != static_cast<std::int32_t>(net)) {
      continue;
    }
    const std::size_t entry = entryStart_[node] + static_cast<std::size_t>(it - list.begin());
    const Point now = corners_[node];
    for (std::size_t p = pinStart_[entry]; p < pinStart_[entry + 1]; ++p) {
      const double x = before.to.x + offsets_[p].x, y = before.to.y + offsets_[p].y;
      if (!(x > old.left && x < old.right && y > old.bottom && y < old.top)) {
        return false;
      }
      box.left = std::min(box.left, now.x + offsets_[p].x);
      box.right = std::max(box.right, now.x + offsets_[p].x);
      box.bottom = std::min(box.bottom, now.y + offsets_[p].y);
      box.top = std::max(box.top, now.y + offsets_[p].y);
    }
  }
  return true;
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
    // A big net whose moved pins all stood strictly inside its box keeps
    // that box, grown by where they went; any other is measured afresh.
    Box box;
    if (n.pinCount <= kSmallNet || !grownBox(k, box)) {
      box = boxOf(n);
    }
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
