/*
 * Turns a parsed DEF design and its LEF library into one model of nodes, nets and rows in database
 * units, and carries cell positions from that model back into a copy of the DEF. The readers open
 * and parse the files, hand the results to convertDef, and turn a FormatError into an error text
 * and an empty result. Components come first among the nodes, in DEF order, and the design's pins
 * follow, so one index serves a component, its node and its position. Rows and their orientations
 * run in step in the same way, as do the converted nets and their pin directions. rowTurning and
 * placedDef rely on these orders, so a converted design must reach them with its lists neither
 * sorted nor filtered.
 */
#include "design/lefdef_design.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "design/file_kind.h"
#include "design/number_format.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

// What placedDef gives a cell that has no row under its corner.
const std::string kUpright = "N";

// Rows a design may have in all, ROW ... DO x BY y standing for y: far past
// any real design, and the memory of a few a line of the file.
constexpr std::size_t kMostRows = std::size_t{1} << 20;

// Microns to database units, whole where the product is within rounding of
// a whole number.
double toUnits(double microns, std::int64_t unitsPerMicron) {
  // The product of a decimal fraction is often a hair off: 0.07 microns at 100 units comes out as
  // 7.000000000000001 and is returned as 7. A true fraction is kept, so 0.0005 microns at 1000
  // units stays 0.5. The tolerance grows with the value but is never below 1e-6 of a unit.
  const double units = microns * static_cast<double>(unitsPerMicron);
  const double whole = std::round(units);
  return std::fabs(units - whole) <= 1e-6 * std::max(1.0, std::fabs(whole)) ? whole : units;
}

// The map points into `things`, so the vector must outlive it and must not grow or be reassigned
// meanwhile. Where a name occurs twice, emplace keeps the first.
template <typename Thing>
std::map<std::string, const Thing*, std::less<>> byName(const std::vector<Thing>& things) {
  std::map<std::string, const Thing*, std::less<>> map;
  for (const Thing& thing : things) {
    map.emplace(thing.name, &thing);
  }
  return map;
}

// Gives the position both as numbers and in the form exactNumber makes of them, so the two agree.
// An empty orientation counts as N.
BookshelfDesign::Position positionAt(std::int64_t x, std::int64_t y, const std::string& orient,
                                     bool fixed) {
  const double px = static_cast<double>(x);
  const double py = static_cast<double>(y);
  return {px,
          py,
          exactNumber(px),
          exactNumber(py),
          orient.empty() ? "N" : orient,
          fixed ? "/FIXED" : ""};
}

// Adds nothing for a count of 0, so callers may call it unconditionally. Three supply nets
// beginning with VDD end up as "...: 3 (the first: VDD)".
void noteCounted(std::vector<std::string>& notes, std::int64_t count, const std::string& first,
                 const std::string& what) {
  if (count > 0) {
    notes.push_back(what + ": " + std::to_string(count) + " (the first: " + first + ")");
  }
}

}  // namespace

bool isDefPath(std::string_view path) {
  return fileKindOf(path) == FileKind::kDef;
}

// Compares the exact upper-case names; any other text, the empty one included, counts as not
// sideways.
bool turnsSideways(const std::string& orientation) {
  return orientation == "E" || orientation == "W" || orientation == "FE" || orientation == "FW";
}

// Multiplies the offset by the 2 x 2 matrix of the orientation. With (3, 1), W gives (-1, 3), E
// gives (1, -3) and FN gives (-3, 1).
Point turnedOffset(double dx, double dy, const std::string& orientation) {
  // W turns a quarter anticlockwise, S a half, E three quarters; FN and FE
  // mirror x first, FS and FW mirror y first.
  struct Turn {
    std::string_view name;
    double xx, xy, yx, yy;  // x' = xx dx + xy dy, y' = yx dx + yy dy
  };
  constexpr Turn kTurns[] = {
      {"S", -1, 0, 0, -1}, {"FN", -1, 0, 0, 1},  {"FS", 1, 0, 0, -1}, {"E", 0, 1, -1, 0},
      {"W", 0, -1, 1, 0},  {"FE", 0, -1, -1, 0}, {"FW", 0, 1, 1, 0},
  };
  // N is not in the table: it and any name not listed fall through to the offset unchanged.
  for (const Turn& turn : kTurns) {
    if (orientation == turn.name) {
      // + 0.0 makes a -0 of the products 0, as it is written.
      return {turn.xx * dx + turn.xy * dy + 0.0, turn.yx * dx + turn.yy * dy + 0.0};
    }
  }
  return {dx, dy};
}

