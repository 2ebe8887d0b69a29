#include "design/evaluation.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace orvalen {
namespace {

using Position = BookshelfDesign::Position;
using Row = BookshelfDesign::Row;

// Coordinates written by different tools differ in their last digits: they
// count as equal within a millionth of their size. Near 0 that leaves no room,
// so there a floor holds, no more than a millionth of the design's smallest
// row height or site: rows 1e-9 apart stay apart.
class Closeness {
 public:
  explicit Closeness(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      floor_ = std::min(floor_, 1e-6 * std::min({row.height, row.siteWidth, row.siteSpacing}));
    }
  }
  bool near(double a, double b) const {
    if (a == b) {
      return true;
    }
    if (!std::isfinite(a) || !std::isfinite(b)) {
      return false;
    }
    return std::fabs(a - b) <= std::max(floor_, 1e-6 * std::max(std::fabs(a), std::fabs(b)));
  }
  bool exceeds(double a, double b) const { return a > b && !near(a, b); }
  bool atMost(double a, double b) const { return a <= b || near(a, b); }

 private:
  double floor_ = 1e-9;
};

void add(PlacementProblem& problem, const BookshelfDesign& design, std::size_t node) {
  if (problem.count++ == 0) {
    problem.first = {design.nodes[node].name};
  }
  problem.nodes.push_back(static_cast<std::int32_t>(node));
}
void add(PlacementProblem& problem, const BookshelfDesign& design, std::size_t one,
         std::size_t other) {
  if (problem.count++ == 0) {
    problem.first = {design.nodes[one].name, design.nodes[other].name};
  }
  problem.nodes.push_back(static_cast<std::int32_t>(one));
  problem.nodes.push_back(static_cast<std::int32_t>(other));
}

// "NAME on line L" as readPlacement tells of a line: names hold no blank.
PlacementProblem lineProblem(std::int64_t count, const std::string& at) {
  PlacementProblem problem;
  problem.count = count;
  if (count == 0) {
    return problem;
  }
  constexpr std::string_view kOnLine = " on line ";
  const std::size_t split = at.rfind(kOnLine);
  problem.first = {at.substr(0, split)};
  if (split != std::string::npos) {
    const char* digits = at.data() + split + kOnLine.size();
    std::from_chars(digits, at.data() + at.size(), problem.line);
  }
  return problem;
}

struct RowCell {
  double x = 0;
  double right = 0;
  double height = 0;
  std::int32_t node = 0;
};

// A terminal that reaches into a row line.
struct Block {
  double left = 0;
  double right = 0;
  double bottom = 0;
  std::int32_t node = 0;
};

// The rows that share one y (subrows), with the movable nodes standing there.
struct RowLine {
  double y = 0;
  std::vector<const Row*> rows;  // by origin
  std::vector<double> reach;     // the furthest end of rows[0] .. rows[i]
  std::vector<RowCell> cells;
  double tallest = 0;
  std::vector<Block> blocks;
};

double rowEnd(const Row& row) {
  return row.x0 + static_cast<double>(row.sites) * row.siteSpacing;
}

std::vector<RowLine> rowLines(const std::vector<Row>& rows, const Closeness& close) {
  std::vector<const Row*> sorted;
  sorted.reserve(rows.size());
  for (const Row& row : rows) {
    sorted.push_back(&row);
  }
  std::sort(sorted.begin(), sorted.end(),
            [](const Row* a, const Row* b) { return a->y != b->y ? a->y < b->y : a->x0 < b->x0; });
  std::vector<RowLine> lines;
  for (const Row* row : sorted) {
    if (lines.empty() || !close.near(row->y, lines.back().y)) {
      lines.push_back({});
      lines.back().y = row->y;
    }
    RowLine& line = lines.back();
    line.rows.push_back(row);
    const double end = rowEnd(*row);
    line.reach.push_back(line.reach.empty() ? end : std::max(line.reach.back(), end));
  }
  return lines;
}

