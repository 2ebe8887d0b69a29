#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "design/format_error.h"

namespace orvalen {

// A DEF design: the die, rows, tracks, components, pins and nets, all in
// database units. What the reader does not know is kept as text and written
// back.
struct DefDesign {
  struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  enum class Status { Unplaced, Placed, Fixed, Cover };
  struct Row {
    std::string name;
    std::string site;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::string orientation;  // "N", "FS", ...
    std::int64_t countX = 1;  // DO countX BY countY
    std::int64_t countY = 1;
    std::int64_t stepX = 0;  // STEP stepX stepY
    std::int64_t stepY = 0;
    bool hasDo = false;
    bool hasStep = false;
    std::string extra;  // the row's "+ ..." clauses as written
    friend bool operator==(const Row&, const Row&) = default;
  };
  struct Track {
    std::string axis;  // "X" (vertical tracks at x positions) or "Y"
    std::int64_t start = 0;
    std::int64_t count = 0;
    std::int64_t step = 0;
    std::vector<std::string> layers;
    std::string extra;  // MASK and other words before LAYER, as written
    friend bool operator==(const Track&, const Track&) = default;
  };
  struct Component {
    std::string name;
    std::string macro;
    Status status = Status::Unplaced;
    std::int64_t x = 0;  // the lower-left corner of the placed cell
    std::int64_t y = 0;
    std::string orientation;  // empty when unplaced
    std::string extra;        // other "+ ..." clauses (SOURCE, WEIGHT, ...) as written
    friend bool operator==(const Component&, const Component&) = default;
  };
  struct Pin {
    std::string name;
    std::string net;
    std::string direction;  // or empty
    std::string use;        // or empty
    Status status = Status::Unplaced;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::string orientation;
    std::string layer;  // "+ LAYER name ( x1 y1 ) ( x2 y2 )", empty for none
    Point low;
    Point high;
    std::string extra;  // other "+ ..." clauses as written
    friend bool operator==(const Pin&, const Pin&) = default;
  };
  struct Connection {
    std::string component;  // "PIN" for a pin of the design, "*" for every component
    std::string pin;
    friend bool operator==(const Connection&, const Connection&) = default;
  };
  struct Net {
    std::string name;
    std::vector<Connection> connections;
    std::string use;    // or empty
    std::string extra;  // other "+ ..." clauses (wiring, WEIGHT, ...) as written
    friend bool operator==(const Net&, const Net&) = default;
  };
  // A statement or section the reader does not know, as written (tokens
  // joined by blanks, its line breaks kept, comments left out). `follows`
  // names the known part it came after ("" at the start, "DESIGN", "UNITS",
  // "DIEAREA", "ROW", "TRACKS", "COMPONENTS", "PINS", "NETS"), so the writer
  // puts it back there; the reader orders them as the writer writes those
  // parts, each part's in file order.
  struct Section {
    std::string follows;
    std::string text;
    friend bool operator==(const Section&, const Section&) = default;
  };

  std::string name;                 // DESIGN name
  std::int64_t unitsPerMicron = 0;  // UNITS DISTANCE MICRONS n; 0 when the file gives none
  std::vector<Point> dieArea;       // two corners, or the points of a polygon; empty for none
  std::vector<Row> rows;
  std::vector<Track> tracks;
  std::vector<Component> components;
  std::vector<Pin> pins;
  std::vector<Net> nets;
  std::vector<Section> sections;
  // What the file said that did not hold (counts of sections), for a note.
  std::vector<std::string> notes;

  friend bool operator==(const DefDesign& a, const DefDesign& b) {
    return a.name == b.name && a.unitsPerMicron == b.unitsPerMicron && a.dieArea == b.dieArea &&
           a.rows == b.rows && a.tracks == b.tracks && a.components == b.components &&
           a.pins == b.pins && a.nets == b.nets && a.sections == b.sections;
  }
};

const char* statusName(DefDesign::Status status);

// Reads a DEF file. Keywords are read in any case, names as written. Throws
// FormatError ("NAME line N: what") for a file that does not follow the
// format.
DefDesign readDef(std::istream& in, const std::string& fileName);

// Writes `design` as DEF that readDef reads back equal. The caller checks the
// stream.
void writeDef(std::ostream& out, const DefDesign& design);

}  // namespace orvalen
