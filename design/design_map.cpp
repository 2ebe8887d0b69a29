/*
 * Turns a design and its conversion into a node map, as text or in memory, and parses that text
 * back. formatDesignMap and mapDesign sort nodes by the same rule: a node with a cell number is a
 * cell, another that may move is free, the rest are fixed. readDesignMap fills the same DesignMap
 * line by line, and readMapOfEveryCell adds the demand that no cell is left unnamed. A change to
 * the rule or to the words of a line has to be made in the writer, mapDesign and the reader
 * together.
 */
#include "design/design_map.h"

#include <limits>

namespace orvalen {
namespace {

// An empty field still needs a word of its own, since readDesignMap checks how many words a line
// has.
std::string orDash(const std::string& text) {
  return text.empty() ? "-" : text;
}

std::string fromDash(std::string_view word) {
  return word == "-" ? std::string() : std::string(word);
}

// A size of a node, or a row's measure: a number, not below 0.
std::optional<double> measure(std::string_view word) {
  const auto value = parseRealNumber(word);
  return value && *value >= 0 ? value : std::nullopt;
}

}  // namespace

std::string formatDesignMap(const BookshelfDesign& design, const Conversion& conversion) {
  // The inverse of cellNodes, with cells counted from 1 so that 0 can mean no cell: cellNodes {4,
  // 2} gives cellOf[4] = 1 and cellOf[2] = 2.
  std::vector<std::int32_t> cellOf(design.nodes.size(), 0);
  for (std::size_t c = 0; c < conversion.cellNodes.size(); ++c) {
    cellOf[static_cast<std::size_t>(conversion.cellNodes[c])] = static_cast<std::int32_t>(c + 1);
  }
  std::string text = std::string(kDesignMapHeader) + "\n";
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const BookshelfDesign::Node& node = design.nodes[n];
    const std::string size =
        node.name + " " + exactNumber(node.width) + " " + exactNumber(node.height);
    if (cellOf[n] > 0) {
      text += "cell " + std::to_string(cellOf[n]) + " " + size + "\n";
    } else if (!design.isFixed(n)) {
      text += "free " + size + "\n";
    } else {
      // positions may be shorter than nodes, hence the bounds test. The conditional yields a
      // temporary, which the reference keeps alive.
      const auto& position = n < design.positions.size() ? design.positions[n] : std::nullopt;
      text += "fixed " + size + " " +
              (!node.terminal      ? "node"
               : node.overlappable ? "terminal_NI"
                                   : "terminal");
      if (position) {
        // The coordinates go out as their original text, not reformatted from the numbers. With or
        // without a position four words follow the kind, which makes the nine words the reader
        // expects.
        text += " " + position->xText + " " + position->yText + " " +
                orDash(position->orientation) + " " + orDash(position->fixed) + "\n";
      } else {
        text += " - - - -\n";
      }
    }
  }
  for (const BookshelfDesign::Row& row : design.rows) {
    text += "row " + exactNumber(row.y) + " " + exactNumber(row.height) + " " +
            exactNumber(row.siteWidth) + " " + exactNumber(row.siteSpacing) + " " +
            exactNumber(row.x0) + " " + std::to_string(row.sites) + "\n";
  }
  return text;
}

DesignMap mapDesign(const BookshelfDesign& design, const Conversion& conversion) {
  DesignMap map;
  map.wholeDesign = true;
  map.names = conversion.names;
  std::vector<std::int32_t> cellOf(design.nodes.size(), 0);
  for (std::size_t c = 0; c < conversion.cellNodes.size(); ++c) {
    cellOf[static_cast<std::size_t>(conversion.cellNodes[c])] = static_cast<std::int32_t>(c + 1);
  }
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const BookshelfDesign::Node& node = design.nodes[n];
    MappedNode mapped;
    mapped.name = node.name;
    mapped.width = node.width;
    mapped.height = node.height;
    mapped.cell = cellOf[n];
    if (cellOf[n] > 0) {
      mapped.kind = MappedNode::Kind::kCell;
    } else if (!design.isFixed(n)) {
      mapped.kind = MappedNode::Kind::kFree;
    } else {
      mapped.kind = MappedNode::Kind::kFixed;
      mapped.nodeKind = !node.terminal ? "node" : node.overlappable ? "terminal_NI" : "terminal";
      if (n < design.positions.size() && design.positions[n]) {
        mapped.position = design.positions[n];
      }
      // Without a position the mark is empty, so the kind alone decides whether the node blocks.
      const std::string mark = mapped.position ? mapped.position->fixed : std::string();
      mapped.blocks = mapped.nodeKind != "terminal_NI" && mark != "/FIXED_NI";
    }
    map.nodes.push_back(std::move(mapped));
  }
  map.rows = design.rows;
  // Taken from the rows themselves, as the reader does, which sets the flag only on meeting a row
  // line.
  map.hasRows = !design.rows.empty();
  return map;
}