// Works in the order units, nodes, nets, rows, since nets refer to nodes by index and every length
// needs the units. Both inputs are moved into the result first, so that the lookup maps point at
// the copies that stay in place for the rest of the work.
LefDefDesign convertDef(DefDesign def, LefLibrary lef, const std::string& defName) {
  LefDefDesign out;
  out.def = std::move(def);
  out.lef = std::move(lef);
  const DefDesign& d = out.def;
  BookshelfDesign& design = out.design;
  // The DEF's own units win; the LEF's serve only when the DEF gives none.
  const std::int64_t units =
      d.unitsPerMicron > 0 ? d.unitsPerMicron : out.lef.databaseUnitsPerMicron;
  if (units <= 0) {
    throw FormatError(defName + ": no UNITS DISTANCE MICRONS, and the LEF gives none either");
  }
  out.unitsPerMicron = units;
  design.notes = d.notes;
  const auto macros = byName(out.lef.macros);
  const auto sites = byName(out.lef.sites);
  // Every macro's pins by name, so that a net's pin is found in a search
  // however many pins its macro has.
  std::map<std::pair<const LefLibrary::Macro*, std::string_view>, const LefLibrary::Pin*> pinOf;
  for (const LefLibrary::Macro& macro : out.lef.macros) {
    for (const LefLibrary::Pin& pin : macro.pins) {
      pinOf.emplace(std::pair{&macro, std::string_view(pin.name)}, &pin);
    }
  }

  std::map<std::string, std::int32_t, std::less<>> nodeOf;
  // Nets refer to nodes by 32-bit index, so the total is checked once here, before the casts
  // below.
  const std::size_t nodeCount = d.components.size() + d.pins.size();
  if (nodeCount > static_cast<std::size_t>(INT32_MAX)) {
    throw FormatError(defName + ": more components and pins than can be placed");
  }
  // Sized for all nodes at once; the entry of an unplaced component simply stays empty.
  design.positions.resize(nodeCount);
  // Runs in step with the components, so a node index below their number finds its macro directly.
  std::vector<const LefLibrary::Macro*> macroOf;
  for (const DefDesign::Component& component : d.components) {
    const auto found = macros.find(component.macro);
    if (found == macros.end()) {
      throw FormatError(defName + ": the component " + orvalen::quoted(component.name) +
                        " is of the macro " + orvalen::quoted(component.macro) +
                        ", which the LEF does not give");
    }
    const LefLibrary::Macro& macro = *found->second;
    // A quarter turn swaps the sides: a macro 2 wide and 10 high, at 1000 units and orientation E,
    // becomes a node 10000 wide and 2000 high.
    const bool sideways = turnsSideways(component.orientation);
    BookshelfDesign::Node node;
    node.name = component.name;
    node.width = toUnits(sideways ? macro.height : macro.width, units);
    node.height = toUnits(sideways ? macro.width : macro.height, units);
    const std::size_t index = design.nodes.size();
    nodeOf.emplace(node.name, static_cast<std::int32_t>(index));
    design.nodes.push_back(std::move(node));
    macroOf.push_back(&macro);
    if (component.status != DefDesign::Status::Unplaced) {
      const bool fixed = component.status == DefDesign::Status::Fixed ||
                         component.status == DefDesign::Status::Cover;
      design.positions[index] = positionAt(component.x, component.y, component.orientation, fixed);
      design.hasPlacement = true;
    }
  }
  std::map<std::string, std::int32_t, std::less<>> pinNode;
  std::int64_t unplacedPins = 0;
  std::string firstUnplaced;
  for (const DefDesign::Pin& pin : d.pins) {
    // Components and pins share one space of node names, and readPlacedDefDesign matches nodes by
    // name alone, so a name in both would be ambiguous.
    if (nodeOf.contains(pin.name)) {
      throw FormatError(defName + ": the pin " + orvalen::quoted(pin.name) +
                        " has the name of a component");
    }
    BookshelfDesign::Node node;
    node.name = pin.name;
    node.terminal = true;
    node.overlappable = true;
    const std::size_t index = design.nodes.size();
    pinNode.emplace(pin.name, static_cast<std::int32_t>(index));
    design.nodes.push_back(std::move(node));
    if (pin.status == DefDesign::Status::Unplaced) {
      ++unplacedPins;
      if (firstUnplaced.empty()) {
        firstUnplaced = pin.name;
      }
    }
    // A pin gets a position even when unplaced, unlike a component, so a design with pins always
    // counts as having a placement.
    design.positions[index] = positionAt(pin.x, pin.y, pin.orientation, true);
    design.positions[index]->fixed = "/FIXED_NI";
    design.hasPlacement = true;
  }
  noteCounted(design.notes, unplacedPins, firstUnplaced,
              "pins of the design not placed, taken to stand at (0, 0)");

  std::int64_t supplyNets = 0;
  std::string firstSupply;
  std::int64_t wildcards = 0;
  std::string firstWildcard;
  const auto pinsByName = byName(d.pins);
  for (const DefDesign::Net& net : d.nets) {
    // Leaves before anything is appended, which keeps design.nets and out.directions in step. From
    // the first net left out, an index into design.nets no longer fits d.nets.
    if (net.use == "POWER" || net.use == "GROUND") {
      ++supplyNets;
      if (firstSupply.empty()) {
        firstSupply = net.name;
      }
      continue;
    }
    BookshelfDesign::Net converted;
    converted.name = net.name;
    std::vector<char> directions;
    for (const DefDesign::Connection& connection : net.connections) {
      if (connection.component == "*") {
        ++wildcards;
        if (firstWildcard.empty()) {
          firstWildcard = net.name;
        }
        continue;
      }
      if (connection.component == "PIN") {
        const auto found = pinNode.find(connection.pin);
        if (found == pinNode.end()) {
          throw FormatError(defName + ": the net " + orvalen::quoted(net.name) + " names the pin " +
                            orvalen::quoted(connection.pin) + ", which the PINS do not hold");
        }
        // at() cannot fail here, since pinNode was filled from the same pins.
        const DefDesign::Pin& pin = *pinsByName.at(connection.pin);
        // A pin without a layer is taken to have no rectangle and connects at its node's centre. A
        // rectangle from (-35, 0) to (35, 70) has its centre at (0, 35), which orientation S turns
        // to (0, -35).
        const Point offset =
            pin.layer.empty()
                ? Point{}
                : turnedOffset(static_cast<double>(pin.low.x + pin.high.x) / 2,
                               static_cast<double>(pin.low.y + pin.high.y) / 2, pin.orientation);
        converted.pins.push_back({found->second, offset.x, offset.y});
        directions.push_back(pin.direction == "INPUT"    ? 'O'
                             : pin.direction == "OUTPUT" ? 'I'
                                                         : 'B');
        continue;
      }
      const auto found = nodeOf.find(connection.component);
      if (found == nodeOf.end()) {
        throw FormatError(defName + ": the net " + orvalen::quoted(net.name) +
                          " names the component " + orvalen::quoted(connection.component) +
                          ", which the COMPONENTS do not hold");
      }
      // nodeOf holds components only, so this index is valid for macroOf and d.components alike.
      const auto index = static_cast<std::size_t>(found->second);
      const LefLibrary::Macro& macro = *macroOf[index];
      const auto foundPin = pinOf.find(std::pair{&macro, std::string_view(connection.pin)});
      if (foundPin == pinOf.end()) {
        throw FormatError(defName + ": the net " + orvalen::quoted(net.name) + " names the pin " +
                          orvalen::quoted(connection.pin) + " of " +
                          orvalen::quoted(connection.component) + ", which its macro " +
                          orvalen::quoted(macro.name) + " does not have");
      }
      const LefLibrary::Pin* const lefPin = foundPin->second;
      // LEF measures from the lower-left corner, the model from the centre. For a macro of 2 by 4
      // microns with a pin at (0.5, 1), the offset at 1000 units is (-500, -1000), and FS makes it
      // (-500, 1000). The macro's unturned sides are right here, because the turn comes
      // afterwards.
      const Point offset = turnedOffset(toUnits(lefPin->x - macro.width / 2, units),
                                        toUnits(lefPin->y - macro.height / 2, units),
                                        d.components[index].orientation);
      converted.pins.push_back({found->second, offset.x, offset.y});
      // The prefix test also takes in "OUTPUT TRISTATE".
      directions.push_back(lefPin->direction == "INPUT"              ? 'I'
                           : lefPin->direction.starts_with("OUTPUT") ? 'O'
                                                                     : 'B');
    }
    // A net whose connections were all wildcards is still added, with no pins.
    design.nets.push_back(std::move(converted));
    out.directions.push_back(std::move(directions));
  }
  noteCounted(design.notes, supplyNets, firstSupply,
              "nets of USE POWER or GROUND, left out of the wire length");
  noteCounted(design.notes, wildcards, firstWildcard,
              "nets with connections to every component ('*'), which are left out");

  for (const DefDesign::Row& row : d.rows) {
    const auto found = sites.find(row.site);
    if (found == sites.end()) {
      throw FormatError(defName + ": the row " + orvalen::quoted(row.name) + " is of the site " +
                        orvalen::quoted(row.site) + ", which the LEF does not give");
    }
    const LefLibrary::Site& site = *found->second;
    const double width = toUnits(site.width, units);
    const double height = toUnits(site.height, units);
    // Without a positive x step the sites stand edge to edge, one site width apart.
    const double spacing = row.hasStep && row.stepX > 0 ? static_cast<double>(row.stepX) : width;
    // DO x BY y: y rows of x sites, STEP apart; memory follows the file.
    if (static_cast<std::uint64_t>(row.countY) > kMostRows - design.rows.size()) {
      // The check comes before the loop, so a huge count costs no memory. A negative count becomes
      // a huge unsigned one and is refused too. As no row gets past this check with more than is
      // left, the subtraction cannot wrap.
      throw FormatError(defName + ": the row " + orvalen::quoted(row.name) + " stacks " +
                        std::to_string(row.countY) + " rows, beyond the " +
                        std::to_string(kMostRows) + " a design may have");
    }
    // BY 2 with a y step of 2800 from y 0 gives rows at 0 and 2800; a count of 0 gives none.
    for (std::int64_t j = 0; j < row.countY; ++j) {
      BookshelfDesign::Row converted;
      converted.x0 = static_cast<double>(row.x);
      converted.y = static_cast<double>(row.y + j * (row.hasStep ? row.stepY : 0));
      converted.height = height;
      converted.siteWidth = width;
      converted.siteSpacing = spacing;
      converted.sites = row.countX;
      design.rows.push_back(converted);
      // Pushed once per design row, not per ROW statement, because placedDef looks orientations up
      // by design row.
      out.rowOrientations.push_back(row.orientation);
      if (!row.hasStep || row.stepY == 0) {
        break;  // the rest would stand on the first
      }
    }
  }
  design.hasRows = !design.rows.empty();
  return out;
}

