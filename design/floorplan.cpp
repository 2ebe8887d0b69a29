/*
 * Turns a netlist and a cell library into a floorplan: a core of equal rows inside a die, tracks
 * for the routing layers, pins near the die's edges, and nets joined to cells that are given no
 * position. floorplanLibraryOf brings a LEF's microns to integer database units, and makeFloorplan
 * runs a Planner over such a library. The Planner's steps hand their results on through its
 * members, so their order in plan() matters. A step that can't go on throws a Fault, which
 * makeFloorplan gives back as an error text.
 */
#include "design/floorplan.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

#include "design/number_format.h"

namespace orvalen {
namespace {

using Library = FloorplanLibrary;

// Thrown by the Planner's steps and caught in makeFloorplan, so it must not be thrown from code
// that runs outside that call.
struct Fault {
  std::string message;
};

// Low corner (x0, y0) and high corner (x1, y1), in database units.
struct Box {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = 0;
  std::int64_t y1 = 0;
};

// Tracks of one layer in one direction, as DEF lays them out.
struct Tracks {
  std::int64_t start = 0;
  std::int64_t count = 0;
  std::int64_t step = 0;
  std::int64_t at(std::int64_t i) const { return start + i * step; }
};

// A negative offset stands for none given, and half a pitch is taken. From 0 to 1000 with pitch
// 200 the start is 100 and the count (1000 - 100) / 200 + 1 = 5, so the last track is at 900. A
// track right on `high` counts; a start beyond it gives no tracks. The pitch must be above 0.
Tracks tracksOf(const Library::Layer& layer, std::int64_t low, std::int64_t high) {
  const std::int64_t offset = layer.offset >= 0 ? layer.offset : layer.pitch / 2;
  Tracks tracks{low + offset, 0, layer.pitch};
  if (tracks.start <= high) {
    tracks.count = (high - tracks.start) / layer.pitch + 1;
  }
  return tracks;
}

// The smallest multiple of `step` that is at least `value`.
std::int64_t roundUp(std::int64_t value, std::int64_t step) {
  // Holds for values from 0 up and steps above 0: 950 by 200 gives 1149 / 200 = 5 steps, so 1000.
  return (value + step - 1) / step * step;
}

// A step that puts the core's edge on the grid of every pitch given, where
// that grid is not too coarse to use.
std::int64_t alignment(std::int64_t base, const std::vector<std::int64_t>& pitches,
                       std::int64_t coarsest) {
  std::int64_t step = base;
  for (const std::int64_t pitch : pitches) {
    // The least common multiple keeps the step on every grid joined so far. A pitch that would
    // push it past `coarsest` is passed over, but later ones are still tried, so the order of the
    // pitches can change the result. Zero pitches must be kept out, as they would make the step 0
    // and roundUp divide by it.
    const std::int64_t joint = std::lcm(step, pitch);
    if (joint <= coarsest) {
      step = joint;
    }
  }
  return step;
}

// For messages and the summary only; the design itself keeps whole database units.
std::string microns(std::int64_t units, std::int64_t perMicron) {
  return trimmedDecimals(static_cast<double>(units) / static_cast<double>(perMicron), 3);
}

const char* directionText(VerilogNetlist::Direction direction) {
  switch (direction) {
    case VerilogNetlist::Direction::kInput:
      return "INPUT";
    case VerilogNetlist::Direction::kOutput:
      return "OUTPUT";
    default:
      return "INOUT";
  }
}

// Good for one call of plan(), since the steps append to members that are never cleared. It keeps
// references to its arguments and pointers into the library, so these must outlive it and stay
// unchanged meanwhile.
class Planner {
 public:
  Planner(const VerilogNetlist& netlist, const std::string& netlistName, const Library& library,
          const FloorplanOptions& options)
      : netlist_(netlist), name_(netlistName), library_(library), options_(options) {}

