// The row legaliser of orvalen-kit: every placement it returns is checked
// by a checker of its own here, on the real units as a reader of the written
// placement checks them and on the rows' sites; exact corners are checked on
// small cases worked out by hand, and generated designs check the rest: a
// placement that is legal already comes back unchanged, one that barely fits
// still packs, and cells keep the order of their targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "design/legaliser.h"
#include "row_design_generator.h"

namespace orvalen::kit {
namespace {

// ---- The checker ----

CellToPlace at(double width, double x, double y = 0) {
  return {width, x, y};
}
CellToPlace loose(double width) {
  return {width, std::nullopt, std::nullopt};
}

// Written so that a number that is no number overlaps nothing.
bool overlapsVertically(const SiteRow& row, const Blockage& b) {
  return b.y < row.y + row.height && b.y + b.height > row.y &&
         std::min(row.y + row.height, b.y + b.height) - std::max(row.y, b.y) > 0;
}

// The sites a cell standing on `site` covers: up to the first site edge at or
// past its right edge.
std::int64_t coveredSites(const SiteRow& row, std::int64_t site, double width) {
  const double most = static_cast<double>(row.sites) + 1;
  std::int64_t n = static_cast<std::int64_t>(std::clamp(width / row.siteSpacing - 1, 0.0, most));
  while (row.x0 + static_cast<double>(site + n) * row.siteSpacing <
         row.x0 + static_cast<double>(site) * row.siteSpacing + width) {
    ++n;
  }
  return n;
}

// The ways `spots` is not a legal placement of `cells`, in words (the first
// few); none when it is legal.
std::vector<std::string> illegalities(const std::vector<SiteRow>& rows,
                                      const std::vector<Blockage>& blockages,
                                      const std::vector<CellToPlace>& cells,
                                      const std::vector<LegalSpot>& spots) {
  std::vector<std::string> found;
  const auto tell = [&](std::size_t i, const std::string& what) {
    if (found.size() < 8) {
      std::ostringstream line;
      line << "cell " << i << " (width " << cells[i].width << ", at row " << spots[i].row
           << " site " << spots[i].site << ", x " << spots[i].x << ", y " << spots[i].y
           << "): " << what;
      found.push_back(line.str());
    }
  };
  if (spots.size() != cells.size()) {
    return {"the spots are " + std::to_string(spots.size()) + " for " +
            std::to_string(cells.size()) + " cells"};
  }
  std::vector<std::vector<const Blockage*>> blockagesOf(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const Blockage& b : blockages) {
      if (overlapsVertically(rows[r], b) && b.width > 0)
        blockagesOf[r].push_back(&b);
    }
  }
  // On real units: [x, x + width) by y; on sites: [site, site + covered) by row.
  std::map<double, std::vector<std::tuple<double, double, std::size_t>>> byY;
  std::vector<std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>>> byRow(rows.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const LegalSpot& spot = spots[i];
    if (spot.row < 0 || static_cast<std::size_t>(spot.row) >= rows.size()) {
      tell(i, "no such row");
      continue;
    }
    const SiteRow& row = rows[static_cast<std::size_t>(spot.row)];
    const double width = cells[i].width;
    const double rowEnd = row.x0 + static_cast<double>(row.sites) * row.siteSpacing;
    if (spot.y != row.y)
      tell(i, "not on its row's y");
    if (spot.site < 0 || spot.site >= row.sites) {
      tell(i, "on no site of its row");
      continue;
    }
    if (spot.x != row.x0 + static_cast<double>(spot.site) * row.siteSpacing)
      tell(i, "not on the edge of its site");
    if (spot.x < row.x0 || spot.x + width > rowEnd)
      tell(i, "past its row's span");
    const std::int64_t covered = coveredSites(row, spot.site, width);
    if (spot.site + covered > row.sites)
      tell(i, "covers sites past its row's last");
    for (const Blockage* b : blockagesOf[static_cast<std::size_t>(spot.row)]) {
      if (width > 0 && spot.x < b->x + b->width && spot.x + width > b->x)
        tell(i, "overlaps a blockage");
      const double coverEnd = row.x0 + static_cast<double>(spot.site + covered) * row.siteSpacing;
      if (covered > 0 && spot.x < b->x + b->width && coverEnd > b->x)
        tell(i, "covers a blocked site");
    }
    if (width > 0) {
      byY[spot.y].emplace_back(spot.x, spot.x + width, i);
      byRow[static_cast<std::size_t>(spot.row)].emplace_back(spot.site, spot.site + covered, i);
    }
  }
  for (auto& [y, spans] : byY) {
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k) {
      if (std::get<1>(spans[k - 1]) > std::get<0>(spans[k]))
        tell(std::get<2>(spans[k]), "overlaps cell " + std::to_string(std::get<2>(spans[k - 1])));
    }
  }
  for (auto& spans : byRow) {
    std::sort(spans.begin(), spans.end());
    for (std::size_t k = 1; k < spans.size(); ++k) {
      if (std::get<1>(spans[k - 1]) > std::get<0>(spans[k]))
        tell(std::get<2>(spans[k]),
             "shares a site with cell " + std::to_string(std::get<2>(spans[k - 1])));
    }
  }
  return found;
}

