#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalen {

// A row of sites, in the design's units: sites start at x0 + k * siteSpacing
// for k = 0 .. sites - 1, and the row spans x0 to x0 + sites * siteSpacing.
struct SiteRow {
  double y = 0;  // the row's bottom
  double height = 0;
  double x0 = 0;
  double siteSpacing = 1;
  std::int64_t sites = 0;
};

// A rectangle no cell may overlap (a fixed node that stands in the core).
struct Blockage {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// A cell to put on the rows: its width, and the lower-left corner it should
// stand as near as it can to. A cell without a target (a node on no net) goes
// wherever room is left.
struct CellToPlace {
  double width = 0;
  std::optional<double> targetX;
  std::optional<double> targetY;
};

// Where a cell ended: the row (an index into the rows given) and the site its
// left edge stands on, and the corner that makes in the design's units
// (x = x0 + site * siteSpacing, y = the row's y).
struct LegalSpot {
  std::int32_t row = 0;
  std::int64_t site = 0;
  double x = 0;
  double y = 0;
};

struct Legalised {
  std::vector<LegalSpot> spots;  // one per cell, in the order given
  // The first cell, in the order given, that found no room; then `spots` is
  // empty.
  std::optional<std::size_t> noRoomFor;
  // The nearest-room pass left a cell without room, and the search that
  // packs the widths into the free stretches placed every cell instead: the
  // cells then stand farther from their targets.
  bool packed = false;
};

// Puts every cell on a row, on a site boundary, inside its row's span,
// overlapping no other cell and no blockage, as near to its target as room
// allows. Cells of one row keep the left-to-right order of their targets.
//
// Rows that overlap another share their sites once: a row gives up those an
// earlier row in the order given still holds. Edges closer than a millionth
// of a site (across) or of a row's height (up) are one edge, so that rows
// and blockages in decimal units that abut do not overlap. Each
// row is cut into free stretches around the blockages, and the left-to-right
// order holds within each stretch: a cell too wide for what is left between
// two blockages goes past one. The widest cells choose first, each the
// stretch with room nearest its target (|dy| plus the distance along x from
// its target to the stretch's span; ties go to the lower row). A target needs
// both coordinates, finite; a cell without one goes to the stretch with the
// most room left and stands at its right end. A cell of width 0 takes a
// site too; one whose width is not a finite number of at least 0 finds no
// room. When this leaves a cell without room, a search packs the widths into
// the stretches (cells of at most 256 widths, up to 64 fills of each stretch and 2^22
// steps in all; see
// `packed`), and the cells keep only the order of their targets in a
// stretch. In the design's units the rules hold exactly in the doubles where
// its numbers are exact in binary (whole numbers, halves, quarters...); on a
// grid like sites 0.1 apart, to the last bit only, as any sum of such numbers.
Legalised legalise(const std::vector<SiteRow>& rows, const std::vector<Blockage>& blockages,
                   const std::vector<CellToPlace>& cells);

}  // namespace orvalen

namespace orvalen {

// A stretch of free sites [begin, end) of a row, between blockages, as the
// legaliser cuts the rows: a placement that keeps each cell within one keeps
// clear of every blockage and of rows that overlap.
struct FreeStretch {
  std::int32_t row = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
};
std::vector<FreeStretch> freeStretches(const std::vector<SiteRow>& rows,
                                       const std::vector<Blockage>& blockages);

// The sites a cell of `width` takes on a row of `spacing`, as the legaliser
// counts them (a cell of width 0 takes one).
std::int64_t sitesTaken(double width, double spacing);

// Why a node found no room on the rows, in the words every command uses:
// wider than every row, or no room left among the others.
std::string noRoomReason(std::string_view node, double width, double longestRow);

// A site's x, as the legaliser computes every corner.
inline double siteCorner(const SiteRow& row, std::int64_t site) {
  return row.x0 + static_cast<double>(site) * row.siteSpacing;
}

}  // namespace orvalen