  Floorplan plan() {
    // Written as a negated range so that NaN, for which each comparison is false, is turned away
    // too.
    if (!(options_.utilisation > 0 && options_.utilisation <= 1)) {
      throw Fault{"the utilisation must be above 0 and at most 1"};
    }
    if (!(options_.aspect > 0 && std::isfinite(options_.aspect))) {
      throw Fault{"the aspect must be above 0"};
    }
    // The site is chosen from the cells' macros, the core is counted in that site's units, and the
    // margins and die are built around the core. Pins need the die and the chosen layers; def()
    // and summary() read what all the steps left.
    cellsOfInstances();
    chooseSite();
    sizeCore();
    chooseLayers();
    placePins();
    connect();
    Floorplan floorplan;
    floorplan.def = def();
    floorplan.summary = summary();
    return floorplan;
  }

 private:
  void cellsOfInstances() {
    // The keys are views of the names held in library_. emplace keeps the first of two macros with
    // the same name.
    std::map<std::string_view, std::size_t, std::less<>> byName;
    for (std::size_t m = 0; m < library_.macros.size(); ++m) {
      byName.emplace(library_.macros[m].name, m);
    }
    for (const auto& instance : netlist_.instances) {
      const auto found = byName.find(instance.cell);
      if (found == byName.end()) {
        throw Fault{name_ + " line " + std::to_string(instance.line) + ": instance " +
                    instance.name + " is of cell " + instance.cell + ", which the library has not"};
      }
      // Pushed once for each instance in order, so macros_[i] always belongs to
      // netlist_.instances[i].
      macros_.push_back(found->second);
    }
  }

  // The site named in the options wins; otherwise the one site that the netlist's cells name; and
  // if they name none, the library's only core site. A choice between several is left to the user
  // through a Fault.
  void chooseSite() {
    if (!options_.site.empty()) {
      const auto found = std::find_if(library_.sites.begin(), library_.sites.end(),
                                      [&](const auto& site) { return site.name == options_.site; });
      if (found == library_.sites.end()) {
        throw Fault{"the library has no site " + options_.site};
      }
      site_ = &*found;
      return;
    }
    std::vector<std::string_view> used;
    // Only macros the netlist uses are looked at, so other cells of the library may stand on other
    // sites without harm.
    for (const std::size_t m : macros_) {
      const std::string& siteName = library_.macros[m].site;
      if (!siteName.empty() && std::find(used.begin(), used.end(), siteName) == used.end()) {
        used.push_back(siteName);
      }
    }
    if (used.size() > 1) {
      throw Fault{"the cells stand on sites " + std::string(used[0]) + " and " +
                  std::string(used[1]) + ": give --site"};
    }
    for (const auto& site : library_.sites) {
      if (used.empty() ? site.core : site.name == used.front()) {
        if (site_ != nullptr) {
          throw Fault{"the library has core sites " + site_->name + " and " + site.name +
                      ": give --site"};
        }
        site_ = &site;
      }
    }
    if (site_ == nullptr) {
      throw Fault{used.empty() ? std::string("the library has no core site for rows")
                               : "the library has no site " + std::string(used.front())};
    }
  }

  void sizeCore() {
    if (site_->width <= 0 || site_->height <= 0) {
      throw Fault{"site " + site_->name + " has no size"};
    }
    std::int64_t cellArea = 0;
    const Library::Macro* widest = nullptr;
    for (std::size_t i = 0; i < macros_.size(); ++i) {
      const Library::Macro& macro = library_.macros[macros_[i]];
      // Both heights are whole database units by now, so an exact comparison is enough.
      if (macro.height != site_->height) {
        throw Fault{"cell " + macro.name + " is " + microns(macro.height, units()) +
                    " um tall and the rows of site " + site_->name + " " +
                    microns(site_->height, units()) + " um: only cells of one row are placed"};
      }
      // A cell takes up whole sites: 950 units wide on sites of 200 counts as 1000.
      cellArea += roundUp(macro.width, site_->width) * site_->height;
      if (widest == nullptr || macro.width > widest->width) {
        widest = &macro;
      }
    }
    cellArea_ = cellArea;
    // At least one site's area, so that a netlist without cells still gets a core.
    const double coreArea =
        std::max(static_cast<double>(cellArea) / options_.utilisation,
                 static_cast<double>(site_->width) * static_cast<double>(site_->height));
    // The aspect is height over width, so the area is width * width * aspect.
    const double width = std::sqrt(coreArea / options_.aspect);
    // Rows are rounded to the nearest number, then the sites in a row are rounded up to win back
    // the area. With sites of 200 x 2000, 70 sites of cells at utilisation 0.7 need 40,000,000
    // square units; at aspect 1 the width is about 6325, giving 3 rows, and 33.3 sites become 34.
    rows_ = std::max<std::int64_t>(
        1, std::llround(width * options_.aspect / static_cast<double>(site_->height)));
    sites_ = std::max<std::int64_t>(
        1,
        static_cast<std::int64_t>(std::ceil(coreArea / static_cast<double>(rows_ * site_->height) /
                                            static_cast<double>(site_->width))));
    // A smaller aspect helps because it gives fewer and longer rows. `widest` is null when there
    // are no cells.
    if (widest != nullptr && widest->width > sites_ * site_->width) {
      throw Fault{"cell " + widest->name + " (" + microns(widest->width, units()) +
                  " um) is wider than a row of the core (" +
                  microns(sites_ * site_->width, units()) + " um): give a smaller --aspect"};
    }
  }