// The pairs of cells in one row, with no blockage between them, that stand
// in the other order than their targets' x (the first few).
std::vector<std::string> orderBreaks(const std::vector<SiteRow>& rows,
                                     const std::vector<Blockage>& blockages,
                                     const std::vector<CellToPlace>& cells,
                                     const std::vector<LegalSpot>& spots) {
  std::vector<std::vector<std::size_t>> inRow(rows.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].targetX && cells[i].targetY)
      inRow[static_cast<std::size_t>(spots[i].row)].push_back(i);
  }
  std::vector<std::string> found;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& cellsHere = inRow[r];
    std::sort(cellsHere.begin(), cellsHere.end(),
              [&](std::size_t a, std::size_t b) { return spots[a].site < spots[b].site; });
    for (std::size_t k = 1; k < cellsHere.size(); ++k) {
      const std::size_t a = cellsHere[k - 1], b = cellsHere[k];
      const double gapStart = spots[a].x + cells[a].width;
      const bool walled = std::any_of(blockages.begin(), blockages.end(), [&](const Blockage& w) {
        return w.width > 0 && overlapsVertically(rows[r], w) && w.x < spots[b].x &&
               w.x + w.width > gapStart;
      });
      if (!walled && *cells[a].targetX > *cells[b].targetX && found.size() < 8) {
        found.push_back("cell " + std::to_string(a) + " stands left of cell " + std::to_string(b) +
                        " in row " + std::to_string(r) + " though its target lies right of it");
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// Legalises and checks the result is legal and complete.
Legalised legalOrFail(const std::vector<SiteRow>& rows, const std::vector<Blockage>& blockages,
                      const std::vector<CellToPlace>& cells) {
  Legalised result = legalise(rows, blockages, cells);
  EXPECT_FALSE(result.noRoomFor.has_value()) << "no room for cell " << result.noRoomFor.value_or(0);
  if (!result.noRoomFor) {
    EXPECT_EQ(joined(illegalities(rows, blockages, cells, result.spots)), "");
  }
  return result;
}

std::vector<std::int64_t> sitesOf(const Legalised& result) {
  std::vector<std::int64_t> sites;
  for (const LegalSpot& spot : result.spots)
    sites.push_back(spot.site);
  return sites;
}

// The checker itself, on placements known to be illegal in one way each.
TEST(KitLegaliserChecker, FindsEachKindOfIllegality) {
  const std::vector<SiteRow> rows = {{0, 10, 0, 2, 10}, {10, 10, 0, 2, 10}};
  // Over sites 4 and 5 of the lower row.
  const std::vector<Blockage> blockages = {{9.5, 0, 2, 10}};
  const std::vector<CellToPlace> cells = {loose(3), loose(2)};
  const auto spot = [&](std::int32_t row, std::int64_t site) {
    return LegalSpot{row, site,
                     rows[static_cast<std::size_t>(row)].x0 + 2.0 * static_cast<double>(site),
                     rows[static_cast<std::size_t>(row)].y};
  };
  EXPECT_EQ(joined(illegalities(rows, blockages, cells, {spot(0, 0), spot(0, 2)})), "");
  struct Case {
    const char* what;
    std::vector<LegalSpot> spots;
  };
  const Case cases[] = {
      {"overlaps cell 0", {spot(0, 0), spot(0, 1)}},
      {"overlaps a blockage", {spot(0, 4), spot(0, 0)}},
      {"covers a blocked site", {spot(0, 3), spot(0, 7)}},
      {"past its row's span", {spot(0, 9), spot(1, 0)}},
      {"not on its row's y", {spot(0, 0), {1, 5, 10, 0}}},
      {"not on the edge of its site", {spot(0, 0), {1, 5, 10.5, 10}}},
      {"on no site of its row", {spot(0, 0), {1, 10, 20, 10}}},
      {"no such row", {spot(0, 0), {2, 0, 0, 20}}},
  };
  for (const Case& c : cases) {
    EXPECT_NE(joined(illegalities(rows, blockages, cells, c.spots)).find(c.what), std::string::npos)
        << c.what;
  }
}

// ---- Exact corners, worked out by hand ----

struct OneRowCase {
  const char* what;
  SiteRow row;
  std::vector<Blockage> blockages;
  std::vector<CellToPlace> cells;
  std::vector<std::int64_t> sites;
};

constexpr SiteRow kTenSites{0, 10, 0, 1, 10};
constexpr SiteRow kTwentySites{0, 10, 0, 1, 20};
// Sites 66 apart from -33330, as in a real design; site k starts at -33330 + 66 k.
constexpr SiteRow kGrid66{-33208, 504, -33330, 66, 10};
constexpr double kSite4Of66 = -33330 + 4 * 66;

TEST(KitLegaliser, PutsCellsOfOneRowWhereTheMeanOfTheirTargetsSays) {
  const OneRowCase cases[] = {
      // Wanted starts 4, 4 - 2, 4 - 4: the mean 2.
      {"three cells wanting one spot abut around it",
       kTenSites,
       {},
       {at(2, 4), at(2, 4), at(2, 4)},
       {2, 4, 6}},
      {"the same on sites 66 apart",
       kGrid66,
       {},
       {at(132, kSite4Of66, -33208), at(132, kSite4Of66, -33208), at(132, kSite4Of66, -33208)},
       {2, 4, 6}},
      // 2, 1 and 3 sites: wanted starts 4, 4 - 2, 4 - 3, the mean 7/3.
      {"widths a little past whole sites take the next site",
       kGrid66,
       {},
       {at(67, kSite4Of66, -33208), at(5, kSite4Of66, -33208), at(133, kSite4Of66, -33208)},
       {2, 4, 5}},
      // Both clamped to 7: the mean 5.5 rounds to 6, then room for 6 sites ends at 4.
      {"cells pushed past the row's end come back into it",
       kTenSites,
       {},
       {at(3, 9), at(3, 9)},
       {4, 7}},
      {"targets outside the core come in at its edges",
       kTenSites,
       {},
       {at(2, -1e9, 1e9), at(2, 1e9, -1e9)},
       {0, 8}},
      {"cells apart stand on the sites nearest their targets",
       kTenSites,
       {},
       {at(1, 6.6), at(2, 4.4), at(1, 2.4)},
       {7, 4, 2}},
      // By target: cell 2 at 4; cell 1 joins it at 3.5, rounded 4; cell 0 makes the mean 3.
      {"the order is the targets', not the list's",
       kTenSites,
       {},
       {at(2, 6), at(2, 5), at(2, 4)},
       {7, 5, 3}},
      {"targets at one x go by their y", kTenSites, {}, {at(2, 4, 5), at(2, 4, 1)}, {5, 3}},
      // The loose cell wants the right end, 7; the pair's mean stays 5, room for 7 sites ends at 3.
      {"a cell without a target keeps to the right end",
       kTenSites,
       {},
       {at(4, 5), loose(3)},
       {3, 7}},
      // Sites 7 to 11 are blocked: from 9 the right side is nearer (3 against 4), from 8 the left.
      {"a blockage takes every site it touches",
       kTwentySites,
       {{7.5, 0, 4, 10}},
       {at(2, 9), at(2, 8)},
       {12, 5}},
      // Sites 8 to 11 are blocked: from 9.9 the right side is nearer (2.1 against
      // 2.9), and the two cells there abut from 12.
      {"a blockage on site edges takes no site more",
       kTwentySites,
       {{8, 0, 4, 10}},
       {at(1, 7), at(1, 12), at(1, 9.9)},
       {7, 13, 12}},
      {"a blockage touching the row's top or bottom takes nothing",
       kTwentySites,
       {{0, 10, 20, 5}, {0, -5, 20, 5}},
       {at(2, 9)},
       {9}},
      {"a sliver across the row takes its site",
       kTwentySites,
       {{5, 9.9, 0.5, 0.2}},
       {at(1, 5.2)},
       {6}},
      {"a blockage of no area takes nothing", kTwentySites, {{5, 0, 0, 10}}, {at(1, 5)}, {5}},
      // The blockage covers the last unit of site 3; site 4 is free and nearer (64 against 68).
      {"a blockage on one unit of a site takes the site",
       kGrid66,
       {{-33067, -33208, 1, 504}},
       {at(66, -33130, -33208)},
       {4}},
  };
  for (const OneRowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Legalised result = legalOrFail({c.row}, c.blockages, c.cells);
    EXPECT_EQ(sitesOf(result), c.sites);
    for (const LegalSpot& spot : result.spots) {
      EXPECT_EQ(spot.row, 0);
      EXPECT_EQ(spot.x, c.row.x0 + static_cast<double>(spot.site) * c.row.siteSpacing);
      EXPECT_EQ(spot.y, c.row.y);
    }
  }
}

TEST(KitLegaliser, AFullRowSendsItsNarrowestCellsToTheNearestRow) {
  // Rows at y 0, 10, 20 of 10 sites; every target at y 11, nearest the middle
  // row, then the top one (9 against 11).
  const std::vector<SiteRow> rows = {{0, 10, 0, 1, 10}, {10, 10, 0, 1, 10}, {20, 10, 0, 1, 10}};
  const std::vector<CellToPlace> cells = {at(2, 0, 11), at(4, 2, 11), at(3, 4, 11), at(2, 6, 11),
                                          at(3, 8, 11)};
  const Legalised result = legalOrFail(rows, {}, cells);
  ASSERT_EQ(result.spots.size(), cells.size());
  // Widths 4, 3, 3 fill the middle row: wanted 2, 4 and 7 cluster at 0.
  // The two of width 2 had no room left there and stand at their targets above.
  const std::vector<std::pair<std::int32_t, std::int64_t>> expected = {
      {2, 0}, {1, 0}, {1, 4}, {2, 6}, {1, 7}};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(std::pair(result.spots[i].row, result.spots[i].site), expected[i]) << "cell " << i;
  }
}

TEST(KitLegaliser, OverflowSpreadsOutwardRowByRowTheLowerRowFirst) {
  // Five rows of 4 sites, five cells of 4 sites all wanting the middle row.
  std::vector<SiteRow> rows;
  for (int r = 0; r < 5; ++r)
    rows.push_back({10.0 * r, 10, 0, 1, 4});
  const std::vector<CellToPlace> cells(5, at(4, 0, 20));
  const Legalised result = legalOrFail(rows, {}, cells);
  const std::vector<std::int32_t> expected = {2, 1, 3, 0, 4};
  ASSERT_EQ(result.spots.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.spots[i].row, expected[i]) << "cell " << i;
    EXPECT_EQ(result.spots[i].site, 0);
  }
}

