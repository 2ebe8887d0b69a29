/*
 * Keeps the half perimeter of every net in step with the nodes' places and prices moves before
 * they are accepted. The constructor measures all nets once and builds an index from a node and a
 * net to the pins they share. A trial writes the new places at once but holds the nets' new boxes
 * aside; commit stores those boxes, while drop puts the nodes back from their undo records.
 */
#include "design/place/wire_objective.h"

#include <algorithm>
#include <limits>

namespace orvalen {

WireObjective::WireObjective(const PlacementModel& model, std::vector<Point> corners, bool weighted,
                             std::vector<std::uint8_t> mirroredX)
    : model_(&model), weighted_(weighted), corners_(std::move(corners)) {
  mirroredX_ = std::move(mirroredX);
  mirroredX_.resize(corners_.size(), 0);
  mirrors_.resize(corners_.size(), 0);
  frames_.resize(corners_.size());
  for (std::size_t i = 0; i < corners_.size(); ++i) {
    // Each step feeds the next: the mirroring is asked for the node's place, the frame needs the
    // mirroring, and the boxes below need the frames.
    mirrors_[i] = model.mirrorsAt(i, corners_[i], mirroredX_[i] != 0);
    frames_[i] = frameOf(i, corners_[i], mirrors_[i]);
  }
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
    // Relies on netsOf being in ascending order and naming the net of every pin the node has.
    return entryStart_[node] +
           static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), net) - list.begin());
  };
  for (std::size_t k = 0; k < nets.size(); ++k) {
    for (const PlacementModel::Pin& pin : model.pinsOf(nets[k])) {
      // Counts go in one place further on, so that the running sum below turns them into each
      // entry's start.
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

// Costs one search per moved node instead of a pass over all the net's pins. It needs `undo_` and
// `frames_` as trial has filled them. On false, `box` may be partly grown and must be measured
// afresh.
bool WireObjective::grownBox(std::size_t net, Box& box) const {
  const Box& old = boxes_[net];
  box = old;
  for (const Undo& before : undo_) {
    const auto node = static_cast<std::size_t>(before.node);
    const auto list = model_->netsOf(node);
    const auto it = std::lower_bound(list.begin(), list.end(), static_cast<std::int32_t>(net));
    if (it == list.end() || *it != static_cast<std::int32_t>(net)) {
      continue;
    }
    const std::size_t entry = entryStart_[node] + static_cast<std::size_t>(it - list.begin());
    const Frame then = frameOf(node, before.corner, before.mirrors);
    for (std::size_t p = pinStart_[entry]; p < pinStart_[entry + 1]; ++p) {
      const Point was = then.at(offsets_[p]);
      // A pin on an edge may be the one that holds the edge there, and the box could shrink when
      // it leaves. A pin inside can only widen it: going from x = 40 to 110 in a box from 0 to 100
      // moves the right edge to 110.
      if (!(was.x > old.left && was.x < old.right && was.y > old.bottom && was.y < old.top)) {
        return false;
      }
      const Point now = frames_[node].at(offsets_[p]);
      box.left = std::min(box.left, now.x);
      box.right = std::max(box.right, now.x);
      box.bottom = std::min(box.bottom, now.y);
      box.top = std::max(box.top, now.y);
    }
  }
  return true;
}

WireObjective::Box WireObjective::boxOf(const PlacementModel::Net& net) const {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Inside out at first, so that the first pin sets all four sides.
  Box box{kInf, -kInf, kInf, -kInf};
  for (const PlacementModel::Pin& pin : model_->pinsOf(net)) {
    const Point at = frames_[static_cast<std::size_t>(pin.node)].at({pin.dx, pin.dy});
    box.left = std::min(box.left, at.x);
    box.right = std::max(box.right, at.x);
    box.bottom = std::min(box.bottom, at.y);
    box.top = std::max(box.top, at.y);
  }
  return box;
}

double WireObjective::term(std::size_t net, const Box& box) const {
  const double length = (box.right - box.left) + (box.top - box.bottom);
  return weighted_ ? length * model_->nets()[net].weight : length;
}

// Adds up the terms as last committed, so a pending move does not count.
void WireObjective::resum() {
  total_ = 0;
  for (const double t : terms_) {
    total_ += t;
  }
}

// Moves all the nodes before measuring any net, since one net may join several of them. While the
// move is pending, corners() and mirroredX() already show it, but total() does not.
double WireObjective::trial(std::span<const NodeMove> moves) {
  undo_.clear();
  touched_.clear();
  newBoxes_.clear();
  newTerms_.clear();
  // A net is already listed when its stamp equals `stamp_`, which spares clearing the stamps for
  // each trial. When the counter wraps to 0, old stamps could match again, so they are wiped and
  // counting restarts at 1.
  if (++stamp_ == 0) {
    std::fill(netStamp_.begin(), netStamp_.end(), 0);
    stamp_ = 1;
  }
  for (const NodeMove& move : moves) {
    const auto node = static_cast<std::size_t>(move.node);
    undo_.push_back({move.node, corners_[node], mirrors_[node], mirroredX_[node]});
    corners_[node] = move.to;
    if (move.mirrorX >= 0) {
      // A node that the model does not let mirror stays unmirrored, whatever the move asks.
      mirroredX_[node] = move.mirrorX > 0 && model_->mayMirrorX(node) ? 1 : 0;
    }
    mirrors_[node] = model_->mirrorsAt(node, move.to, mirroredX_[node] != 0);
    frames_[node] = frameOf(node, move.to, mirrors_[node]);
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

// Call it once per trial, as `delta_` stays set afterwards.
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
  // Undone from last to first, so that a node recorded twice would end at its oldest record.
  // Boxes, terms and the total need no repair, because trial does not write them.
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    const auto node = static_cast<std::size_t>(it->node);
    corners_[node] = it->corner;
    mirrors_[node] = it->mirrors;
    mirroredX_[node] = it->mirroredX;
    frames_[node] = frameOf(node, it->corner, it->mirrors);
  }
  undo_.clear();
  touched_.clear();
}

}  // namespace orvalen