std::optional<DesignMap> readDesignMap(TextInput& input, std::int32_t highestCell,
                                       std::string& error) {
  DesignMap map;
  CellNameCollector collector(highestCell);
  std::string line;
  bool first = true;
  while (input.next(line)) {
    const std::vector<std::string_view> words = wordsOf(line);
    if (words.empty()) {
      continue;
    }
    // Only the first line that is not blank can be the header. Without it wholeDesign stays false
    // and this same line is read as a number and a name.
    if (first && trimmed(line) == kDesignMapHeader) {
      first = false;
      map.wholeDesign = true;
      continue;
    }
    first = false;
    const auto fail = [&](std::string_view expected) {
      error = input.name() + " line " + std::to_string(input.lineNumber()) + " is not '" +
              std::string(expected) + "'";
      return std::nullopt;
    };
    if (!map.wholeDesign) {
      if (words.size() != 2) {
        return fail("number name");
      }
      if (!collector.addCell(words[0], words[1], input, error)) {
        return std::nullopt;
      }
      continue;
    }
    const std::string_view kind = words[0];
    if (kind == "row") {
      constexpr std::string_view kRow = "row Y HEIGHT SITEWIDTH SITESPACING X0 SITES";
      if (words.size() != 7) {
        return fail(kRow);
      }
      const auto y = parseRealNumber(words[1]);
      const auto height = measure(words[2]);
      const auto siteWidth = measure(words[3]);
      const auto siteSpacing = measure(words[4]);
      const auto x0 = parseRealNumber(words[5]);
      const auto sites = parseWholeNumber(words[6], 0, std::numeric_limits<std::int32_t>::max());
      // measure lets 0 through, but a row needs a height and a site spacing above 0; a site width
      // of 0 is accepted.
      if (!y || !height || !siteWidth || !siteSpacing || !x0 || !sites || !(*height > 0) ||
          !(*siteSpacing > 0)) {
        return fail(kRow);
      }
      map.rows.push_back({*y, *height, *siteWidth, *siteSpacing, *x0, *sites});
      map.hasRows = true;
      continue;
    }
    // A cell line has its number before the name, which shifts the rest by one: in "cell 7 a 4 12"
    // the width is word 3, in "free a 4 12" word 2. The name is the word before it.
    const std::size_t sizeAt = kind == "cell" ? 3 : 2;
    // An unknown kind also gets 9 here, but the test of the kind below refuses it.
    const std::size_t expected = kind == "cell" ? 5 : kind == "free" ? 4 : 9;
    constexpr std::string_view kNode = "cell|free|fixed NAME ...";
    if ((kind != "cell" && kind != "free" && kind != "fixed") || words.size() != expected) {
      return fail(kNode);
    }
    MappedNode node;
    node.name = std::string(words[sizeAt - 1]);
    const auto width = measure(words[sizeAt]);
    const auto height = measure(words[sizeAt + 1]);
    if (!width || !height) {
      return fail(kNode);
    }
    node.width = *width;
    node.height = *height;
    if (kind == "cell") {
      node.kind = MappedNode::Kind::kCell;
      if (!collector.addCell(words[1], words[2], input, error)) {
        return std::nullopt;
      }
      // Dereferenced without a test, so this relies on addCell having refused a number outside 1
      // to highestCell.
      node.cell = static_cast<std::int32_t>(*parseWholeNumber(words[1], 1, highestCell));
    } else {
      // Nodes that are no cell go through the same collector, under number 0, so a name used twice
      // is noticed across kinds.
      if (!collector.addName(node.name, 0, input, error)) {
        return std::nullopt;
      }
      node.kind = kind == "free" ? MappedNode::Kind::kFree : MappedNode::Kind::kFixed;
    }
    if (kind == "fixed") {
      node.nodeKind = std::string(words[4]);
      if (node.nodeKind != "terminal" && node.nodeKind != "terminal_NI" &&
          node.nodeKind != "node") {
        return fail("fixed NAME WIDTH HEIGHT terminal|terminal_NI|node X Y ORIENTATION MARK");
      }
      const std::string mark = fromDash(words[8]);
      // Only "-" for both coordinates means no position; a single "-" goes on to the number check
      // and fails there.
      if (words[5] != "-" || words[6] != "-") {
        const auto x = parseRealNumber(words[5]);
        const auto y = parseRealNumber(words[6]);
        if (!x || !y || (!mark.empty() && mark != "/FIXED" && mark != "/FIXED_NI")) {
          return fail("fixed NAME WIDTH HEIGHT KIND X Y ORIENTATION MARK");
        }
        node.position = BookshelfDesign::Position{
            *x, *y, std::string(words[5]), std::string(words[6]), fromDash(words[7]), mark};
      }
      // Must match the rule in mapDesign, so that a map read back blocks the same nodes.
      node.blocks = node.nodeKind != "terminal_NI" && mark != "/FIXED_NI";
    }
    map.nodes.push_back(std::move(node));
  }
  // The loop also ends when reading fails, so without this test a map cut short would pass for a
  // complete one.
  if (input.failed()) {
    error = input.error();
    return std::nullopt;
  }
  map.names = collector.take();
  return map;
}

std::optional<DesignMap> readMapOfEveryCell(const std::string& path, std::int32_t cellCount,
                                            std::string& error) {
  auto input = TextInput::open(path, error);
  auto map = input ? readDesignMap(*input, cellCount, error) : std::nullopt;
  if (!map) {
    return std::nullopt;
  }
  // Both forms of the map fill names, so either can pass. With cellCount 3 and names for cells 1
  // and 3 only, the error tells of cell 2.
  if (const auto unnamed = firstUnnamedCell(map->names, cellCount)) {
    error = "the map " + path + " names no node for cell " + std::to_string(*unnamed);
    return std::nullopt;
  }
  return map;
}

}  // namespace orvalen