// The line whose y is `y`, or none.
RowLine* lineAt(std::vector<RowLine>& lines, double y, const Closeness& close) {
  const auto above = std::lower_bound(lines.begin(), lines.end(), y,
                                      [](const RowLine& line, double v) { return line.y < v; });
  RowLine* best = nullptr;
  for (auto it = above == lines.begin() ? above : above - 1; it != lines.end() && it <= above;
       ++it) {
    if (close.near(it->y, y) &&
        (best == nullptr || std::fabs(it->y - y) < std::fabs(best->y - y))) {
      best = &*it;
    }
  }
  return best;
}

// The last row of the line that starts at or before x; -1 for none.
std::ptrdiff_t rowAt(const RowLine& line, double x, const Closeness& close) {
  std::ptrdiff_t at = std::upper_bound(line.rows.begin(), line.rows.end(), x,
                                       [](double v, const Row* row) { return v < row->x0; }) -
                      line.rows.begin() - 1;
  const auto next = static_cast<std::size_t>(at + 1);
  if (next < line.rows.size() && close.near(x, line.rows[next]->x0)) {
    ++at;
  }
  return at;
}

bool onSite(const Row& row, double x, const Closeness& close) {
  const double k = std::round((x - row.x0) / row.siteSpacing);
  return std::isfinite(k) && k >= 0 && close.near(x, row.x0 + k * row.siteSpacing);
}

// The greatest right edge among the blocks entered at or below a key, with its
// terminal: a prefix maximum that only grows.
class ReachTree {
 public:
  explicit ReachTree(std::size_t size) : tree_(size + 1) {}
  void enter(std::size_t key, double right, std::int32_t node) {
    for (std::size_t i = key + 1; i < tree_.size(); i += i & (~i + 1)) {
      if (right > tree_[i].right) {
        tree_[i] = {right, node};
      }
    }
  }
  // Over the first `keys` keys.
  std::pair<double, std::int32_t> reach(std::size_t keys) const {
    Entry best;
    for (std::size_t i = keys; i > 0; i -= i & (~i + 1)) {
      if (tree_[i].right > best.right) {
        best = tree_[i];
      }
    }
    return {best.right, best.node};
  }

 private:
  struct Entry {
    double right = -std::numeric_limits<double>::infinity();
    std::int32_t node = -1;
  };
  std::vector<Entry> tree_;
};

// Pairs of cells of one line that overlap: against the cell reaching furthest
// right so far, so that a long cell is caught over every cell it covers.
void findOverlaps(const BookshelfDesign& design, const RowLine& line, const Closeness& close,
                  PlacementProblem& problem) {
  const RowCell* furthest = nullptr;
  for (const RowCell& cell : line.cells) {
    if (furthest != nullptr && close.exceeds(std::min(furthest->right, cell.right), cell.x)) {
      add(problem, design, static_cast<std::size_t>(furthest->node),
          static_cast<std::size_t>(cell.node));
    }
    if (furthest == nullptr || cell.right > furthest->right) {
      furthest = &cell;
    }
  }
}

