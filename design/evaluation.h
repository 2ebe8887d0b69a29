#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/number_format.h"

namespace orvalen {

// One kind of fault of a placement: how often it was found, and the first.
struct PlacementProblem {
  std::int64_t count = 0;
  // The node names of the first found: one, or two for a pair.
  std::vector<std::string> first;
  // For lines of the placement file: the line of the first; 0 otherwise.
  std::int64_t line = 0;
  // Every node found, by index, in the order found (both of a pair); none
  // for lines of the placement file, which name no node of the design.
  std::vector<std::int32_t> nodes;
};

// A placement measured as the placement benchmarks measure one.
struct Evaluation {
  // Half-perimeter wire length over every net of the design; the pins of
  // nodes the placement misses are left out.
  double wireLength = 0;
  // The same with each net's term times its weight; none without a .wts file.
  std::optional<double> weightedWireLength;
  // False for a design without rows: then nothing was checked against rows.
  bool rowsChecked = false;
  // False without the design's own .pl: then no fixed node was checked.
  bool fixedChecked = false;
  // Fixed nodes the design's .pl does not place, which could not be checked.
  PlacementProblem fixedUnplacedInDesign;

  PlacementProblem missing;      // nodes the placement does not place
  PlacementProblem unknown;      // lines of names that are no node of the design
  PlacementProblem repeated;     // lines of nodes placed before
  PlacementProblem fixedMoved;   // fixed nodes away from the design's position
  PlacementProblem offRow;       // movable nodes whose y is no row's
  PlacementProblem offSite;      // movable nodes on a row but between its sites
  PlacementProblem outsideRow;   // movable nodes beyond every row of their y
  PlacementProblem overlapping;  // pairs of movable nodes of one row that overlap
  PlacementProblem overFixed;    // movable nodes over a terminal (first: it and the terminal)

  bool faultless() const {
    for (const PlacementProblem* p : {&missing, &unknown, &repeated, &fixedMoved, &offRow, &offSite,
                                      &outsideRow, &overlapping, &overFixed}) {
      if (p->count > 0) {
        return false;
      }
    }
    return true;
  }
  bool legal() const { return rowsChecked && faultless(); }
};

// Measures `placement` (a position for each node of `design` or none, as
// readPlacement gives them, with its notes). Coordinates count as equal within
// 1e-6 of their magnitude, and at least 1e-9. Takes O(n log n) for n nodes
// and pins.
Evaluation evaluatePlacement(const BookshelfDesign& design,
                             const std::vector<std::optional<BookshelfDesign::Position>>& placement,
                             const PlacementNotes& notes);

}  // namespace orvalen
