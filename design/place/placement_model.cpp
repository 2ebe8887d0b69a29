/*
 * Flattens a design into arrays indexed by node, net and row, and answers geometric questions on
 * them. The constructor's order matters: sizes and fixed corners, then nets with their pins, then
 * turning, which rewrites those pins, then each node's nets, the rows, and last the blockages,
 * which need both the tallest movable node and the lowest row. wireLength() takes a placement from
 * outside, asks the model for each node's mirrors and measures the box around each net's pins.
 */
#include "design/place/placement_model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace orvalen {

std::optional<std::uint8_t> mirrorsOf(std::string_view orientation) {
  if (orientation.empty() || orientation == "N") {
    return 0;
  }
  if (orientation == "FN") {
    return kMirrorX;
  }
  if (orientation == "FS") {
    return kMirrorY;
  }
  if (orientation == "S") {
    return static_cast<std::uint8_t>(kMirrorX | kMirrorY);
  }
  return std::nullopt;
}

PlacementModel::PlacementModel(const BookshelfDesign& design, const RowTurning* turning) {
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
    // The first weight given for a name wins; emplace leaves an existing entry alone.
    weightOf.emplace(name, weight);
  }
  for (const BookshelfDesign::Net& net : design.nets) {
    // A net of one pin has no length, and the quadratic system divides by the pin count less one.
    if (net.pins.size() < 2) {
      continue;
    }
    const auto weight = net.name.empty() ? weightOf.end() : weightOf.find(net.name);
    nets_.push_back({static_cast<std::int32_t>(pins_.size()),
                     static_cast<std::int32_t>(net.pins.size()),
                     weight == weightOf.end() ? 1.0 : weight->second});
    for (const BookshelfDesign::Pin& pin : net.pins) {
      const auto node = static_cast<std::size_t>(pin.node);
      // A node 4 wide with a pin at dx -1 gets it 1 from its left edge.
      pins_.push_back({pin.node, width_[node] / 2 + pin.dx, height_[node] / 2 + pin.dy});
    }
  }
  if (turning != nullptr) {
    // A movable cell's pins as it stands upright: its given offsets undo the
    // orientation the design gave it.
    turned_.assign(n, 0);
    mayMirrorX_.assign(n, 0);
    std::vector<std::uint8_t> given(n, 0);
    for (const std::int32_t node : movableNodes_) {
      const auto i = static_cast<std::size_t>(node);
      const auto& position = i < design.positions.size() ? design.positions[i] : std::nullopt;
      const auto mirrors = mirrorsOf(position ? std::string_view(position->orientation) : "N");
      // A cell whose orientation mirrorsOf() can't express stays unturned: its pins keep the
      // offsets given and no row mirrors it.
      if (mirrors) {
        turned_[i] = 1;
        given[i] = *mirrors;
        mayMirrorX_[i] = i < turning->mayMirrorX.size() ? turning->mayMirrorX[i] : 0;
      }
    }
    for (Pin& pin : pins_) {
      const auto i = static_cast<std::size_t>(pin.node);
      // Mirroring twice restores a pin, so applying the given mirrors removes them: on a cell 4
      // wide given as FN, a pin at 3 returns to 1. Fixed nodes have no mirrors in `given` and keep
      // their pins.
      const Point upright = pinAt(pin, {0, 0}, given[i]);
      pin.dx = upright.x;
      pin.dy = upright.y;
    }
    rowMirrors_.assign(design.rows.size(), 0);
    for (std::size_t r = 0; r < rowMirrors_.size() && r < turning->rowMirrors.size(); ++r) {
      rowMirrors_[r] = turning->rowMirrors[r];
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
  // Sorted by node, then net, so that repeats from several pins on one net lie side by side for
  // unique(), and a node's nets form one run.
  std::sort(memberships.begin(), memberships.end());
  memberships.erase(std::unique(memberships.begin(), memberships.end()), memberships.end());
  nodeNetStart_.assign(n + 1, 0);
  nodeNets_.reserve(memberships.size());
  for (const auto& [node, net] : memberships) {
    // Counts go one slot up, so the running sum below turns them into starts: counts 2, 0, 1
    // become 0, 2, 2, 3.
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
  rowsByY_.resize(rows_.size());
  for (std::size_t r = 0; r < rowsByY_.size(); ++r) {
    rowsByY_[r] = r;
  }
  // Stable, so rows with the same bottom stay in the design's order, which decides the match when
  // rowMirrorsAt() takes the first.
  std::stable_sort(rowsByY_.begin(), rowsByY_.end(),
                   [this](std::size_t a, std::size_t b) { return rows_[a].y < rows_[b].y; });
  for (const std::size_t r : rowsByY_) {
    rowBottoms_.push_back(rows_[r].y);
  }
  if (rowBottoms_.size() >= 2) {
    const double pitch = rowBottoms_[1] - rowBottoms_[0];
    // A pitch above one unit keeps the half-unit windows around two bottoms apart, so at most one
    // row fits a corner. The comparison below is exact: a single uneven or shared bottom sends the
    // lookup to the binary search instead.
    bool even = pitch > 1 && std::isfinite(pitch);
    for (std::size_t k = 0; even && k < rowBottoms_.size(); ++k) {
      even = rowBottoms_[k] == rowBottoms_[0] + static_cast<double>(k) * pitch;
    }
    rowPitch_ = even ? pitch : 0;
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
      // With a tallest movable node of 20 and a lowest row of 10 the reach is 10: a fixed node
      // standing from 30 to 40 blocks from 20 to 40.
      blockages_.push_back(
          {fixedCorner_[i].x, fixedCorner_[i].y - reach, width_[i], height_[i] + reach});
    }
  }
}

// Reached through mirrorsAt(), which stops when the model has no turning; rowMirrors_ is empty
// then and must not be indexed.
std::uint8_t PlacementModel::rowMirrorsAt(Point corner, bool mirroredX) const {
  std::uint8_t mirrors = 0;
  std::size_t k = 0;
  if (rowPitch_ > 0) {
    // Only the nearest height can be within half a unit.
    const double at = std::round((corner.y - rowBottoms_[0]) / rowPitch_);
    // Written as a negation so that a NaN height leaves here too, before the cast to an index. Off
    // the rows, a cell has only its own mirror.
    if (!(at >= 0 && at < static_cast<double>(rowBottoms_.size()))) {
      return mirroredX ? kMirrorX : 0;
    }
    k = static_cast<std::size_t>(at);
    if (rowBottoms_[k] < corner.y - 0.5) {
      ++k;
    }
  } else {
    k = static_cast<std::size_t>(
        std::lower_bound(rowBottoms_.begin(), rowBottoms_.end(), corner.y - 0.5) -
        rowBottoms_.begin());
  }
  for (; k < rowBottoms_.size() && rowBottoms_[k] <= corner.y + 0.5; ++k) {
    const SiteRow& row = rows_[rowsByY_[k]];
    const double end = row.x0 + static_cast<double>(row.sites) * row.siteSpacing;
    if (corner.x >= row.x0 - 0.5 && corner.x <= end + 0.5) {
      mirrors = rowMirrors_[rowsByY_[k]];
      break;
    }
  }
  // Exclusive or: a cell mirrored in x on a row that mirrors in x faces as it does upright.
  return mirroredX ? static_cast<std::uint8_t>(mirrors ^ kMirrorX) : mirrors;
}

std::vector<Point> PlacementModel::startingCorners(Point movableAt) const {
  std::vector<Point> corners(fixedCorner_);
  for (const std::int32_t node : movableNodes_) {
    corners[static_cast<std::size_t>(node)] = movableAt;
  }
  return corners;
}

double wireLength(const PlacementModel& model, std::span<const Point> corners, bool weighted,
                  std::span<const std::uint8_t> mirroredX) {
  std::vector<std::uint8_t> mirrors;
  if (model.turnsCells()) {
    mirrors.resize(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      mirrors[i] = model.mirrorsAt(i, corners[i], i < mirroredX.size() && mirroredX[i] != 0);
    }
  }
  double total = 0;
  for (const PlacementModel::Net& net : model.nets()) {
    // Inverted infinite bounds let the first pin set all four; the model keeps no net without
    // pins, so no infinity from an empty net reaches the total.
    double left = std::numeric_limits<double>::infinity(), right = -left;
    double bottom = left, top = -left;
    for (const PlacementModel::Pin& pin : model.pinsOf(net)) {
      const auto node = static_cast<std::size_t>(pin.node);
      const Point at = model.pinAt(pin, corners[node], mirrors.empty() ? 0 : mirrors[node]);
      left = std::min(left, at.x);
      right = std::max(right, at.x);
      bottom = std::min(bottom, at.y);
      top = std::max(top, at.y);
    }
    const double term = (right - left) + (top - bottom);
    total += weighted ? term * net.weight : term;
  }
  return total;
}

}  // namespace orvalen
