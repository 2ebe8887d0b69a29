/*
 * Converts the row and column of each cell in a finished placement report into coordinates and
 * formats them as Bookshelf placement text. `exportDesign` gets one corner per node from
 * `placeMovable`, which either scales the lattice slots directly or hands them to the legaliser as
 * targets, then walks the nodes again to add fixed positions, counts and text. A node's index in
 * `map.nodes` ties corners, positions and output lines together, so all three must keep that
 * order. `latticePl` is a shorter route that needs only the report and the cell names.
 */
#include "design/lattice_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "design/legaliser.h"
#include "design/number_format.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

// The lower-left corner of a movable node. Entries of fixed nodes stay at 0 0, and `exportDesign`
// does not read them.
struct Corner {
  double x = 0;
  double y = 0;
};

// The lattice slot (row, column) of every cell, by cell number.
std::vector<std::pair<std::size_t, std::size_t>> slotsOf(const FinalReport& report,
                                                         std::int32_t cellCount) {
  // One entry more than there are cells, so that a cell number indexes the table directly, up to
  // and including `cellCount`. A number absent from the report keeps slot (0, 0).
  std::vector<std::pair<std::size_t, std::size_t>> slots(static_cast<std::size_t>(cellCount) + 1);
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      slots[static_cast<std::size_t>(report.rows[r][c])] = {r, c};
    }
  }
  return slots;
}