  void chooseLayers() {
    if (library_.layers.empty()) {
      throw Fault{"the library has no routing layers, so no tracks for the router"};
    }
    // Checked for all layers first, because tracksOf and alignment below rely on pitches above 0.
    for (const auto& layer : library_.layers) {
      if (layer.pitch <= 0) {
        throw Fault{"routing layer " + layer.name + " has no pitch"};
      }
    }
    // The lowest layer is the cells' own; pins go a layer above it where
    // there is one of their direction.
    for (std::size_t l = 0; l < library_.layers.size(); ++l) {
      const auto& layer = library_.layers[l];
      auto& chosen = layer.horizontal ? sideLayer_ : endLayer_;
      // The second test lets only the first layer be replaced, and only by the next layer of its
      // direction. With layers running horizontal, vertical, horizontal, vertical, the side pins
      // get the third and the end pins the second.
      if (chosen == nullptr || (chosen == &library_.layers.front() && l > 0)) {
        chosen = &layer;
      }
    }
    // A router lays one grid over every layer: in each direction the
    // tracks of the finest layer that runs that way.
    for (const auto& layer : library_.layers) {
      // Horizontal tracks stand at y positions, so horizontal layers give gridY_. The comparison
      // below is strict, so the earlier layer stays on equal pitches.
      auto& grid = layer.horizontal ? gridY_ : gridX_;
      if (grid == nullptr || layer.pitch < grid->pitch) {
        grid = &layer;
      }
    }
    // When all layers run one way, one pointer of each pair is still null and borrows the other.
    // As there is at least one layer, none is null afterwards.
    if (gridX_ == nullptr) {
      gridX_ = gridY_;
    }
    if (gridY_ == nullptr) {
      gridY_ = gridX_;
    }
    if (sideLayer_ == nullptr) {
      sideLayer_ = endLayer_;
    }
    if (endLayer_ == nullptr) {
      endLayer_ = sideLayer_;
    }
    std::vector<std::int64_t> vertical;
    std::vector<std::int64_t> horizontal;
    for (const auto& layer : library_.layers) {
      (layer.horizontal ? horizontal : vertical).push_back(layer.pitch);
    }
    const std::int64_t coarsest = 20 * site_->height;
    // Vertical tracks have x positions, so their pitches go with the site's width, and horizontal
    // ones with its height.
    const std::int64_t stepX = alignment(site_->width, vertical, coarsest);
    const std::int64_t stepY = alignment(site_->height, horizontal, coarsest);
    // The margin is at least two rows, rounded up to the joint step. With sites of 200 x 2000 and
    // vertical pitches 200 and 280, the step is 1400 and 4000 becomes 4200.
    marginX_ = roundUp(2 * site_->height, stepX);
    marginY_ = roundUp(2 * site_->height, stepY);
    core_ = {marginX_, marginY_, marginX_ + sites_ * site_->width,
             marginY_ + rows_ * site_->height};
    // The same margin follows the core's high edges, and the die's low corner stays at 0, from
    // where the tracks are counted.
    die_ = {0, 0, core_.x1 + marginX_, core_.y1 + marginY_};
  }

  struct PinPlace {
    const Library::Layer* layer = nullptr;
    std::int64_t x = 0;
    std::int64_t y = 0;
  };