// Cells of one line over a block. A cell and a block overlap when each
// starts below the other's top and left of the other's right edge: the cells
// are taken from the lowest top up, the blocks entered as their bottom falls
// below it, and the blocks left of a cell's right edge asked for the furthest
// right edge they reach.
void findCellsOverBlocks(const BookshelfDesign& design, RowLine& line, const Closeness& close,
                         PlacementProblem& problem) {
  std::sort(line.blocks.begin(), line.blocks.end(), [](const Block& a, const Block& b) {
    return a.bottom != b.bottom ? a.bottom < b.bottom : a.node < b.node;
  });
  std::vector<double> keys;
  keys.reserve(line.blocks.size());
  for (const Block& block : line.blocks) {
    keys.push_back(block.left);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::size_t> byHeight(line.cells.size());
  for (std::size_t i = 0; i < byHeight.size(); ++i) {
    byHeight[i] = i;
  }
  std::stable_sort(byHeight.begin(), byHeight.end(), [&](std::size_t a, std::size_t b) {
    return line.cells[a].height < line.cells[b].height;
  });
  ReachTree tree(keys.size());
  std::vector<std::int32_t> under(line.cells.size(), -1);
  std::size_t entered = 0;
  for (const std::size_t index : byHeight) {
    const RowCell& cell = line.cells[index];
    const double top = line.y + cell.height;
    for (; entered < line.blocks.size() && close.exceeds(top, line.blocks[entered].bottom);
         ++entered) {
      const Block& block = line.blocks[entered];
      const auto key = std::lower_bound(keys.begin(), keys.end(), block.left) - keys.begin();
      tree.enter(static_cast<std::size_t>(key), block.right, block.node);
    }
    if (!close.exceeds(top, line.y) || !close.exceeds(cell.right, cell.x)) {
      continue;  // no area to overlap with
    }
    const auto left = std::partition_point(
        keys.begin(), keys.end(), [&](double key) { return close.exceeds(cell.right, key); });
    const auto [right, block] = tree.reach(static_cast<std::size_t>(left - keys.begin()));
    if (block >= 0 && close.exceeds(right, cell.x)) {
      under[index] = block;
    }
  }
  for (std::size_t i = 0; i < line.cells.size(); ++i) {
    if (under[i] >= 0) {
      add(problem, design, static_cast<std::size_t>(line.cells[i].node),
          static_cast<std::size_t>(under[i]));
    }
  }
}

// Each terminal that cells may not overlap, into the lines it reaches.
void placeBlocks(const BookshelfDesign& design,
                 const std::vector<std::optional<Position>>& placement, const Closeness& close,
                 std::vector<RowLine>& lines) {
  double tallest = 0;
  for (const RowLine& line : lines) {
    tallest = std::max(tallest, line.tallest);
  }
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const BookshelfDesign::Node& node = design.nodes[n];
    if (!node.terminal || node.overlappable) {
      continue;
    }
    // A terminal stays where the design put it even when the placement
    // leaves it out; the design's .pl, where it has one, tells whether cells
    // may cover it.
    const Position* own =
        n < design.positions.size() && design.positions[n] ? &*design.positions[n] : nullptr;
    const Position* at = n < placement.size() && placement[n] ? &*placement[n] : own;
    if (at == nullptr || (own != nullptr ? own : at)->fixed == "/FIXED_NI") {
      continue;
    }
    const Block block{at->x, at->x + node.width, at->y, static_cast<std::int32_t>(n)};
    const double top = at->y + node.height;
    if (!close.exceeds(block.right, block.left) || !close.exceeds(top, block.bottom)) {
      continue;
    }
    auto line = std::upper_bound(lines.begin(), lines.end(), block.bottom - tallest,
                                 [](double v, const RowLine& l) { return v < l.y; });
    for (; line != lines.end() && close.exceeds(top, line->y); ++line) {
      if (close.exceeds(line->y + line->tallest, block.bottom)) {
        line->blocks.push_back(block);
      }
    }
  }
}

}  // namespace