// Where the movable nodes of a whole design stand: legalised on its rows, or
// at lattice coordinates without rows. Nothing, with `error` set, when the
// rows have no room for them.
std::optional<std::vector<Corner>> placeMovable(const DesignMap& map, const PlacedReport& placed,
                                                std::vector<std::string>& summary,
                                                std::string& error) {
  const auto slots = slotsOf(placed.report, placed.netlist.cellCount());
  // This count and `columns` are divisors below, so an empty report or netlist must still give at
  // least 1.
  const std::size_t latticeRows = std::max<std::size_t>(placed.report.rows.size(), 1);
  const auto columns = static_cast<std::size_t>(std::max(placed.netlist.columnCount(), 1));
  std::vector<Corner> corners(map.nodes.size());
  if (!map.hasRows || map.rows.empty()) {
    std::size_t spare = 0;  // nodes on no net fill the rows below the lattice
    for (std::size_t n = 0; n < map.nodes.size(); ++n) {
      const MappedNode& node = map.nodes[n];
      if (node.kind == MappedNode::Kind::kCell) {
        const auto [r, c] = slots[static_cast<std::size_t>(node.cell)];
        corners[n] = {4.0 * static_cast<double>(c), 4.0 * static_cast<double>(r)};
      } else if (node.kind == MappedNode::Kind::kFree) {
        // With 2 lattice rows and 3 columns, the fourth spare node (`spare` = 3) goes to row 2 + 3
        // / 3 = 3, column 0, which is x = 0, y = 12.
        const std::size_t r = placed.report.rows.size() + spare / columns;
        corners[n] = {4.0 * static_cast<double>(spare % columns), 4.0 * static_cast<double>(r)};
        ++spare;
      }
    }
    summary.push_back(
        "the design has no rows: cells stand at lattice coordinates (x = 4 column, y = 4 row), "
        "and the placement is not legal");
    return corners;
  }

  std::vector<SiteRow> rows;
  std::set<double> levels;
  // The core's extent is taken over all rows, since several may share one level side by side. A
  // row from x0 = 10 with 200 sites spaced 0.5 apart reaches 10 + 100 = 110.
  double left = map.rows.front().x0;
  double right = left;
  double lowest = map.rows.front().height;
  for (const BookshelfDesign::Row& row : map.rows) {
    rows.push_back({row.y, row.height, row.x0, row.siteSpacing, row.sites});
    levels.insert(row.y);
    left = std::min(left, row.x0);
    right = std::max(right, row.x0 + static_cast<double>(row.sites) * row.siteSpacing);
    lowest = std::min(lowest, row.height);
  }
  // Sub-rows whose bottoms differ by a rounding stand on one level.
  const auto sameLevel = [&](double a, double b) {
    // The first term allows a millionth of the lowest row's height, the second the rounding of
    // doubles at large coordinates. With a lowest row of 12, bottoms at 24 and 24.00001 match, as
    // 0.00001 is under 0.000012.
    return std::fabs(a - b) <=
           std::max(1e-6 * lowest, 1e-15 * std::max(std::fabs(a), std::fabs(b)));
  };
  // The set is sorted, so comparing with the last level kept is enough. Without this merge,
  // near-equal bottoms would count as separate levels and skew the spread of lattice rows below.
  std::vector<double> level;
  for (const double y : levels) {
    if (level.empty() || !sameLevel(level.back(), y)) {
      level.push_back(y);
    }
  }
  std::size_t widest = 1;
  for (const auto& row : placed.report.rows) {
    widest = std::max(widest, row.size());
  }
  std::vector<Blockage> blockages;
  std::vector<CellToPlace> cells;
  // Fixed nodes are left out of `cells`, so this leads from an index in `cells` back to the node.
  // The two vectors must grow together.
  std::vector<std::size_t> nodeOf;
  for (std::size_t n = 0; n < map.nodes.size(); ++n) {
    const MappedNode& node = map.nodes[n];
    if (node.kind == MappedNode::Kind::kFixed) {
      // A fixed node the design gives no position is written at 0 0, and
      // blocks there.
      if (node.blocks && node.width > 0 && node.height > 0) {
        blockages.push_back({node.position ? node.position->x : 0.0,
                             node.position ? node.position->y : 0.0, node.width, node.height});
      }
      continue;
    }
    // A node on no net has no lattice slot, so it goes to the legaliser without a target.
    CellToPlace cell{node.width, std::nullopt, std::nullopt};
    if (node.kind == MappedNode::Kind::kCell) {
      // The occupied lattice spread over the core: its rows over the levels
      // of rows, the columns of its widest row over the core's width.
      const auto [r, c] = slots[static_cast<std::size_t>(node.cell)];
      // The middle of the lattice row is scaled to the levels: with 4 lattice rows and 10 levels,
      // row 0 gives 1.25, so level 1, and row 3 gives 8.75, so level 8. The minimum keeps the
      // index in range should rounding reach the number of levels.
      const auto at =
          std::min(level.size() - 1, static_cast<std::size_t>((static_cast<double>(r) + 0.5) *
                                                              static_cast<double>(level.size()) /
                                                              static_cast<double>(latticeRows)));
      cell.targetY = level[at];
      // The target is a left edge, hence half the width comes off the column's middle. For a core
      // from 0 to 100 and 4 columns, column 1 is centred at 37.5, and a cell 5 wide aims at x =
      // 35.
      cell.targetX = left +
                     (static_cast<double>(c) + 0.5) * (right - left) / static_cast<double>(widest) -
                     node.width / 2;
    }
    cells.push_back(cell);
    nodeOf.push_back(n);
  }
  // A cell taller than its row reaches above it: a fixed node that far above
  // a row blocks it too.
  double tallest = 0;
  for (const MappedNode& node : map.nodes) {
    tallest = node.kind != MappedNode::Kind::kFixed ? std::max(tallest, node.height) : tallest;
  }
  // Blockages grow downwards by the largest possible overhang. With a lowest row of 10 and a
  // tallest node of 20, a blockage at y = 50 of height 10 becomes y = 40, height 20, so the row
  // below it is blocked as well.
  if (tallest > lowest) {
    for (Blockage& b : blockages) {
      b.y -= tallest - lowest;
      b.height += tallest - lowest;
    }
  }
  const Legalised legal = legalise(rows, blockages, cells);
  if (legal.noRoomFor) {
    // The legaliser reports the failing entry by its index in `cells`, so the node's name and
    // width are found through `nodeOf`.
    const MappedNode& node = map.nodes[nodeOf[*legal.noRoomFor]];
    double longest = 0;
    for (const BookshelfDesign::Row& row : map.rows) {
      longest = std::max(longest, static_cast<double>(row.sites) * row.siteSpacing);
    }
    error = noRoomReason(node.name, node.width, longest);
    return std::nullopt;
  }
  std::size_t moved = 0, placedCells = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    corners[nodeOf[i]] = {legal.spots[i].x, legal.spots[i].y};
    // Nodes without a target cannot have moved, so they stay out of both counts. A shift along the
    // same level does not count as a move either.
    if (cells[i].targetY) {
      ++placedCells;
      moved += sameLevel(legal.spots[i].y, *cells[i].targetY) ? 0 : 1;
    }
  }
  summary.push_back("legalised on the " + std::to_string(map.rows.size()) +
                    " rows of the design: every movable node on a row and a site, inside the "
                    "core, overlapping no other and no fixed node");
  if (legal.packed) {
    summary.push_back(
        "the nearest free sites left no room for every cell, so the cells were packed into the "
        "rows' free stretches by width, up to 64 ways of filling each stretch and 4,194,304 "
        "steps in all, and stand farther from where the lattice put them");
  }
  summary.push_back("cells moved off their lattice row's row of the design for want of room: " +
                    std::to_string(moved) + " (" +
                    percentText(static_cast<double>(moved), static_cast<double>(placedCells)) +
                    ")");
  if (tallest > lowest) {
    // Heights are compared with the lowest row of the whole design, so a node can be counted here
    // even though it fits the row it stands on.
    std::size_t taller = 0;
    for (const MappedNode& node : map.nodes) {
      taller += node.kind != MappedNode::Kind::kFixed && node.height > lowest ? 1 : 0;
    }
    summary.push_back(
        "movable nodes taller than the lowest row, which may reach into the row "
        "above (only their own row is kept free for them): " +
        std::to_string(taller));
  }
  return corners;
}

}  // namespace

