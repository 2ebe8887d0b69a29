#pragma once

#include <string>
#include <string_view>

#include "kit_support.h"

// A placement laid out by hand, for the tests that check where export-pl
// puts each node and where draw puts each net's box.
namespace orvalen::kit {

// Six cells on a lattice of 4 columns (width 16), placed by hand:
//   row 0: C2 C1 C3
//   row 1: C5 C4
//   row 2: C6
// The nets (weight) and the cells they join: N1 (1) C1 C4; N2 (5) C3 C4;
// N3 (3) C2 C3 C6; N4 (2) C4 C6; N5 (0) C2 C5; N6 (4) C5 alone.
inline constexpr std::string_view kHandNetlist =
    "16\nN1 1\nN2 5\nN3 3\nN4 2\nN5 0\nN6 4\n"
    "C1 N1 N1\nC2 N3 N5\nC3 N2 N3\nC4 N1 N2 N4\nC5 N5 N6\nC6 N3 N4\n";
// In the layout orvalen prints; the cost is 1*4 + 5*8 + 3*16 + 2*8.
inline constexpr std::string_view kHandReport =
    "\n\n\nFinal Solution:\n"
    "Row 1:    C2   C1   C3   \n"
    "Row 2:    C5   C4   \n"
    "Row 3:    C6   \n"
    "\nCost of Final Solution: 108\n"
    "\nRunning time of Orvalen: 0 seconds\t2 milliseconds.\n";
inline constexpr std::string_view kHandMap =
    "1 alpha\n2 beta\n3 gamma\n4 delta\n5 epsilon\n6 zeta\n";

// The hand placement's files in a folder of their own: p.net, p.report, p.map.
class HandPlacement {
 public:
  HandPlacement() {
    folder_.write("p.net", std::string(kHandNetlist));
    folder_.write("p.report", std::string(kHandReport));
    folder_.write("p.map", std::string(kHandMap));
  }
  std::string file(const std::string& name) const { return folder_.file(name); }
  const Folder& folder() const { return folder_; }
  void write(const std::string& name, const std::string& text) const { folder_.write(name, text); }
  Result exportPl() const {
    return kit({"export-pl", file("p.net"), file("p.report"), "--map", file("p.map")});
  }
  Result draw() const {
    return kit({"draw", file("p.net"), file("p.report"), "-o", file("p.svg")});
  }

 private:
  Folder folder_;
};

}  // namespace orvalen::kit