Evaluation evaluatePlacement(const BookshelfDesign& design,
                             const std::vector<std::optional<Position>>& placement,
                             const PlacementNotes& notes) {
  Evaluation result;
  const auto placed = [&](std::size_t n) -> const Position* {
    return n < placement.size() && placement[n] ? &*placement[n] : nullptr;
  };

  std::unordered_map<std::string_view, double> weightOf;
  weightOf.reserve(design.weights.size());
  for (const auto& [name, weight] : design.weights) {
    weightOf.emplace(name, weight);
  }
  double total = 0;
  double weighted = 0;
  for (const BookshelfDesign::Net& net : design.nets) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double lowX = kInfinity, highX = -kInfinity, lowY = kInfinity, highY = -kInfinity;
    std::size_t pins = 0;
    for (const BookshelfDesign::Pin& pin : net.pins) {
      const auto n = static_cast<std::size_t>(pin.node);
      const Position* at = pin.node >= 0 && n < design.nodes.size() ? placed(n) : nullptr;
      if (at == nullptr) {
        continue;
      }
      const BookshelfDesign::Node& node = design.nodes[n];
      const double x = at->x + node.width / 2 + pin.dx;
      const double y = at->y + node.height / 2 + pin.dy;
      lowX = std::min(lowX, x);
      highX = std::max(highX, x);
      lowY = std::min(lowY, y);
      highY = std::max(highY, y);
      ++pins;
    }
    if (pins < 2) {
      continue;
    }
    const double term = (highX - lowX) + (highY - lowY);
    total += term;
    const auto weight = net.name.empty() ? weightOf.end() : weightOf.find(net.name);
    weighted += term * (weight == weightOf.end() ? 1.0 : weight->second);
  }
  result.wireLength = total;
  if (design.hasWeights) {
    result.weightedWireLength = weighted;
  }

  result.unknown = lineProblem(notes.unknown, notes.firstUnknown);
  result.repeated = lineProblem(notes.repeated, notes.firstRepeated);
  result.fixedChecked = design.hasPlacement;
  const Closeness close(design.rows);
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const Position* at = placed(n);
    if (at == nullptr) {
      add(result.missing, design, n);
      continue;
    }
    if (!design.hasPlacement || !design.isFixed(n)) {
      continue;
    }
    if (n >= design.positions.size() || !design.positions[n]) {
      add(result.fixedUnplacedInDesign, design, n);
    } else if (!close.near(at->x, design.positions[n]->x) ||
               !close.near(at->y, design.positions[n]->y)) {
      add(result.fixedMoved, design, n);
    }
  }

  if (design.rows.empty()) {
    return result;
  }
  result.rowsChecked = true;
  std::vector<RowLine> lines = rowLines(design.rows, close);
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const Position* at = placed(n);
    if (at == nullptr || design.isFixed(n)) {
      continue;
    }
    const BookshelfDesign::Node& node = design.nodes[n];
    RowLine* line = lineAt(lines, at->y, close);
    if (line == nullptr) {
      add(result.offRow, design, n);
      continue;
    }
    const double right = at->x + node.width;
    const std::ptrdiff_t row = rowAt(*line, at->x, close);
    // The row that holds x decides the sites; left of every row, the first.
    // Where sub-rows overlap, a site of any row that holds the whole node
    // will do.
    bool onAnySite = onSite(*line->rows[static_cast<std::size_t>(std::max<std::ptrdiff_t>(row, 0))],
                            at->x, close);
    for (std::ptrdiff_t other = row - 1; !onAnySite && other >= 0; --other) {
      const Row& candidate = *line->rows[static_cast<std::size_t>(other)];
      onAnySite = close.atMost(right, rowEnd(candidate)) && onSite(candidate, at->x, close);
    }
    if (!onAnySite) {
      add(result.offSite, design, n);
    }
    if (row < 0 || !close.atMost(right, line->reach[static_cast<std::size_t>(row)])) {
      add(result.outsideRow, design, n);
    }
    line->cells.push_back({at->x, right, node.height, static_cast<std::int32_t>(n)});
    line->tallest = std::max(line->tallest, node.height);
  }
  for (RowLine& line : lines) {
    std::sort(line.cells.begin(), line.cells.end(), [](const RowCell& a, const RowCell& b) {
      return a.x != b.x ? a.x < b.x : a.node < b.node;
    });
    findOverlaps(design, line, close, result.overlapping);
  }
  placeBlocks(design, placement, close, lines);
  for (RowLine& line : lines) {
    if (!line.blocks.empty() && !line.cells.empty()) {
      findCellsOverBlocks(design, line, close, result.overFixed);
    }
  }
  return result;
}

}  // namespace orvalen
