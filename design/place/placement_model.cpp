#include "design/place/placement_model.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace orvalen {

PlacementModel::PlacementModel(const BookshelfDesign& design) {
  const std::size_t n = design.nodes.size();
  width_.resize(n);
  height_.resize(n);
  movable_.resize(n);
  fixedCorner_.resize(n);
  double tallest = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const BookshelfDesign::Node& node = design.nodes[i];
    width_[i] = node.width;
    height_[i] = node.height;
    movable_[i] = design.isFixed(i) ? 0 : 1;
    if (movable_[i] != 0) {
      movableNodes_.push_back(static_cast<std::int32_t>(i));
      tallest = std::max(tallest, node.height);
    } else if (i < design.positions.size() && design.positions[i]) {
      fixedCorner_[i] = {design.positions[i]->x, design.positions[i]->y};
    }
  }

  std::unordered_map<std::string_view, double> weightOf;
  for (const auto& [name, weight] : design.weights) {
    weightOf.emplace(name, weight);
  }
  for (const BookshelfDesign::Net& net : design.nets) {
    if (net.pins.size() < 2) {
      continue;
    }
    const auto weight = net.name.empty() ? weightOf.end() : weightOf.find(net.name);
    nets_.push_back({static_cast<std::int32_t>(pins_.size()),
                     static_cast<std::int32_t>(net.pins.size()),
                     weight == weightOf.end() ? 1.0 : weight->second});
    for (const BookshelfDesign::Pin& pin : net.pins) {
      const auto node = static_cast<std::size_t>(pin.node);
      pins_.push_back({pin.node, width_[node] / 2 + pin.dx, height_[node] / 2 + pin.dy});
    }
  }

  // Each node's nets, each once, in net order.
  std::vector<std::pair<std::int32_t, std::int32_t>> memberships;  // node, net
  memberships.reserve(pins_.size());
  for (std::size_t k = 0; k < nets_.size(); ++k) {
    for (const Pin& pin : pinsOf(nets_[k])) {
      memberships.emplace_back(pin.node, static_cast<std::int32_t>(k));
    }
  }
  std::sort(memberships.begin(), memberships.end());
  memberships.erase(std::unique(memberships.begin(), memberships.end()), memberships.end());
  nodeNetStart_.assign(n + 1, 0);
  nodeNets_.reserve(memberships.size());
  for (const auto& [node, net] : memberships) {
    ++nodeNetStart_[static_cast<std::size_t>(node) + 1];
    nodeNets_.push_back(net);
  }
  for (std::size_t i = 0; i < n; ++i) {
    nodeNetStart_[i + 1] += nodeNetStart_[i];
  }

  double lowest = std::numeric_limits<double>::infinity();
  for (const BookshelfDesign::Row& row : design.rows) {
    rows_.push_back({row.y, row.height, row.x0, row.siteSpacing, row.sites});
    lowest = std::min(lowest, row.height);
  }
  if (!rows_.empty()) {
    coreLow_ = {rows_.front().x0, rows_.front().y};
    coreHigh_ = coreLow_;
    for (const SiteRow& row : rows_) {
      coreLow_.x = std::min(coreLow_.x, row.x0);
      coreLow_.y = std::min(coreLow_.y, row.y);
      coreHigh_.x =
          std::max(coreHigh_.x, row.x0 + static_cast<double>(row.sites) * row.siteSpacing);
      coreHigh_.y = std::max(coreHigh_.y, row.y + row.height);
    }
  }
  // A fixed node blocks the rows it stands in; one that far above a row that
  // a movable node taller than the row reaches it blocks that row too.
  const double reach = rows_.empty() ? 0 : std::max(0.0, tallest - lowest);
  for (std::size_t i = 0; i < n; ++i) {
    if (movable_[i] != 0 || width_[i] <= 0 || height_[i] <= 0) {
      continue;
    }
    const BookshelfDesign::Node& node = design.nodes[i];
    const auto& position = i < design.positions.size() ? design.positions[i] : std::nullopt;
    const bool overlappable =
        (node.terminal && node.overlappable) || (position && position->fixed == "/FIXED_NI");
    if (!overlappable) {
      blockages_.push_back(
          {fixedCorner_[i].x, fixedCorner_[i].y - reach, width_[i], height_[i] + reach});
    }
  }
}

std::vector<Point> PlacementModel::startingCorners(Point movableAt) const {
  std::vector<Point> corners(fixedCorner_);
  for (const std::int32_t node : movableNodes_) {
    corners[static_cast<std::size_t>(node)] = movableAt;
  }
  return corners;
}

double wireLength(const PlacementModel& model, std::span<const Point> corners, bool weighted) {
  double total = 0;
  for (const PlacementModel::Net& net : model.nets()) {
    double left = std::numeric_limits<double>::infinity(), right = -left;
    double bottom = left, top = -left;
    for (const PlacementModel::Pin& pin : model.pinsOf(net)) {
      const Point at = corners[static_cast<std::size_t>(pin.node)];
      left = std::min(left, at.x + pin.dx);
      right = std::max(right, at.x + pin.dx);
      bottom = std::min(bottom, at.y + pin.dy);
      top = std::max(top, at.y + pin.dy);
    }
    const double term = (right - left) + (top - bottom);
    total += weighted ? term * net.weight : term;
  }
  return total;
}

}  // namespace orvalen