std::optional<ExportedPlacement> exportDesign(const DesignMap& map, const PlacedReport& placed,
                                              std::string& error) {
  ExportedPlacement out;
  const auto corners = placeMovable(map, placed, out.summary, error);
  if (!corners) {
    return std::nullopt;
  }
  std::size_t cells = 0, unconnected = 0, fixed = 0, unplacedFixed = 0;
  std::vector<PlacedNode> lines;
  lines.reserve(map.nodes.size());
  for (std::size_t n = 0; n < map.nodes.size(); ++n) {
    const MappedNode& node = map.nodes[n];
    BookshelfDesign::Position at;
    if (node.kind != MappedNode::Kind::kFixed) {
      (node.kind == MappedNode::Kind::kCell ? cells : unconnected) += 1;
      const Corner corner = (*corners)[n];
      at = {corner.x, corner.y, exactNumber(corner.x), exactNumber(corner.y), "N", ""};
    } else {
      ++fixed;
      const auto& position = node.position;
      unplacedFixed += position ? 0 : 1;
      // A fixed node the design gives no position is written at 0 0.
      at = position ? *position : BookshelfDesign::Position{0, 0, "0", "0", "", ""};
      // An orientation or fixed marker given by the design is kept, and only blanks are filled in.
      // A node that does not block gets `/FIXED_NI`.
      if (at.orientation.empty()) {
        at.orientation = "N";
      }
      if (at.fixed.empty()) {
        at.fixed = node.blocks ? "/FIXED" : "/FIXED_NI";
      }
    }
    // Every node gets a value, even a fixed one without a position, so that the vector lines up
    // with `map.nodes`.
    out.positions.push_back(at);
    lines.push_back({node.name, at});
  }
  out.pl = formatPlacement("placed by orvalen, cost " + std::to_string(placed.report.cost), lines);
  // The counts are known only after the loop, but this line is to come before those `placeMovable`
  // has already added. With 5 fixed nodes of which 2 have no position, it reads 3 fixed where the
  // design put them and 2 without a position.
  out.summary.insert(
      out.summary.begin(),
      "nodes: " + std::to_string(map.nodes.size()) + " (" + std::to_string(cells) + " cells, " +
          std::to_string(unconnected) + " nodes on no net, " +
          std::to_string(fixed - unplacedFixed) + " fixed where the design put them" +
          (unplacedFixed > 0
               ? ", " + std::to_string(unplacedFixed) + " fixed the design gives no position"
               : std::string()) +
          ")");
  if (unplacedFixed > 0) {
    out.summary.push_back("fixed nodes the design gives no position, written at 0 0: " +
                          std::to_string(unplacedFixed));
  }
  return out;
}

// `names` must have an entry for each cell number in the report. The text is made from whole
// numbers, so row 2, column 3 is written as 12 and 8 without a decimal part.
std::string latticePl(const FinalReport& report, const CellNames& names) {
  std::vector<PlacedNode> lines;
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    for (std::size_t c = 0; c < report.rows[r].size(); ++c) {
      const auto name = names.find(report.rows[r][c]);
      lines.push_back({name->second,
                       {4.0 * static_cast<double>(c), 4.0 * static_cast<double>(r),
                        std::to_string(4 * c), std::to_string(4 * r), "N", ""}});
    }
  }
  return formatPlacement("placed by orvalen, cost " + std::to_string(report.cost), lines);
}

}  // namespace orvalen