namespace {

// Opened as the kit's inputs are, so a directory or a device is refused.
std::optional<std::ifstream> openFormatFile(const std::string& path, std::string& error) {
  bool regular = false;
  std::string reason;
  // Only the outcome and the reason are used from this call; the stream is opened separately below
  // and so needs its own test.
  if (!openInputFile(path, regular, reason)) {
    error = "cannot read " + path + ": " + reason;
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  return in;
}

}  // namespace

std::optional<LefLibrary> readLefFile(const std::string& path, std::string& error) {
  try {
    auto in = openFormatFile(path, error);
    if (!in) {
      return std::nullopt;
    }
    LefLibrary lef = readLef(*in, path);
    // A failed read can look like the end of the file to the parser, so the stream is asked before
    // the result is accepted.
    if (in->bad()) {
      error = "cannot read " + path;
      return std::nullopt;
    }
    return lef;
  } catch (const FormatError& fault) {
    error = fault.what();
    return std::nullopt;
  }
}

// Reads the LEF first, so when both files are at fault the error names the LEF. convertDef runs
// inside the try because it reports mismatches between the two by throwing.
std::optional<LefDefDesign> readLefDefDesign(const std::string& defPath, const std::string& lefPath,
                                             std::string& error) {
  auto lef = readLefFile(lefPath, error);
  if (!lef) {
    return std::nullopt;
  }
  try {
    auto defIn = openFormatFile(defPath, error);
    if (!defIn) {
      return std::nullopt;
    }
    DefDesign def = readDef(*defIn, defPath);
    if (defIn->bad()) {
      error = "cannot read " + defPath;
      return std::nullopt;
    }
    return convertDef(std::move(def), std::move(*lef), defPath);
  } catch (const FormatError& fault) {
    error = fault.what();
    return std::nullopt;
  }
}

std::optional<PlacedDesign> readPlacedDefDesign(const std::string& defPath,
                                                const std::string& placedPath,
                                                const std::string& lefPath, std::string& error) {
  auto design = readLefDefDesign(defPath, lefPath, error);
  if (!design) {
    return std::nullopt;
  }
  // Only the model is moved out; design->def and design->lef stay usable for the second conversion
  // below.
  PlacedDesign placed{std::move(design->design), {}, {}};
  if (placedPath == defPath) {
    placed.placement = placed.design.positions;
    return placed;
  }
  // The placed DEF goes through the same conversion with the same LEF, so its positions are made
  // by the same rules as the design's.
  auto other = readLefDefDesign(placedPath, lefPath, error);
  if (!other) {
    return std::nullopt;
  }
  // The pins of a movable cell lie where the placement turns it.
  std::map<std::string, const DefDesign::Component*, std::less<>> placedComponents;
  for (const DefDesign::Component& component : other->def.components) {
    placedComponents.emplace(component.name, &component);
  }
  // Orientations are changed in a copy of the design's DEF, and only for cells that it does not
  // fix and that the other file places with a different one.
  DefDesign turned = design->def;
  bool anyTurned = false;
  for (DefDesign::Component& component : turned.components) {
    const auto found = placedComponents.find(component.name);
    if (component.status == DefDesign::Status::Fixed ||
        component.status == DefDesign::Status::Cover || found == placedComponents.end() ||
        found->second->status == DefDesign::Status::Unplaced ||
        found->second->orientation == component.orientation) {
      continue;
    }
    component.orientation = found->second->orientation;
    anyTurned = true;
  }
  if (anyTurned) {
    try {
      // Node sizes and pin offsets both depend on orientation, so the whole design is converted
      // again instead of being patched. Node order is unchanged by this.
      placed.design = convertDef(std::move(turned), std::move(design->lef), defPath).design;
    } catch (const FormatError& fault) {
      error = fault.what();
      return std::nullopt;
    }
  }
  std::map<std::string, std::size_t, std::less<>> index;
  for (std::size_t n = 0; n < placed.design.nodes.size(); ++n) {
    index.emplace(placed.design.nodes[n].name, n);
  }
  // Nodes that the placed DEF does not name keep an empty placement.
  placed.placement.resize(placed.design.nodes.size());
  for (std::size_t n = 0; n < other->design.nodes.size(); ++n) {
    const std::string& name = other->design.nodes[n].name;
    const auto found = index.find(name);
    if (found == index.end()) {
      // The count goes up for each unknown name, but only the first name is kept.
      if (placed.notes.unknown++ == 0) {
        placed.notes.firstUnknown = name;
      }
      continue;
    }
    placed.placement[found->second] = other->design.positions[n];
  }
  return placed;
}

RowTurning rowTurning(const LefDefDesign& converted) {
  RowTurning turning;
  for (const std::string& orientation : converted.rowOrientations) {
    // An orientation for which mirrorsOf gives no value counts as 0, no mirroring.
    turning.rowMirrors.push_back(mirrorsOf(orientation).value_or(0));
  }
  const auto macros = byName(converted.lef.macros);
  // One entry per node, while the loop below visits components only, so the design's pins at the
  // end stay 0.
  turning.mayMirrorX.assign(converted.design.nodes.size(), 0);
  for (std::size_t c = 0; c < converted.def.components.size(); ++c) {
    const DefDesign::Component& component = converted.def.components[c];
    const auto found = macros.find(component.macro);
    if (found == macros.end() || component.status == DefDesign::Status::Fixed ||
        component.status == DefDesign::Status::Cover) {
      continue;
    }
    // Symmetry is a list of words: "X Y" allows the mirroring through its second word, "X" alone
    // does not.
    std::istringstream words(found->second->symmetry);
    for (std::string word; words >> word;) {
      if (word == "Y") {
        turning.mayMirrorX[c] = 1;
      }
    }
  }
  return turning;
}

// Works on a copy and changes only status, position and orientation of the components it moves.
// Components beyond the end of `corners` stay as they were.
DefDesign placedDef(const LefDefDesign& converted, const std::vector<Point>& corners,
                    const std::vector<std::uint8_t>& mirroredX) {
  DefDesign placed = converted.def;
  const BookshelfDesign& design = converted.design;
  // The rows by their bottom, so that each cell finds its own in a search.
  std::vector<std::size_t> byY(design.rows.size());
  for (std::size_t r = 0; r < byY.size(); ++r) {
    byY[r] = r;
  }
  std::sort(byY.begin(), byY.end(), [&design](std::size_t a, std::size_t b) {
    return design.rows[a].y < design.rows[b].y;
  });
  // The clamp keeps llround within the range of 64 bits, and a NaN or infinity becomes 0. Halves
  // round away from zero: 10.5 gives 11 and -10.5 gives -11.
  const auto whole = [](double value) {
    // Whole units, and none beyond what a DEF coordinate may be.
    constexpr double kLargest = 1e15;
    return std::isfinite(value) ? std::llround(std::clamp(value, -kLargest, kLargest))
                                : std::int64_t{0};
  };
  for (std::size_t c = 0; c < placed.components.size(); ++c) {
    DefDesign::Component& component = placed.components[c];
    if (component.status == DefDesign::Status::Fixed ||
        component.status == DefDesign::Status::Cover || c >= corners.size()) {
      continue;
    }
    const double x = corners[c].x;
    const double y = corners[c].y;
    component.status = DefDesign::Status::Placed;
    component.x = whole(x);
    component.y = whole(y);
    std::string orientation = kUpright;
    // Half a unit of slack absorbs fractions in the corner: for y 2800.3 the search starts at
    // 2799.8 and still finds the row at 2800.
    auto r =
        std::lower_bound(byY.begin(), byY.end(), y - 0.5,
                         [&design](std::size_t row, double at) { return design.rows[row].y < at; });
    // Several rows may share a bottom, side by side, so the walk goes on until one also spans x.
    // Only the cell's left edge is tested, not its right.
    for (; r != byY.end() && design.rows[*r].y <= y + 0.5; ++r) {
      const BookshelfDesign::Row& row = design.rows[*r];
      const double end = row.x0 + static_cast<double>(row.sites) * row.siteSpacing;
      if (x >= row.x0 - 0.5 && x <= end + 0.5) {
        orientation = converted.rowOrientations[*r];
        break;
      }
    }
    // An orientation without a mirror value is kept as the row has it, whatever `mirroredX` says.
    // An empty `mirroredX` mirrors nothing.
    const auto mirrors = mirrorsOf(orientation);
    if (mirrors && c < mirroredX.size() && mirroredX[c] != 0) {
      constexpr const char* kByMirrors[] = {"N", "FN", "FS", "S"};
      // The exclusive or toggles the mirror in x instead of setting it, so a cell in an FN row
      // comes out as N, just as one in an N row comes out as FN.
      orientation = kByMirrors[*mirrors ^ kMirrorX];
    }
    component.orientation = std::move(orientation);
  }
  return placed;
}

}  // namespace orvalen
