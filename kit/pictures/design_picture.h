#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/design.h"
#include "design/evaluation.h"

namespace orvalen::kit {

// What a picture of a Bookshelf placement tells besides the placement.
struct DesignPictureView {
  // The .aux and .pl files; their names (without the folders) go in the title.
  std::string design;
  std::string placement;
  // A line under the title.
  std::string subtitle;
  // The boxes of this many nets of largest weighted span (ties by net order).
  std::int64_t longestNets = 10;
};

// Where each node of `design` is drawn: a movable node where the placement
// puts it, a fixed node where the design does (where the placement does only
// when the design's .pl leaves it out); none for a node placed nowhere, or at
// no finite point.
std::vector<const BookshelfDesign::Position*> drawnPositions(
    const BookshelfDesign& design,
    const std::vector<std::optional<BookshelfDesign::Position>>& placement);

// Each node's share of the weighted wire length, nodes at `at`: each net's
// weight times the half-perimeter of its pins (pin offsets from the node's
// centre) split equally among the movable nodes on it; 0 for fixed nodes.
std::vector<double> wireShares(const BookshelfDesign& design,
                               const std::vector<const BookshelfDesign::Position*>& at);

// A placement of a Bookshelf design (any placement, legal or not, as
// readPlacement gives it, measured by evaluatePlacement) as an SVG picture in
// the design's own units, y upwards: the rows, the fixed nodes and pads where
// the design puts them, each movable node coloured by its share of the
// weighted wire length, the boxes of the nets of longest span, each node
// found illegal marked by its kind, and beside it the density of cell area
// against the room of the rows, bin by bin. Cells are one path per colour,
// so that the file stays small at tens of thousands of cells.
std::string drawDesignPlacement(
    const BookshelfDesign& design,
    const std::vector<std::optional<BookshelfDesign::Position>>& placement,
    const Evaluation& evaluation, const DesignPictureView& view);

}  // namespace orvalen::kit
