// Puts the movable nodes of a placement from another placer onto the design's
// rows with the design layer's legaliser, each as near to where that placer
// put it as room allows, and says how far that moved them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "design/bookshelf.h"
#include "design/legaliser.h"
#include "design/place/placement_model.h"
#include "design/text_input.h"

namespace {

// Reads the design and the rough placement, has the movable nodes legalised, and writes positions
// for all nodes in the design's order. The i-th movable node, the i-th cell passed to the
// legaliser and the i-th spot returned belong together, so none of these may be reordered or
// filtered alone. A wrong command line exits with 2, a later failure with 1.
constexpr const char* kUsage = "usage: orvalen-legalise-pl DESIGN.aux ROUGH.pl -o LEGAL.pl\n";

// Without a precision, to_chars gives the shortest text that reads back as the same double, which
// always fits in 64 characters.
std::string number(double value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::string(argv[3]) != "-o") {
    std::cerr << kUsage;
    return 2;
  }
  const std::string auxPath = argv[1], roughPath = argv[2], outPath = argv[4];
  std::string error;
  const auto files = orvalen::filesFromAux(auxPath, error);
  // An empty result from either step leaves design empty, so the one test below covers both.
  const auto design = files ? orvalen::readBookshelf(*files, error) : std::nullopt;
  if (!design) {
    std::cerr << "orvalen-legalise-pl: " << error << "\n";
    return 1;
  }
  if (design->rows.empty()) {
    std::cerr << "orvalen-legalise-pl: the design has no rows\n";
    return 1;
  }
  std::vector<std::optional<orvalen::BookshelfDesign::Position>> rough;
  orvalen::PlacementNotes notes;
  auto input = orvalen::TextInput::open(roughPath, error);
  if (!input || !orvalen::readPlacement(*input, *design, rough, notes, error)) {
    std::cerr << "orvalen-legalise-pl: " << error << "\n";
    return 1;
  }
  const orvalen::PlacementModel model(*design);
  std::vector<orvalen::CellToPlace> cells;
  // A node the rough placement leaves out still gets an entry, with empty targets, to keep the
  // indices aligned.
  for (const std::int32_t node : model.movableNodes()) {
    const auto& at = rough[static_cast<std::size_t>(node)];
    cells.push_back({model.width(static_cast<std::size_t>(node)),
                     at ? std::optional<double>(at->x) : std::nullopt,
                     at ? std::optional<double>(at->y) : std::nullopt});
  }
  const orvalen::Legalised legal = orvalen::legalise(model.rows(), model.blockages(), cells);
  // noRoomFor is an index into cells, so it goes through movableNodes() to reach the node's name.
  if (legal.noRoomFor) {
    std::cerr
        << "orvalen-legalise-pl: the rows have no room for node "
        << design->nodes[static_cast<std::size_t>(model.movableNodes()[*legal.noRoomFor])].name
        << "\n";
    return 1;
  }
  std::vector<orvalen::PlacedNode> lines;
  std::vector<orvalen::BookshelfDesign::Position> positions(design->nodes.size());
  std::size_t unplaced = 0, moved = 0;
  double total = 0, largest = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const auto node = static_cast<std::size_t>(model.movableNodes()[i]);
    const orvalen::LegalSpot& spot = legal.spots[i];
    positions[node] = {spot.x, spot.y, number(spot.x), number(spot.y), "N", ""};
    if (!cells[i].targetX) {
      ++unplaced;
      continue;
    }
    // Displacement is the sum of both axes: from (10, 20) to (13, 16) it is 3 + 4 = 7.
    const double shift =
        std::abs(spot.x - *cells[i].targetX) + std::abs(spot.y - *cells[i].targetY);
    moved += shift > 0 ? 1 : 0;
    total += shift;
    largest = std::max(largest, shift);
  }
  for (std::size_t node = 0; node < design->nodes.size(); ++node) {
    if (!model.movable(node)) {
      // The size test comes first because positions may be shorter than nodes; a node without a
      // position goes to the origin as fixed.
      const auto& own = node < design->positions.size() ? design->positions[node] : std::nullopt;
      positions[node] =
          own ? *own : orvalen::BookshelfDesign::Position{0, 0, "0", "0", "N", "/FIXED"};
    }
    lines.push_back({design->nodes[node].name, positions[node]});
  }
  const std::string text = orvalen::formatPlacement("legalised on the design's rows", lines);
  // Writing beside the target and renaming at the end keeps an existing output intact if the write
  // fails.
  const std::string temporary = outPath + ".partial";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so the test below also catches errors from the last bytes.
    out.close();
    if (!out) {
      std::cerr << "orvalen-legalise-pl: cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, outPath, renamed);
  if (renamed) {
    std::cerr << "orvalen-legalise-pl: cannot write " << outPath << ": " << renamed.message()
              << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  // The mean covers only nodes that had a target: with 10 cells and 2 unplaced it divides by 8,
  // and with none it is 0.
  std::cout << "movable nodes: " << cells.size() << "\nwithout a position: " << unplaced
            << "\nmoved by the legaliser: " << moved << "\nmean displacement: "
            << number(cells.size() > unplaced ? total / static_cast<double>(cells.size() - unplaced)
                                              : 0)
            << "\nlargest displacement: " << number(largest) << "\n";
  return 0;
}
