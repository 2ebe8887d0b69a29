#include "design/netlist_conversion.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "anneal/placement_cost.h"
#include "anneal/random_source.h"
#include "design/number_format.h"
#include "model/cell.h"
#include "model/netlist_builder.h"

namespace orvalen {
namespace {

// The most lattice columns a run can go through: a displacement draws its
// row offset from -columns to columns in one draw of 32768 values, so on a
// wider lattice it draws only offsets below 0 for a cell of the first row,
// and the run ends at once.
constexpr std::int32_t kMostColumns = RandomSource::kDrawMask;

}  // namespace

std::optional<Conversion> convertToNetlist(const BookshelfDesign& design, std::int32_t width,
                                           std::string& error) {
  Conversion result;
  const std::size_t nodeCount = design.nodes.size();
  // The nets of each movable node, in net order, each once.
  std::vector<std::vector<std::int32_t>> netsOf(nodeCount);
  long long terminalPins = 0;
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    for (const BookshelfDesign::Pin& pin : design.nets[n].pins) {
      const std::int32_t node = pin.node;
      if (design.isFixed(static_cast<std::size_t>(node))) {
        ++terminalPins;
        continue;
      }
      auto& nets = netsOf[static_cast<std::size_t>(node)];
      if (nets.empty() || nets.back() != static_cast<std::int32_t>(n)) {
        nets.push_back(static_cast<std::int32_t>(n));
      }
    }
  }
  long long terminals = 0, unconnected = 0, truncated = 0;
  std::vector<std::int32_t> cellNodes;
  std::vector<bool> cut(nodeCount, false);
  for (std::size_t node = 0; node < nodeCount; ++node) {
    auto& nets = netsOf[node];
    if (design.isFixed(node)) {
      ++terminals;
    } else if (nets.empty()) {
      ++unconnected;
    } else {
      if (nets.size() > static_cast<std::size_t>(Cell::kMaxNets)) {
        ++truncated;
        cut[node] = true;
        nets.resize(Cell::kMaxNets);
      }
      cellNodes.push_back(static_cast<std::int32_t>(node));
    }
  }
  // What the five-net limit costs: the pins of the nets a node lost.
  long long pins = 0, cutPins = 0;
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    pins += static_cast<long long>(design.nets[n].pins.size());
    for (const BookshelfDesign::Pin& pin : design.nets[n].pins) {
      const auto node = static_cast<std::size_t>(pin.node);
      if (cut[node] && std::find(netsOf[node].begin(), netsOf[node].end(),
                                 static_cast<std::int32_t>(n)) == netsOf[node].end()) {
        ++cutPins;
      }
    }
  }
  // Nets that still reach a cell, numbered anew in file order.
  std::vector<std::int32_t> newNumber(design.nets.size(), 0);
  for (const std::int32_t node : cellNodes) {
    for (const std::int32_t net : netsOf[static_cast<std::size_t>(node)]) {
      newNumber[static_cast<std::size_t>(net)] = 1;
    }
  }
  std::vector<std::int32_t> cellsOn(design.nets.size(), 0);
  for (const std::int32_t node : cellNodes) {
    for (const std::int32_t net : netsOf[static_cast<std::size_t>(node)]) {
      ++cellsOn[static_cast<std::size_t>(net)];
    }
  }
  std::int32_t kept = 0;
  long long single = 0;
  for (std::size_t n = 0; n < newNumber.size(); ++n) {
    newNumber[n] = newNumber[n] != 0 ? ++kept : 0;
    single += cellsOn[n] == 1 ? 1 : 0;
  }
  if (cellNodes.empty()) {
    error = "the design has no movable node on a net, so it gives no cell to place";
    return std::nullopt;
  }

  // Weights by net name; nets without a name (or a weight) weigh 1.
  std::unordered_map<std::string, double> weightByName(design.weights.begin(),
                                                       design.weights.end());
  long long weighted = 0, rounded = 0, clamped = 0;
  const auto cells = static_cast<std::int64_t>(cellNodes.size());
  std::string widthFrom;
  if (width > 0 && width / 4 > kMostColumns) {
    error = "a width of " + std::to_string(width) + " gives " + std::to_string(width / 4) +
            " lattice columns, and orvalen's moves reach at most " + std::to_string(kMostColumns) +
            " (a width of at most " + std::to_string(4 * kMostColumns + 3) + ")";
    return std::nullopt;
  }
  if (width <= 0 && !design.rows.empty()) {
    // The occupied lattice takes the shape of the core: a lattice row holds
    // as many cells as a row of sites holds cells of the mean width.
    std::set<double> levels;
    double sites = 0, span = 0;
    for (const BookshelfDesign::Row& row : design.rows) {
      levels.insert(row.y);
      sites += static_cast<double>(row.sites);
      span += static_cast<double>(row.sites) * row.siteSpacing;
    }
    double cellWidth = 0;
    for (const std::int32_t node : cellNodes) {
      cellWidth += design.nodes[static_cast<std::size_t>(node)].width;
    }
    const double perRow = sites / static_cast<double>(levels.size());
    const double meanSites =
        sites > 0 ? cellWidth / static_cast<double>(cells) / (span / sites) : 0;
    const double columns = meanSites > 0 ? std::round(perRow / meanSites) : 0;
    if (columns >= 1 && columns <= 536870911.0) {  // the width, 4 x columns, an int32
      const std::string shape = std::to_string(std::llround(perRow)) + " sites a row over cells " +
                                fixedDecimals(meanSites, 1) + " sites wide on average";
      if (columns > kMostColumns) {
        // A sparse core: a lattice of its shape would be one no run can go
        // through, and a narrower one still spreads over the whole core.
        width = 4 * kMostColumns;
        widthFrom = ", the most orvalen's moves reach; the rows would give " +
                    std::to_string(std::llround(columns)) + ": " + shape;
      } else {
        width = static_cast<std::int32_t>(4 * columns);
        widthFrom = ", from the rows: " + shape;
      }
    }
  }
  if (width <= 0) {
    const auto columns =
        static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(cells))));
    width = static_cast<std::int32_t>(
        4 * std::clamp<std::int64_t>(columns, 1, static_cast<std::int64_t>(kMostColumns)));
  }
  NetlistBuilder builder(width);
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    if (newNumber[n] == 0)
      continue;
    double weight = 1.0;
    if (const auto found = weightByName.find(design.nets[n].name);
        !design.nets[n].name.empty() && found != weightByName.end()) {
      weight = found->second;
      ++weighted;
    }
    // The netlist holds 32-bit weights: beyond them a weight is clamped, and
    // within them rounded to the nearest whole number.
    const double whole = std::round(weight);
    std::int64_t written = 0;
    if (whole > 2147483647.0 || whole < -2147483648.0) {
      written = whole > 0 ? 2147483647 : -2147483648LL;
      ++clamped;
    } else {
      written = static_cast<std::int64_t>(whole);
      rounded += whole != weight ? 1 : 0;
    }
    builder.addNet(newNumber[n], static_cast<std::int32_t>(written));
  }
  std::vector<std::int32_t> numbers;
  for (std::size_t c = 0; c < cellNodes.size(); ++c) {
    const auto number = static_cast<std::int32_t>(c + 1);
    const auto& nets = netsOf[static_cast<std::size_t>(cellNodes[c])];
    numbers.clear();
    for (const std::int32_t net : nets) {
      numbers.push_back(newNumber[static_cast<std::size_t>(net)]);
    }
    if (nets.size() == 1) {
      numbers.push_back(numbers.front());
    }
    builder.addCell(number, numbers);
    result.names[number] = design.nodes[static_cast<std::size_t>(cellNodes[c])].name;
  }
  result.cellNodes = cellNodes;

  auto& s = result.summary;
  const auto nets = static_cast<long long>(design.nets.size());
  s.push_back("nodes: " + std::to_string(nodeCount) + "; cells: " + std::to_string(cells) +
              ", numbered 1 to " + std::to_string(cells));
  s.push_back("fixed nodes left out with their pins: " + std::to_string(terminals) + " (" +
              std::to_string(terminalPins) + " pins, " +
              percentText(static_cast<double>(terminalPins), static_cast<double>(pins)) +
              " of all pins)");
  s.push_back("nodes on no net left out: " + std::to_string(unconnected) + " (" +
              percentText(static_cast<double>(unconnected), static_cast<double>(nodeCount)) +
              " of the nodes)");
  s.push_back(
      "nodes on more than five nets, cut to their first five: " + std::to_string(truncated) +
      "; pins cut: " + std::to_string(cutPins) + " (" +
      percentText(static_cast<double>(cutPins), static_cast<double>(pins)) + " of all pins)");
  s.push_back("nets: " + std::to_string(kept) + " of " + std::to_string(nets) + " kept; " +
              std::to_string(nets - kept) + " reached no cell (" +
              percentText(static_cast<double>(nets - kept), static_cast<double>(nets)) + "); " +
              std::to_string(single) + " reach a single cell and add nothing to the cost (" +
              percentText(static_cast<double>(single), static_cast<double>(nets)) + ")");
  if (!design.hasWeights) {
    s.push_back("weights: no .wts file, every net weighs 1");
  } else {
    s.push_back("weights: " + std::to_string(weighted) + " nets weighed by the .wts file, " +
                std::to_string(kept - weighted) + " weigh 1 (no name, or no weight for it)");
  }
  if (rounded > 0) {
    s.push_back("weights rounded to whole numbers: " + std::to_string(rounded));
  }
  if (clamped > 0) {
    s.push_back("weights beyond the 32-bit range, clamped to -2147483648 or 2147483647: " +
                std::to_string(clamped));
  }
  s.push_back("width: " + std::to_string(width) + " (" + std::to_string(width / 4) + " columns" +
              widthFrom + ")");
  for (const std::string& note : design.notes) {
    s.push_back("note: " + note);
  }
  // What orvalen would refuse is no conversion.
  std::ostringstream warnings;
  Netlist netlist = std::move(builder).build(warnings);
  if (!netlist.isUsable() || !costFitsIn64Bits(netlist)) {
    error = "the design's net weights would make the cost of a placement exceed the 64-bit range";
    return std::nullopt;
  }
  result.netlist = std::move(netlist);
  result.width = width;
  return result;
}

}  // namespace orvalen