  // The places on one edge, every other track of its layer along the core.
  std::vector<PinPlace> edge(bool side, bool low) const {
    // `side` picks the left and right edges, `low` the left or bottom one of a pair. The layer
    // chosen here is only the pin's metal; its position comes from the two grids.
    const Library::Layer& layer = side ? *sideLayer_ : *endLayer_;
    const Tracks xs = tracksOf(*gridX_, die_.x0, die_.x1);
    const Tracks ys = tracksOf(*gridY_, die_.y0, die_.y1);
    const Tracks& across = side ? xs : ys;
    const Tracks& along = side ? ys : xs;
    std::vector<PinPlace> places;
    // Without this, the last track asked for below would have the index -1.
    if (across.count == 0) {
      return places;
    }
    // Pins stand on the outermost track inside the die, not on the die's boundary.
    const std::int64_t fixed = low ? across.at(0) : across.at(across.count - 1);
    const std::int64_t from = side ? core_.y0 : core_.x0;
    const std::int64_t to = side ? core_.y1 : core_.x1;
    // Counting by two leaves a free track between neighbouring pins. The count starts at the die's
    // edge, and the test below then keeps only places along the core, its ends included.
    for (std::int64_t i = 0; i < along.count; i += 2) {
      const std::int64_t at = along.at(i);
      if (at >= from && at <= to) {
        places.push_back(side ? PinPlace{&layer, fixed, at} : PinPlace{&layer, at, fixed});
      }
    }
    return places;
  }

  // `count` of `places`, spread evenly.
  static std::vector<PinPlace> spread(const std::vector<PinPlace>& places, std::size_t count) {
    std::vector<PinPlace> chosen;
    for (std::size_t i = 0; i < count; ++i) {
      // Takes the middle of each of `count` equal shares: 2 of 10 places gives indexes 10 / 4 = 2
      // and 30 / 4 = 7. `count` must not exceed the number of places, or two pins would share one.
      chosen.push_back(places[(2 * i + 1) * places.size() / (2 * count)]);
    }
    return chosen;
  }

  // Inputs and inouts fill the left edge and spill over to the bottom; outputs fill the right edge
  // and spill over to the top.
  void placePins() {
    std::vector<std::size_t> inputs;
    std::vector<std::size_t> outputs;
    for (std::size_t p = 0; p < netlist_.ports.size(); ++p) {
      (netlist_.ports[p].direction == VerilogNetlist::Direction::kOutput ? outputs : inputs)
          .push_back(p);
    }
    // Indexed by port, so the two groups can be filled in separately while def() reads them in
    // port order.
    pinPlaces_.resize(netlist_.ports.size());
    const auto fill = [&](const std::vector<std::size_t>& ports, std::vector<PinPlace> first,
                          std::vector<PinPlace> second) {
      const std::size_t onFirst = std::min(ports.size(), first.size());
      // Tested before spreading, so that the ports left for the second edge fit its places. With
      // 50 ports and 30 places on the first edge, 20 go to the second.
      if (ports.size() > first.size() + second.size()) {
        throw Fault{std::to_string(netlist_.ports.size()) +
                    " pins do not fit on the die's edges: give a lower --utilisation"};
      }
      const auto a = spread(first, onFirst);
      const auto b = spread(second, ports.size() - onFirst);
      for (std::size_t i = 0; i < ports.size(); ++i) {
        pinPlaces_[ports[i]] = i < onFirst ? a[i] : b[i - onFirst];
      }
    };
    fill(inputs, edge(true, true), edge(false, true));
    fill(outputs, edge(true, false), edge(false, false));
  }