TEST(KitLegaliser, FindsRowsGivenInAnyOrderAndRowsSideBySide) {
  {
    // Rows listed y 20, 0, 30, 10 of 100 sites; sites 0 to 59 of y 10 are blocked.
    const std::vector<SiteRow> rows = {
        {20, 10, 0, 1, 100}, {0, 10, 0, 1, 100}, {30, 10, 0, 1, 100}, {10, 10, 0, 1, 100}};
    const std::vector<Blockage> blockages = {{0, 10, 59.5, 10}};
    // From (0, 12): its own row's room is 60 away, the row above 8: it goes up.
    // From (70, 10.5): its own row has room at its target.
    const Legalised result = legalOrFail(rows, blockages, {at(2, 0, 12), at(2, 70, 10.5)});
    ASSERT_EQ(result.spots.size(), 2u);
    EXPECT_EQ(result.spots[0].row, 0);
    EXPECT_EQ(result.spots[0].site, 0);
    EXPECT_EQ(result.spots[0].y, 20);
    EXPECT_EQ(result.spots[1].row, 3);
    EXPECT_EQ(result.spots[1].site, 70);
    EXPECT_EQ(result.spots[1].y, 10);
  }
  {
    // At y 10: sites 1 apart over 0..5, and sites 2 apart over 6..16.
    const std::vector<SiteRow> rows = {{10, 10, 0, 1, 5}, {0, 10, 0, 1, 10}, {10, 10, 6, 2, 5}};
    // Cell 0 needs 2 sites of 2 and stands at its target x 12, site 3. Cell 3,
    // from 4.5, is nearer the wide-spaced row (1.5 against 2.5), and joins it
    // at its left end. Cell 1 then takes the narrow-spaced row.
    const std::vector<CellToPlace> cells = {at(3, 12, 10), at(2, 1, 10), at(4, 3, 0),
                                            at(3, 4.5, 10)};
    const Legalised result = legalOrFail(rows, {}, cells);
    const std::vector<std::tuple<std::int32_t, std::int64_t, double, double>> expected = {
        {2, 3, 12, 10}, {0, 1, 1, 10}, {1, 3, 3, 0}, {2, 0, 6, 10}};
    ASSERT_EQ(result.spots.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const LegalSpot& s = result.spots[i];
      EXPECT_EQ(std::tuple(s.row, s.site, s.x, s.y), expected[i]) << "cell " << i;
    }
  }
}

