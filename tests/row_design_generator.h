#pragma once

// Designs of rows for the legaliser's tests and benchmarks: rows, blockages
// and cells with targets, made from a seed. The generator also puts the
// cells legally itself, on its own reckoning of the free sites, so that every
// design it makes is known to fit, and targets can be drawn near that
// placement.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "design/legaliser.h"

namespace orvalen::kit {

enum class TargetSpread {
  kNearLegal,  // each cell's own legal corner, moved by less than `jitter`
  kScattered,  // anywhere in the core, and `outside` past it
};

struct RowDesignShape {
  std::uint32_t seed = 1;
  std::int32_t rows = 8;
  std::int64_t sitesPerRow = 100;
  double siteSpacing = 1;
  double x0 = 0;
  double y0 = 0;
  double rowHeight = 10;
  // Each row gives up to this many sites at either end: rows of unlike
  // origins and lengths.
  std::int64_t ragged = 0;
  // Each row's origin moves by a quarter site times 0 to 3 as well.
  bool shiftedOrigins = false;
  // Each row is cut into this many rows side by side at the same y, one site apart.
  std::int32_t subRows = 1;
  // Every other row has sites half as far apart, twice as many of them.
  bool halfSpacedRows = false;
  // The rows come in a shuffled order.
  bool shuffleRows = false;
  // Rectangles 1 to 8 sites wide over 0.3 to 3 rows, at any x and y in the
  // core (on no site or row boundary as a rule).
  std::int32_t blockages = 0;
  // About this share of the free sites is taken by the generator's placement.
  double fill = 0.7;
  // Widths are whole multiples of `widthStep` from `minWidth` to `maxWidth`.
  double minWidth = 1;
  double maxWidth = 4;
  double widthStep = 1;
  TargetSpread targets = TargetSpread::kScattered;
  // For kNearLegal: the most a target moves, as a share of a site in x and
  // of a row in y; below 0.5 the nearest site and row stay the cell's own.
  double jitter = 0.45;
  // For kScattered: how far past the core targets fall, as a share of its size.
  double outside = 0;
  // This share of the cells has no target.
  double targetlessShare = 0;
};

struct RowDesign {
  std::vector<SiteRow> rows;
  std::vector<Blockage> blockages;
  std::vector<CellToPlace> cells;
  // Where the generator put each cell: one legal placement of the design.
  std::vector<LegalSpot> legal;
};

namespace row_design {

// The fewest sites whose span holds `width`, in the doubles.
inline std::int64_t sitesHolding(double width, double spacing) {
  auto n = static_cast<std::int64_t>(std::floor(width / spacing));
  while (n > 0 && static_cast<double>(n - 1) * spacing >= width) {
    --n;
  }
  while (static_cast<double>(n) * spacing < width) {
    ++n;
  }
  return n;
}

// Whether site `k` of `row` shares positive area with `b`.
inline bool blocks(const Blockage& b, const SiteRow& row, std::int64_t k) {
  const double left = row.x0 + static_cast<double>(k) * row.siteSpacing;
  const double right = row.x0 + static_cast<double>(k + 1) * row.siteSpacing;
  return std::min(row.y + row.height, b.y + b.height) - std::max(row.y, b.y) > 0 &&
         left < b.x + b.width && right > b.x;
}

}  // namespace row_design

inline RowDesign generateRowDesign(const RowDesignShape& shape) {
  std::mt19937 random(shape.seed);
  const auto uniform = [&](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  const auto whole = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  RowDesign design;

  for (std::int32_t r = 0; r < shape.rows; ++r) {
    const bool half = shape.halfSpacedRows && r % 2 == 1;
    const double spacing = half ? shape.siteSpacing / 2 : shape.siteSpacing;
    const std::int64_t perSite = half ? 2 : 1;
    const std::int64_t cutLeft = shape.ragged > 0 ? whole(0, shape.ragged) : 0;
    const std::int64_t cutRight = shape.ragged > 0 ? whole(0, shape.ragged) : 0;
    const double shift =
        shape.shiftedOrigins ? static_cast<double>(whole(0, 3)) * shape.siteSpacing / 4 : 0;
    const double x0 = shape.x0 + shift + static_cast<double>(cutLeft) * shape.siteSpacing;
    const std::int64_t sites =
        std::max<std::int64_t>(1, shape.sitesPerRow - cutLeft - cutRight) * perSite;
    const std::int64_t pieces = std::max<std::int64_t>(1, shape.subRows);
    const std::int64_t piece = std::max<std::int64_t>(1, (sites - (pieces - 1)) / pieces);
    for (std::int64_t p = 0; p < pieces; ++p) {
      const std::int64_t from = p * (piece + 1);
      if (from >= sites)
        break;
      SiteRow row;
      row.y = shape.y0 + static_cast<double>(r) * shape.rowHeight;
      row.height = shape.rowHeight;
      row.x0 = x0 + static_cast<double>(from) * spacing;
      row.siteSpacing = spacing;
      row.sites = p + 1 == pieces ? sites - from : std::min(piece, sites - from);
      design.rows.push_back(row);
    }
  }

  const double coreWidth = static_cast<double>(shape.sitesPerRow) * shape.siteSpacing;
  const double coreHeight = static_cast<double>(shape.rows) * shape.rowHeight;
  for (std::int32_t b = 0; b < shape.blockages; ++b) {
    Blockage blockage;
    blockage.width = uniform(1, 8) * shape.siteSpacing;
    blockage.height = uniform(0.3, 3) * shape.rowHeight;
    blockage.x = shape.x0 + uniform(0, coreWidth - blockage.width);
    blockage.y = shape.y0 + uniform(0, coreHeight - blockage.height);
    design.blockages.push_back(blockage);
  }

  const auto low = static_cast<std::int64_t>(std::ceil(shape.minWidth / shape.widthStep));
  const auto high = static_cast<std::int64_t>(std::floor(shape.maxWidth / shape.widthStep));
  const double meanSites =
      std::max(1.0, (shape.minWidth + shape.maxWidth) / (2 * shape.siteSpacing) + 0.5);
  // The chance to start a cell at a free site, for `fill` of the sites taken.
  const double start =
      shape.fill >= 1 ? 1 : shape.fill / (shape.fill + meanSites * (1 - shape.fill));
  for (std::size_t r = 0; r < design.rows.size(); ++r) {
    const SiteRow& row = design.rows[r];
    std::vector<bool> blocked(static_cast<std::size_t>(row.sites), false);
    for (const Blockage& b : design.blockages) {
      const auto first =
          static_cast<std::int64_t>(std::floor((b.x - row.x0) / row.siteSpacing)) - 1;
      const auto last =
          static_cast<std::int64_t>(std::ceil((b.x + b.width - row.x0) / row.siteSpacing)) + 1;
      for (std::int64_t k = std::max<std::int64_t>(first, 0); k <= last && k < row.sites; ++k) {
        if (row_design::blocks(b, row, k))
          blocked[static_cast<std::size_t>(k)] = true;
      }
    }
    for (std::int64_t k = 0; k < row.sites;) {
      if (blocked[static_cast<std::size_t>(k)] || uniform(0, 1) >= start) {
        ++k;
        continue;
      }
      const double width = static_cast<double>(whole(low, high)) * shape.widthStep;
      const std::int64_t n = row_design::sitesHolding(width, row.siteSpacing);
      bool room = k + n <= row.sites;
      for (std::int64_t j = k; room && j < k + n; ++j) {
        room = !blocked[static_cast<std::size_t>(j)];
      }
      if (!room) {
        ++k;
        continue;
      }
      design.cells.push_back({width, std::nullopt, std::nullopt});
      design.legal.push_back({static_cast<std::int32_t>(r), k,
                              row.x0 + static_cast<double>(k) * row.siteSpacing, row.y});
      k += std::max<std::int64_t>(n, 1);
    }
  }

  // The cells in a shuffled order, so that neighbours are not neighbours in the list.
  std::vector<std::size_t> order(design.cells.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  RowDesign shuffled{design.rows, design.blockages, {}, {}};
  for (const std::size_t i : order) {
    shuffled.cells.push_back(design.cells[i]);
    shuffled.legal.push_back(design.legal[i]);
  }
  design = std::move(shuffled);

  for (std::size_t i = 0; i < design.cells.size(); ++i) {
    CellToPlace& cell = design.cells[i];
    if (uniform(0, 1) < shape.targetlessShare)
      continue;
    if (shape.targets == TargetSpread::kNearLegal) {
      const LegalSpot& spot = design.legal[i];
      const double spacing = design.rows[static_cast<std::size_t>(spot.row)].siteSpacing;
      cell.targetX = spot.x + uniform(-shape.jitter, shape.jitter) * spacing;
      cell.targetY = spot.y + uniform(-shape.jitter, shape.jitter) * shape.rowHeight;
    } else {
      const double marginX = shape.outside * coreWidth;
      const double marginY = shape.outside * coreHeight;
      cell.targetX = uniform(shape.x0 - marginX, shape.x0 + coreWidth + marginX);
      cell.targetY = uniform(shape.y0 - marginY, shape.y0 + coreHeight + marginY);
    }
  }

  if (shape.shuffleRows) {
    std::vector<std::size_t> rowOrder(design.rows.size());
    for (std::size_t r = 0; r < rowOrder.size(); ++r)
      rowOrder[r] = r;
    std::shuffle(rowOrder.begin(), rowOrder.end(), random);
    std::vector<std::int32_t> newIndex(design.rows.size());
    std::vector<SiteRow> rows;
    for (const std::size_t r : rowOrder) {
      newIndex[r] = static_cast<std::int32_t>(rows.size());
      rows.push_back(design.rows[r]);
    }
    design.rows = std::move(rows);
    for (LegalSpot& spot : design.legal)
      spot.row = newIndex[static_cast<std::size_t>(spot.row)];
  }
  return design;
}

}  // namespace orvalen::kit