  // Every net with its pins: the netlist's nets, then the constants'.
  void connect() {
    std::string power;
    std::string ground;
    // The constants' nets take the names of the first power and ground pins found in the whole
    // library, whether or not the netlist uses those cells.
    for (const auto& macro : library_.macros) {
      for (const auto& pin : macro.pins) {
        if (pin.use == Library::Use::kPower && power.empty()) {
          power = pin.name;
        } else if (pin.use == Library::Use::kGround && ground.empty()) {
          ground = pin.name;
        }
      }
    }
    // Net n of the netlist keeps the index n; the two constants come right after, where zero() and
    // one() look for them, and nets for open ports are added behind those.
    nets_.resize(netlist_.nets.size() + 2);
    for (std::size_t n = 0; n < netlist_.nets.size(); ++n) {
      nets_[n].name = netlist_.nets[n];
    }
    // A net of the netlist may already bear the pin's name, and must not be merged with the
    // constant.
    nets_[zero()].name = uniqueName(ground.empty() ? "gnd" : ground);
    nets_[zero()].use = "GROUND";
    nets_[one()].name = uniqueName(power.empty() ? "vdd" : power);
    nets_[one()].use = "POWER";
    for (std::size_t p = 0; p < netlist_.ports.size(); ++p) {
      const auto& port = netlist_.ports[p];
      if (port.net == VerilogNetlist::kOpen) {
        // A port on nothing still needs a net for its pin.
        nets_.push_back({uniqueName(port.name), "SIGNAL", {}});
        // An index and not a pointer, since nets_ can move as it grows.
        portNets_.push_back(nets_.size() - 1);
      } else {
        portNets_.push_back(netOf(port.net));
      }
      // "PIN" in place of an instance name is how DEF marks a pin of the design itself.
      nets_[portNets_.back()].pins.push_back({"PIN", port.name});
    }
    for (std::size_t i = 0; i < netlist_.instances.size(); ++i) {
      const auto& instance = netlist_.instances[i];
      const Library::Macro& macro = library_.macros[macros_[i]];
      // Connections by order pass over power and ground pins: for pins A, VDD, B the second
      // connection goes to B. Fewer connections than signal pins are accepted, and the rest stay
      // unconnected.
      std::vector<const Library::Pin*> signals;
      for (const auto& pin : macro.pins) {
        if (pin.use == Library::Use::kSignal) {
          signals.push_back(&pin);
        }
      }
      if (instance.byOrder && instance.connections.size() > signals.size()) {
        throw Fault{at(instance, "instance " + instance.name + " connects " +
                                     std::to_string(instance.connections.size()) +
                                     " pins by order; cell " + macro.name + " has " +
                                     std::to_string(signals.size()))};
      }
      for (std::size_t c = 0; c < instance.connections.size(); ++c) {
        const auto& connection = instance.connections[c];
        std::string pin = connection.pin;
        if (instance.byOrder) {
          pin = signals[c]->name;
        } else if (std::none_of(macro.pins.begin(), macro.pins.end(),
                                [&](const auto& known) { return known.name == pin; })) {
          throw Fault{at(instance, "cell " + macro.name + " has no pin " + pin + " (instance " +
                                       instance.name + ")")};
        }
        // An open connection adds nothing to a net, but its pin name has been checked by now all
        // the same.
        if (connection.net != VerilogNetlist::kOpen) {
          nets_[netOf(connection.net)].pins.push_back({instance.name, pin});
        }
      }
    }
  }

  std::string at(const VerilogNetlist::Instance& instance, const std::string& what) const {
    return name_ + " line " + std::to_string(instance.line) + ": " + what;
  }

  std::size_t zero() const { return netlist_.nets.size(); }
  std::size_t one() const { return netlist_.nets.size() + 1; }
  // Not for kOpen, which has no net; both callers test for it first.
  std::size_t netOf(std::int32_t net) const {
    return net == VerilogNetlist::kZero  ? zero()
           : net == VerilogNetlist::kOne ? one()
                                         : static_cast<std::size_t>(net);
  }
  // The first call fills taken_ with the netlist's names, and each name given out joins them. With
  // "gnd" and "gnd_1" taken, "gnd" becomes "gnd_2".
  std::string uniqueName(const std::string& wanted) {
    if (taken_.empty()) {
      taken_.insert(netlist_.nets.begin(), netlist_.nets.end());
    }
    std::string name = wanted;
    for (int i = 1; taken_.contains(name); ++i) {
      name = wanted + "_" + std::to_string(i);
    }
    taken_.insert(name);
    return name;
  }

  std::int64_t units() const { return library_.unitsPerMicron; }

