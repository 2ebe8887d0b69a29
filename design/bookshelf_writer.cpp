/*
 * Turns a design held in memory into the texts of its Bookshelf files, without touching a file
 * itself. Each text is built separately from the same design, and the pin, weight and placement
 * lines refer to nodes and nets by name, in the design's own order. Where the design or the side
 * lists hold no value, a default is written, so lists that are short or empty are accepted.
 */
#include "design/bookshelf_writer.h"

#include <map>

#include "design/number_format.h"

namespace orvalen {

// Each pin's `node` must be a valid index into design.nodes, because it is used unchecked to find
// the name. The side lists are matched by position: `directions` by net and pin, `rowOrientations`
// by row.
BookshelfTexts formatBookshelf(const BookshelfDesign& design, const std::string& name,
                               const std::vector<std::vector<char>>& directions,
                               const std::vector<std::string>& rowOrientations,
                               std::string_view comment) {
  BookshelfTexts texts;
  // The "# " is put on once, so `comment` has to be a single line.
  const std::string note = "# " + std::string(comment) + "\n\n";
  texts.aux = "RowBasedPlacement : " + name + ".nodes " + name + ".nets " + name + ".wts " + name +
              ".pl " + name + ".scl\n";

  // The header holds this count ahead of the node lines, so it takes a pass of its own. Nodes
  // written as terminal_NI are counted too.
  std::size_t terminals = 0;
  for (const auto& node : design.nodes) {
    terminals += node.terminal ? 1 : 0;
  }
  texts.nodes = "UCLA nodes 1.0\n" + note + "NumNodes : " + std::to_string(design.nodes.size()) +
                "\nNumTerminals : " + std::to_string(terminals) + "\n";
  for (const auto& node : design.nodes) {
    texts.nodes +=
        "\t" + node.name + "\t" + exactNumber(node.width) + "\t" + exactNumber(node.height) +
        (node.terminal ? (node.overlappable ? "\tterminal_NI" : "\tterminal") : "") + "\n";
  }

  std::size_t pins = 0;
  for (const auto& net : design.nets) {
    pins += net.pins.size();
  }
  texts.nets = "UCLA nets 1.0\n" + note + "NumNets : " + std::to_string(design.nets.size()) +
               "\nNumPins : " + std::to_string(pins) + "\n";
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    const auto& net = design.nets[n];
    texts.nets += "NetDegree : " + std::to_string(net.pins.size()) +
                  (net.name.empty() ? "" : " " + net.name) + "\n";
    for (std::size_t p = 0; p < net.pins.size(); ++p) {
      const auto& pin = net.pins[p];
      // Both indexes are checked, so a list may stop early: with two directions given for a net of
      // three pins, the third pin gets 'B'.
      const char direction =
          n < directions.size() && p < directions[n].size() ? directions[n][p] : 'B';
      texts.nets += "\t" + design.nodes[static_cast<std::size_t>(pin.node)].name + "\t" +
                    direction + " : " + exactNumber(pin.dx) + "\t" + exactNumber(pin.dy) + "\n";
    }
  }

  std::map<std::string, double, std::less<>> weights(design.weights.begin(), design.weights.end());
  texts.wts = "UCLA wts 1.0\n" + note;
  for (const auto& net : design.nets) {
    // A line of the .wts finds its net by name, so nets without a name are left out.
    if (!net.name.empty()) {
      const auto found = weights.find(net.name);
      texts.wts +=
          net.name + " " + (found != weights.end() ? exactNumber(found->second) : "1") + "\n";
    }
  }

  texts.pl = "UCLA pl 1.0\n" + note;
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    // The conditional yields a temporary optional, which this const reference keeps alive for the
    // loop body.
    const auto& at = n < design.positions.size() ? design.positions[n] : std::nullopt;
    texts.pl += design.nodes[n].name + "\t" + (at ? exactNumber(at->x) : "0") + "\t" +
                (at ? exactNumber(at->y) : "0") +
                "\t: " + (at && !at->orientation.empty() ? at->orientation : "N") +
                (at && !at->fixed.empty() ? " " + at->fixed : "") + "\n";
  }

  texts.scl = "UCLA scl 1.0\n" + note + "NumRows : " + std::to_string(design.rows.size()) + "\n\n";
  // Each entry of `rows` becomes a CoreRow with a single SubrowOrigin, so sub-rows that were read
  // from one row come out as separate rows.
  for (std::size_t r = 0; r < design.rows.size(); ++r) {
    const auto& row = design.rows[r];
    texts.scl += "CoreRow Horizontal\n  Coordinate    :   " + exactNumber(row.y) +
                 "\n  Height        :   " + exactNumber(row.height) +
                 "\n  Sitewidth     :   " + exactNumber(row.siteWidth) +
                 "\n  Sitespacing   :   " + exactNumber(row.siteSpacing) +
                 "\n  Siteorient    :   " +
                 (r < rowOrientations.size() ? rowOrientations[r] : std::string("N")) +
                 "\n  Sitesymmetry  :   1\n  SubrowOrigin  :   " + exactNumber(row.x0) +
                 "\tNumSites  :  " + std::to_string(row.sites) + "\nEnd\n";
  }
  return texts;
}

}  // namespace orvalen