TEST(KitLegaliser, CellsWithoutATargetGoWhereMostRoomIsLeft) {
  const std::vector<SiteRow> rows = {{0, 10, 0, 1, 10}, {10, 10, 0, 1, 10}};
  // A target without a y, or not a number, is no target.
  const std::vector<CellToPlace> cells = {
      at(6, 0, 0), loose(3), {3, 2.0, std::nullopt}, {2, std::nan(""), 0}};
  const Legalised result = legalOrFail(rows, {}, cells);
  ASSERT_EQ(result.spots.size(), cells.size());
  // Rows left with 4 and 10 sites: both of width 3 go up (10, then 7 left)
  // and stand at its right end in the order given; the last finds 4 and 4
  // and takes the lower row's right end.
  const std::vector<std::pair<std::int32_t, std::int64_t>> expected = {
      {0, 0}, {1, 4}, {1, 7}, {0, 8}};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(std::pair(result.spots[i].row, result.spots[i].site), expected[i]) << "cell " << i;
  }
}

// ---- Room, to the last site ----

TEST(KitLegaliser, WidthsNeedWholeSitesToTheLastBit) {
  struct Case {
    const char* what;
    SiteRow row;
    std::vector<double> widths;
    std::optional<std::size_t> noRoomFor;
  };
  const SiteRow three66{-33208, 504, -33330, 66, 3};
  const Case cases[] = {
      {"2 and 1 sites of 66 fill 3", three66, {132, 66}, std::nullopt},
      {"a unit past 2 sites needs 3", three66, {133, 66}, 1},
      {"exactly 3 sites", three66, {198}, std::nullopt},
      {"a unit past 3 sites", three66, {199}, 0},
      {"cells far narrower than a site take one each", three66, {5, 5, 5}, std::nullopt},
      {"a fourth narrow cell has no site", three66, {5, 5, 5, 5}, 3},
      {"sites a quarter apart", {0, 1, 0.25, 0.25, 4}, {0.75, 0.25}, std::nullopt},
      {"sites a quarter apart, a quarter short", {0, 1, 0.25, 0.25, 4}, {0.75, 0.5}, 1},
      // 3 * 0.1 divided by 0.1 is a hair over 3 in doubles, yet 3 sites hold
      // it: with 1 site more, 4 hold it and a cell of 1 site.
      {"a width of 3 sites that the division rounds up",
       {0, 1, 0, 0.1, 4},
       {3 * 0.1, 0.1},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CellToPlace> cells;
    for (const double w : c.widths)
      cells.push_back(at(w, c.row.x0, c.row.y));
    const Legalised result = legalise({c.row}, {}, cells);
    EXPECT_EQ(result.noRoomFor, c.noRoomFor);
    if (result.noRoomFor) {
      EXPECT_TRUE(result.spots.empty());
    } else {
      EXPECT_EQ(joined(illegalities({c.row}, {}, cells, result.spots)), "");
    }
  }
}

TEST(KitLegaliser, NoRoomNamesTheFirstCellInTheOrderGivenThatHasNone) {
  struct Case {
    const char* what;
    std::vector<SiteRow> rows;
    std::vector<Blockage> blockages;
    std::vector<CellToPlace> cells;
    std::optional<std::size_t> noRoomFor;
  };
  const std::vector<SiteRow> ten = {kTenSites};
  const Case cases[] = {
      // The widest fails first, but is later in the order given.
      {"two cells wider than the row", ten, {}, {at(3, 0), at(11, 0), at(12, 0)}, 1},
      // The wider goes first and leaves 4 sites.
      {"the narrower of two that do not fit together", ten, {}, {at(5, 0), at(6, 0)}, 0},
      {"room enough but cut by a blockage", ten, {{4, 0, 2, 10}}, {at(5, 0)}, 0},
      {"a cell without a target too", ten, {}, {at(2, 0), loose(9)}, 1},
      {"no rows", {}, {}, {at(1, 0)}, 0},
      {"rows with no sites or no spacing",
       {{0, 10, 0, 1, 0}, {10, 10, 0, 0, 10}, {20, 10, 0, -1, 10}},
       {},
       {at(1, 0)},
       0},
      {"a width that is not a number", ten, {}, {at(1, 0), at(std::nan(""), 0)}, 1},
      {"an endless width", ten, {}, {at(std::numeric_limits<double>::infinity(), 0)}, 0},
      {"a width below 0", ten, {}, {at(1, 0), at(-1, 0)}, 1},
      {"no cells", ten, {}, {}, std::nullopt},
      // A row drawn twice is one row: the copy gives up every site it shares.
      {"a row drawn twice", {kTenSites, kTenSites}, {}, {at(6, 0), at(6, 0)}, 1},
      {"a taller row over a row", {kTenSites, {5, 20, 0, 1, 10}}, {}, {at(6, 0), at(6, 0)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Legalised result = legalise(c.rows, c.blockages, c.cells);
    EXPECT_EQ(result.noRoomFor, c.noRoomFor);
    EXPECT_EQ(result.spots.size(), c.noRoomFor ? 0 : c.cells.size());
  }
}

// Rows that overlap in part share their common sites once: fifteen sites of
// two rows of ten that overlap by five.
TEST(KitLegaliser, RowsThatOverlapGiveUpTheSitesTheyShare) {
  const std::vector<SiteRow> rows = {kTenSites, {0, 10, 5, 1, 10}};
  std::vector<CellToPlace> cells(15, at(1, 7));
  const Legalised fits = legalOrFail(rows, {}, cells);
  cells.push_back(at(1, 7));
  EXPECT_EQ(legalise(rows, {}, cells).noRoomFor, 15u);
}

// Rows 16 high every 8 units: each overlaps the one below by half. A row
// gives up only the sites an earlier row still holds, so rows 0, 2, 4 ...
// keep all their sites and the others none: 5 of 10 rows of 10 sites.
TEST(KitLegaliser, OverlappingRowsGiveUpOnlyWhatAnEarlierRowStillHolds) {
  struct Case {
    const char* what;
    std::vector<SiteRow> rows;
    std::size_t room;                // cells of one site that fit, by hand
    std::vector<std::int32_t> held;  // the rows that hold sites
  };
  std::vector<SiteRow> everyEight;
  for (int r = 0; r < 10; ++r) {
    everyEight.push_back({8.0 * r, 16, 0, 1, 10});
  }
  std::vector<SiteRow> backwards(everyEight.rbegin(), everyEight.rend());
  const Case cases[] = {
      {"rows 16 high every 8", everyEight, 50, {0, 2, 4, 6, 8}},
      // In the order given: the row at 72 comes first and keeps its sites.
      {"the same rows from the top down", backwards, 50, {0, 2, 4, 6, 8}},
      // The second gives up sites 5 to 9 to the first and keeps 10 to 14;
      // the third shares 10 to 14 with the second's and keeps 15 to 19.
      {"three rows side by side, each over half the one before",
       {{0, 10, 0, 1, 10}, {0, 10, 5, 1, 10}, {0, 10, 10, 1, 10}},
       20,
       {0, 1, 2}},
      {"a row drawn three times", {kTenSites, kTenSites, kTenSites}, 10, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CellToPlace> cells(c.room, loose(1));
    const Legalised fits = legalOrFail(c.rows, {}, cells);
    std::set<std::int32_t> used;
    for (const LegalSpot& spot : fits.spots) {
      used.insert(spot.row);
    }
    EXPECT_EQ(std::vector<std::int32_t>(used.begin(), used.end()), c.held);
    // Cells of rows that share sites would overlap: no two may stand at one
    // x on rows that overlap.
    for (std::size_t a = 0; a < fits.spots.size(); ++a) {
      for (std::size_t b = a + 1; b < fits.spots.size(); ++b) {
        const SiteRow& ra = c.rows[static_cast<std::size_t>(fits.spots[a].row)];
        const SiteRow& rb = c.rows[static_cast<std::size_t>(fits.spots[b].row)];
        const bool sharedY = ra.y < rb.y + rb.height && rb.y < ra.y + ra.height;
        EXPECT_FALSE(sharedY && fits.spots[a].x == fits.spots[b].x) << a << " and " << b;
      }
    }
    cells.push_back(loose(1));
    EXPECT_EQ(legalise(c.rows, {}, cells).noRoomFor, c.room);
  }
}

// Designs in decimal units: rows 1.71 high at 0, 1.71, ..., 18.81, sites
// 0.19 wide. In doubles 17.1 + 1.71 is 18.810000000000002 and 8.55 + 1.71 is
// 10.260000000000002, above the rows at 18.81 and 10.26, and 3 x 0.19 is
// 0.5700000000000001; rows and blockages that only abut must keep every site.
TEST(KitLegaliser, RowsAndBlockagesThatAbutInDecimalUnitsShareNoSite) {
  const double ys[] = {0, 1.71, 3.42, 5.13, 6.84, 8.55, 10.26, 11.97, 13.68, 15.39, 17.1, 18.81};
  std::vector<SiteRow> rows;
  for (const double y : ys) {
    rows.push_back({y, 1.71, 0, 0.19, 5});
  }
  {
    SCOPED_TRACE("60 cells fill the 12 rows of 5 sites exactly");
    std::vector<CellToPlace> cells;
    for (int k = 0; k < 60; ++k) {
      cells.push_back(at(0.19, 0.19 * (k % 5), ys[k / 5]));
    }
    const Legalised full = legalOrFail(rows, {}, cells);
    std::map<std::int32_t, int> perRow;
    for (const LegalSpot& spot : full.spots) {
      ++perRow[spot.row];
    }
    EXPECT_EQ(perRow.size(), 12u);
    for (const auto& [row, count] : perRow) {
      EXPECT_EQ(count, 5) << "row " << row;
    }
  }
  {
    SCOPED_TRACE("at half fill every cell stays on the row it wants");
    std::vector<CellToPlace> cells;
    for (const double y : ys) {
      cells.push_back(at(0.19, 0, y));
      cells.push_back(at(0.19, 0.57, y));
    }
    const Legalised half = legalOrFail(rows, {}, cells);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_EQ(half.spots[i].y, *cells[i].targetY) << "cell " << i;
    }
  }
  struct Case {
    const char* what;
    Blockage blockage;
    std::vector<std::int64_t> sites;  // of three cells of one site each, by hand
  };
  // On the row at 18.81, the last.
  const Case cases[] = {
      {"a block on the row below, whose top rounds up past the row",
       {0, 17.1, 0.95, 1.71},
       {0, 1, 2}},
      {"a block from 0.57 on: sites 3 and 4", {0.57, 18.81, 0.38, 1.71}, {0, 1, 2}},
      {"a block up to 0.38: sites 0 and 1", {0, 18.81, 0.38, 1.71}, {2, 3, 4}},
      {"a block from 0.38 to 0.76: site 2 and 3", {0.38, 18.81, 0.38, 1.71}, {0, 1, 4}},
      // Near 0 the evaluation counts only 1e-9 as equal: 1e-7 into site 0
      // overlaps it, though that is less than a millionth of the site.
      {"a block that reaches 1e-7 into the first site", {-1, 18.81, 1 + 1e-7, 1.71}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<SiteRow> last = {{18.81, 1.71, 0, 0.19, 5}};
    const std::vector<CellToPlace> three(3, at(0.19, 0, 18.81));
    const Legalised result = legalise(last, {c.blockage}, three);
    ASSERT_FALSE(result.noRoomFor.has_value());
    std::vector<std::int64_t> sites = sitesOf(result);
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, c.sites);
  }
}

// When the nearest free sites leave a cell without room, a search packs the
// widths into the stretches: 12 rows of 120 sites, 117 cells 7 wide and 121
// cells 5 wide (98.9 % full). The 7s want rows 0 to 8 eight each and rows 9
// to 11 fifteen each, where they stay; that leaves room for 9 x 12 + 3 x 3 =
// 117 of the 5s. A packing exists (seven rows of fifteen 7s and three 5s,
// one of twelve 7s and ... as the search finds): 124 5s fit at most, as
// every row wastes (621 - W) / 5 with W = 1 at best.
TEST(KitLegaliser, AFullCoreThatPacksIsPackedWhenTheNearestSitesLeaveNoRoom) {
  std::vector<SiteRow> rows;
  for (int r = 0; r < 12; ++r) {
    rows.push_back({16.0 * r, 16, 0, 1, 120});
  }
  const auto design = [&](int fives) {
    std::vector<CellToPlace> cells;
    for (int r = 0; r < 12; ++r) {
      for (int k = 0; k < (r < 9 ? 8 : 15); ++k) {
        cells.push_back(at(7, 7.0 * k, 16.0 * r));
      }
    }
    for (int k = 0; k < fives; ++k) {
      cells.push_back(at(5, 100, 16.0 * (k % 12)));
    }
    return cells;
  };
  struct Case {
    int fives;
    bool packs;
  };
  for (const Case c :
       {Case{117, true}, Case{118, true}, Case{121, true}, Case{124, true}, Case{125, false}}) {
    SCOPED_TRACE(std::to_string(c.fives) + " cells 5 wide");
    const std::vector<CellToPlace> cells = design(c.fives);
    const Legalised result = legalise(rows, {}, cells);
    if (!c.packs) {
      EXPECT_TRUE(result.noRoomFor.has_value());
      continue;
    }
    ASSERT_FALSE(result.noRoomFor.has_value());
    EXPECT_EQ(result.packed, c.fives > 117);
    EXPECT_EQ(joined(illegalities(rows, {}, cells, result.spots)), "");
  }
}

// What no packing holds stays no room, the search ends, and the cell named
// is the one the nearest-room pass found none for.
TEST(KitLegaliser, NoPackingLeavesNoRoom) {
  struct Case {
    const char* what;
    std::vector<SiteRow> rows;
    std::vector<Blockage> blockages;
    std::vector<CellToPlace> cells;
    std::size_t noRoomFor;
  };
  std::vector<SiteRow> manyRows;
  std::vector<CellToPlace> manyCells;
  for (int r = 0; r < 300; ++r) {
    manyRows.push_back({10.0 * r, 10, 0, 1, 7});
    manyCells.push_back(at(4, 0, 10.0 * r));
    manyCells.push_back(at(3, 0, 10.0 * r));
  }
  // 600 sites, as many as there are: the last cell of 3 finds a row of 4.
  manyCells.back().width = 4;
  const Case cases[] = {
      // Twelve sites for three cells of four, but a row of six holds one.
      {"rows of six sites and cells of four",
       {{0, 10, 0, 1, 6}, {10, 10, 0, 1, 6}},
       {},
       {at(4, 0, 0), at(4, 0, 0), at(4, 0, 10)},
       2},
      {"a blockage cuts the room in two",
       {{0, 10, 0, 1, 10}},
       {{4, 0, 2, 10}},
       {at(3, 0), at(3, 0), at(2, 0)},
       2},
      {"three hundred rows, one site short in the last", manyRows, {}, manyCells, 599},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Legalised result = legalise(c.rows, c.blockages, c.cells);
    EXPECT_EQ(result.noRoomFor, c.noRoomFor);
    EXPECT_TRUE(result.spots.empty());
    EXPECT_FALSE(result.packed);
  }
}

// Inputs no real design has: each either finds no room or comes out legal,
// and none reads out of bounds or overflows (the sanitized builds see to that).
TEST(KitLegaliser, StrangeInputsFindNoRoomOrComeOutLegal) {
  constexpr double kHuge = 1e300;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    std::vector<SiteRow> rows;
    std::vector<Blockage> blockages;
    std::vector<CellToPlace> cells;
    bool fits;
  };
  const std::vector<SiteRow> ten = {kTenSites};
  const Case cases[] = {
      {"a row of the most sites there can be",
       {{0, 10, 0, 1, std::numeric_limits<std::int64_t>::max()}},
       {},
       {at(3, 1e18), at(3, -1e18), at(2, 5)},
       true},
      {"a row too far out for its sites to be told apart",
       {{0, 10, kHuge, 1, 10}},
       {},
       {at(1, 0)},
       false},
      {"a row whose end lies past the largest double",
       {{0, 10, 0, kHuge, 1000000000}},
       {},
       {at(1, 0)},
       false},
      {"rows of no number",
       {{nan, 10, 0, 1, 10}, {0, nan, 0, 1, 10}, {0, 10, nan, 1, 10}, {0, 10, 0, nan, 10}},
       {},
       {at(1, 0)},
       false},
      {"a row below its own height", {{0, -10, 0, 1, 10}}, {}, {at(1, 0)}, false},
      {"blockages of no number or no area are none",
       ten,
       {{nan, 0, 5, 10}, {0, nan, 5, 10}, {0, 0, 5, nan}, {-inf, 0, inf, 10}, {0, 0, -5, 10}},
       {at(10, 0)},
       true},
      {"an endless blockage takes the rest of the row", ten, {{5, 0, inf, 10}}, {at(5, 9)}, true},
      {"an endless blockage leaves too little", ten, {{5, 0, inf, 10}}, {at(6, 0)}, false},
      {"a blockage over everything", ten, {{-1e308, -1e308, 1.7e308, 1.7e308}}, {at(1, 0)}, false},
      {"endless targets are none", ten, {}, {{2, inf, 0}, {2, 0, -inf}, {2, nan, nan}}, true},
      {"targets as far as doubles go",
       ten,
       {},
       {at(2, 1.7e308, -1.7e308), at(2, -1.7e308, 1.7e308)},
       true},
      {"a huge width", ten, {}, {at(kHuge, 0)}, false},
      {"widths next to nothing and of 0 take a site each",
       ten,
       {},
       {at(1e-310, 3), at(0, 3), at(8, 0)},
       true},
      {"a width of 0 in a full row", ten, {}, {at(0, 3), at(10, 0)}, false},
      {"sites of no size to speak of",
       {{0, 10, 0, 0x1p-990, 10}},
       {},
       {at(3 * 0x1p-990, 0), at(7 * 0x1p-990, 0)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Legalised result = legalise(c.rows, c.blockages, c.cells);
    EXPECT_EQ(result.noRoomFor.has_value(), !c.fits);
    if (!result.noRoomFor) {
      EXPECT_EQ(joined(illegalities(c.rows, c.blockages, c.cells, result.spots)), "");
    }
  }
}

// Rows of 8-site blocks, some blocked whole, filled to the last site by cells
// of 1, 2, 4 and 8 sites (each up to 65 units short of its sites), with
// targets anywhere: widest first, every cell finds room.
struct PackedDesign {
  std::vector<SiteRow> rows;
  std::vector<Blockage> blockages;
  std::vector<CellToPlace> cells;
};

PackedDesign packedDesign(std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto whole = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  PackedDesign design;
  for (int r = 0; r < 24; ++r) {
    const double y = -33208 + 504.0 * r;
    const int blocks = whole(3, 12);
    design.rows.push_back({y, 504, -33330.0 + 66 * 8 * whole(0, 3), 66, 8 * blocks});
    const SiteRow& row = design.rows.back();
    for (int block = 0; block < blocks; ++block) {
      if (whole(0, 5) == 0) {
        // A blockage over exactly this block of this row.
        design.blockages.push_back({row.x0 + 66.0 * 8 * block, y, 66.0 * 8, 504});
        continue;
      }
      for (int sites = 8; sites > 0;) {
        int piece = 1 << whole(0, 3);
        while (piece > sites || (8 - sites) % piece != 0)
          piece /= 2;
        design.cells.push_back({66.0 * piece - whole(0, 65), std::nullopt, std::nullopt});
        sites -= piece;
      }
    }
  }
  std::shuffle(design.cells.begin(), design.cells.end(), random);
  std::uniform_real_distribution<double> x(-34000, -33330 + 66 * 8 * 15);
  std::uniform_real_distribution<double> y(-33208, -33208 + 504 * 24);
  for (CellToPlace& cell : design.cells) {
    cell.targetX = x(random);
    cell.targetY = y(random);
  }
  return design;
}

TEST(KitLegaliser, ADesignThatBarelyFitsPacksToTheLastSite) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PackedDesign design = packedDesign(seed);
    legalOrFail(design.rows, design.blockages, design.cells);
    // One site more than there is: the last cell, the narrowest, has no room.
    design.cells.push_back({1, -33330, -33208});
    const Legalised over = legalise(design.rows, design.blockages, design.cells);
    EXPECT_EQ(over.noRoomFor, design.cells.size() - 1);
    EXPECT_TRUE(over.spots.empty());
  }
}

// ---- Generated designs ----

struct GeneratedCase {
  const char* what;
  RowDesignShape shape;
};

RowDesignShape grid66() {
  RowDesignShape shape;
  shape.rows = 40;
  shape.sitesPerRow = 300;
  shape.siteSpacing = 66;
  shape.x0 = -33330;
  shape.y0 = -33208;
  shape.rowHeight = 504;
  shape.minWidth = 5;
  shape.maxWidth = 85;
  shape.blockages = 12;
  shape.ragged = 20;
  shape.shiftedOrigins = true;
  shape.shuffleRows = true;
  shape.fill = 0.8;
  return shape;
}

std::vector<GeneratedCase> generatedCases() {
  std::vector<GeneratedCase> cases;
  cases.push_back({"sites 66 apart, cells 5 to 85 wide", grid66()});
  {
    RowDesignShape shape;
    shape.rows = 30;
    shape.sitesPerRow = 200;
    shape.minWidth = 1;
    shape.maxWidth = 24;
    shape.blockages = 20;
    shape.subRows = 3;
    shape.fill = 0.85;
    cases.push_back({"unit sites, many widths, rows side by side", shape});
  }
  {
    RowDesignShape shape;
    shape.rows = 20;
    shape.sitesPerRow = 150;
    shape.siteSpacing = 2;
    shape.rowHeight = 16;
    shape.minWidth = 0.5;
    shape.maxWidth = 15;
    shape.widthStep = 0.5;
    shape.halfSpacedRows = true;
    shape.ragged = 10;
    shape.blockages = 10;
    shape.shuffleRows = true;
    shape.targetlessShare = 0.1;
    cases.push_back({"rows of two spacings, some cells without a target", shape});
  }
  {
    RowDesignShape shape = grid66();
    shape.rows = 20;
    shape.outside = 1.5;
    shape.fill = 0.7;
    cases.push_back({"targets far outside the core", shape});
  }
  {
    RowDesignShape shape = grid66();
    shape.rows = 6;
    shape.sitesPerRow = 2000;
    shape.fill = 0.9;
    cases.push_back({"long rows of many cells", shape});
  }
  return cases;
}

TEST(KitLegaliser, GeneratedDesignsComeOutLegalInTheOrderOfTheirTargets) {
  for (const GeneratedCase& c : generatedCases()) {
    for (const std::uint32_t seed : {11u, 12u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      RowDesignShape shape = c.shape;
      shape.seed = seed;
      const RowDesign design = generateRowDesign(shape);
      ASSERT_GT(design.cells.size(), 100u);
      ASSERT_EQ(joined(illegalities(design.rows, design.blockages, design.cells, design.legal)), "")
          << "the generator's own placement";
      const Legalised result = legalOrFail(design.rows, design.blockages, design.cells);
      if (!result.noRoomFor) {
        EXPECT_EQ(joined(orderBreaks(design.rows, design.blockages, design.cells, result.spots)),
                  "");
      }
    }
  }
}

TEST(KitLegaliser, ALegalPlacementComesBackUnchanged) {
  // Targets less than half a site and half a row from a legal placement.
  for (GeneratedCase c : generatedCases()) {
    c.shape.targets = TargetSpread::kNearLegal;
    c.shape.targetlessShare = 0;
    c.shape.fill = 0.95;
    for (const std::uint32_t seed : {21u, 22u}) {
      SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
      c.shape.seed = seed;
      const RowDesign design = generateRowDesign(c.shape);
      const Legalised result = legalOrFail(design.rows, design.blockages, design.cells);
      ASSERT_EQ(result.spots.size(), design.legal.size());
      std::size_t moved = 0;
      for (std::size_t i = 0; i < design.legal.size(); ++i) {
        const LegalSpot& got = result.spots[i];
        const LegalSpot& want = design.legal[i];
        if (std::tuple(got.row, got.site, got.x, got.y) !=
            std::tuple(want.row, want.site, want.x, want.y)) {
          ++moved;
        }
      }
      EXPECT_EQ(moved, 0u);
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