  DefDesign def() const {
    DefDesign def;
    def.sections = {
        {"", "VERSION 5.8 ;"}, {"", "DIVIDERCHAR \"/\" ;"}, {"", "BUSBITCHARS \"[]\" ;"}};
    def.name = netlist_.top;
    def.unitsPerMicron = units();
    def.dieArea = {{die_.x0, die_.y0}, {die_.x1, die_.y1}};
    for (std::int64_t r = 0; r < rows_; ++r) {
      DefDesign::Row row;
      row.name = "ROW_" + std::to_string(r);
      row.site = site_->name;
      row.x = core_.x0;
      row.y = core_.y0 + r * site_->height;
      // Every second row is mirrored top to bottom, so that cells of touching rows meet top to top
      // or bottom to bottom.
      row.orientation = r % 2 == 0 ? "N" : "FS";
      row.countX = sites_;
      row.stepX = site_->width;
      row.hasDo = true;
      row.hasStep = true;
      def.rows.push_back(std::move(row));
    }
    // The tracks each layer runs along, one line a layer: a router keeps
    // just one line of tracks for each layer.
    for (const auto& layer : library_.layers) {
      // Each layer has its own pitch and offset here, unlike edge(), which uses the finest pitch
      // of each direction.
      const Tracks tracks =
          layer.horizontal ? tracksOf(layer, die_.y0, die_.y1) : tracksOf(layer, die_.x0, die_.x1);
      def.tracks.push_back({layer.horizontal ? "Y" : "X",
                            tracks.start,
                            tracks.count,
                            tracks.step,
                            {layer.name},
                            ""});
    }
    // Only the name and macro are set; choosing positions is left to placement.
    for (std::size_t i = 0; i < netlist_.instances.size(); ++i) {
      DefDesign::Component component;
      component.name = netlist_.instances[i].name;
      component.macro = library_.macros[macros_[i]].name;
      def.components.push_back(std::move(component));
    }
    for (std::size_t p = 0; p < netlist_.ports.size(); ++p) {
      const auto& port = netlist_.ports[p];
      const PinPlace& place = pinPlaces_[p];
      // Half the side of the pin's square: half the wire width or, without a width, a quarter of
      // the pitch, so 70 for a pitch of 280. At least 1, so that the square never shrinks to
      // nothing.
      const std::int64_t half = std::max<std::int64_t>(
          1, (place.layer->width > 0 ? place.layer->width : place.layer->pitch / 2) / 2);
      DefDesign::Pin pin;
      pin.name = port.name;
      pin.net = nets_[portNets_[p]].name;
      pin.direction = directionText(port.direction);
      pin.use = nets_[portNets_[p]].use;
      pin.layer = place.layer->name;
      // The corners are relative to the pin's position, which is thus its centre.
      pin.low = {-half, -half};
      pin.high = {half, half};
      pin.status = DefDesign::Status::Placed;
      pin.x = place.x;
      pin.y = place.y;
      pin.orientation = "N";
      def.pins.push_back(std::move(pin));
    }
    for (const Net& net : nets_) {
      // Drops nets nothing connects to, such as a constant that is not used. A port's net has at
      // least the port's own pin, so the names given to pins above are always written.
      if (!net.pins.empty()) {
        def.nets.push_back({net.name, net.pins, net.use, ""});
      }
    }
    return def;
  }

  std::vector<std::string> summary() const {
    std::size_t used = 0;
    for (const Net& net : nets_) {
      // Counts by the same rule as def(), so the number agrees with the nets written.
      used += net.pins.empty() ? 0 : 1;
    }
    // Taken from the finished core, so the percentage shows the utilisation after rounding to
    // whole rows and sites.
    const double coreArea =
        static_cast<double>(core_.x1 - core_.x0) * static_cast<double>(core_.y1 - core_.y0);
    return {
        "floorplan of " + netlist_.top + ": " + std::to_string(netlist_.instances.size()) +
            " cells, " + std::to_string(netlist_.ports.size()) + " pins, " + std::to_string(used) +
            " nets",
        "core " + microns(core_.x1 - core_.x0, units()) + " x " +
            microns(core_.y1 - core_.y0, units()) + " um: " + std::to_string(rows_) +
            (rows_ == 1 ? " row of " : " rows of ") + std::to_string(sites_) + " sites " +
            site_->name + ", " + percentText(static_cast<double>(cellArea_), coreArea) +
            " of it cells",
        "die " + microns(die_.x1 - die_.x0, units()) + " x " + microns(die_.y1 - die_.y0, units()) +
            " um",
    };
  }

  struct Net {
    std::string name;
    std::string use = "SIGNAL";
    std::vector<DefDesign::Connection> pins;
  };

  const VerilogNetlist& netlist_;
  const std::string& name_;
  const Library& library_;
  const FloorplanOptions& options_;
  std::vector<std::size_t> macros_;  // of each instance
  const Library::Site* site_ = nullptr;
  // Sum over the instances with widths rounded up to whole sites.
  std::int64_t cellArea_ = 0;
  std::int64_t rows_ = 0;
  std::int64_t sites_ = 0;
  const Library::Layer* sideLayer_ = nullptr;  // pins on the left and right edges
  const Library::Layer* endLayer_ = nullptr;   // pins on the bottom and top edges
  const Library::Layer* gridX_ = nullptr;      // whose tracks give the pins' x
  const Library::Layer* gridY_ = nullptr;      // and y
  std::int64_t marginX_ = 0;
  std::int64_t marginY_ = 0;
  Box core_;
  Box die_;
  std::vector<PinPlace> pinPlaces_;
  std::vector<Net> nets_;
  // For each port, the index of its net in nets_.
  std::vector<std::size_t> portNets_;
  std::set<std::string> taken_;
};

}  // namespace

FloorplanLibrary floorplanLibraryOf(const LefLibrary& lef, const std::string& fileName) {
  FloorplanLibrary library;
  // A LEF that gives no units is taken at 1000 to the micron.
  library.unitsPerMicron = lef.databaseUnitsPerMicron > 0 ? lef.databaseUnitsPerMicron : 1000;
  // Rounds to the nearest unit, as cutting off could lose one where a product falls just short of
  // a whole number.
  const auto units = [&](double microns) {
    return static_cast<std::int64_t>(
        std::llround(microns * static_cast<double>(library.unitsPerMicron)));
  };
  for (const auto& site : lef.sites) {
    library.sites.push_back(
        {site.name, units(site.width), units(site.height), site.siteClass == "CORE"});
  }
  for (const auto& macro : lef.macros) {
    Library::Macro out{macro.name, units(macro.width), units(macro.height), macro.site, {}};
    for (const auto& pin : macro.pins) {
      // Any use other than these two exact words counts as signal, an empty one too, and so takes
      // part in connections by order.
      out.pins.push_back({pin.name, pin.use == "POWER"    ? Library::Use::kPower
                                    : pin.use == "GROUND" ? Library::Use::kGround
                                                          : Library::Use::kSignal});
    }
    library.macros.push_back(std::move(out));
  }
  for (const auto& layer : lef.layers) {
    // Other layers are dropped and the LEF's order is kept; chooseLayers relies on it when it
    // takes the first as the lowest.
    if (layer.type != "ROUTING") {
      continue;
    }
    if (layer.direction != "HORIZONTAL" && layer.direction != "VERTICAL") {
      // Thrown as a FormatError and not a Fault, since no Planner runs yet; it passes on to the
      // caller.
      throw FormatError(fileName + ": routing layer " + layer.name +
                        " has no direction HORIZONTAL or VERTICAL");
    }
    const bool horizontal = layer.direction == "HORIZONTAL";
    // Horizontal wires stand at y positions, so their pitch is the one in y.
    const std::int64_t pitch = units(horizontal ? layer.pitchY : layer.pitchX);
    const std::int64_t offset = units(horizontal ? layer.offsetY : layer.offsetX);
    // An offset of 0 or less becomes -1, which tracksOf reads as half a pitch.
    library.layers.push_back(
        {layer.name, horizontal, pitch, offset > 0 ? offset : -1, units(layer.width)});
  }
  return library;
}

// `error` is written only when nothing is returned. Exceptions other than Fault pass through.
std::optional<Floorplan> makeFloorplan(const VerilogNetlist& netlist,
                                       const std::string& netlistName,
                                       const FloorplanLibrary& library,
                                       const FloorplanOptions& options, std::string& error) {
  try {
    return Planner(netlist, netlistName, library, options).plan();
  } catch (const Fault& fault) {
    error = fault.message;
    return std::nullopt;
  }
}

}  // namespace orvalen
