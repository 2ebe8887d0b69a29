/*
 * Reads a DEF file into a DefDesign and writes such a design back as DEF. DefReader draws tokens
 * in file order and hands each statement it knows to a method that fills one part of the design.
 * Other statements are kept as text, tied to the known statement they came after, and clauses it
 * does not take go into the `extra` of their item, so writeDef can put both back. Errors go
 * through tokens_.fail, and the code after each such call relies on it not returning; a wrong item
 * count or a missing END DESIGN only adds a note.
 */
#include "design/def.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "design/lefdef_tokens.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

using Token = LefDefTokens::Token;

// Coordinates beyond this are no die's, and their sums cannot overflow.
constexpr std::int64_t kLargestCoordinate = std::int64_t{1} << 40;

constexpr std::array<std::string_view, 8> kOrientations = {"N",  "S",  "E",  "W",
                                                           "FN", "FS", "FE", "FW"};

// Sections of DEF that end with "END KEYWORD"; other unknown statements end with ';'.
constexpr std::array<std::string_view, 12> kSections = {"PROPERTYDEFINITIONS",
                                                        "VIAS",
                                                        "STYLES",
                                                        "NONDEFAULTRULES",
                                                        "REGIONS",
                                                        "BLOCKAGES",
                                                        "SLOTS",
                                                        "FILLS",
                                                        "SPECIALNETS",
                                                        "SCANCHAINS",
                                                        "GROUPS",
                                                        "PINPROPERTIES"};

// Words gathered as they were written: blanks between words of one line,
// a line break where the file had one.
class Verbatim {
 public:
  // The indent is held as a view, so its text must outlive this object; the callers here pass
  // literals.
  explicit Verbatim(std::string_view indent) : indent_(indent) {}
  void add(const Token& token) {
    if (!text_.empty()) {
      // Only a change of line is noted, so blank lines between two tokens shrink to a single break
      // followed by the indent.
      if (token.line != line_) {
        text_ += "\n";
        text_ += indent_;
      } else {
        text_ += " ";
      }
    }
    // The quotes go back on here, so that a quoted ";" or "+" in kept text does not turn into
    // punctuation when it is read again.
    text_ += token.quoted ? "\"" + token.text + "\"" : token.text;
    line_ = token.line;
  }
  std::string& text() { return text_; }

 private:
  std::string_view indent_;
  std::string text_;
  std::int64_t line_ = 0;
};

// The known parts in the order the writer writes them.
constexpr std::array<std::string_view, 9> kParts = {
    "", "DESIGN", "UNITS", "DIEAREA", "ROW", "TRACKS", "COMPONENTS", "PINS", "NETS"};

// The rank is the index in kParts: "" gives 0, "ROW" gives 4, and a word not in the list gives 9,
// after all the known ones.
std::size_t partRank(std::string_view part) {
  return static_cast<std::size_t>(std::find(kParts.begin(), kParts.end(), part) - kParts.begin());
}

// A quoted ";" is text and ends nothing, hence the test of `quoted` here and in isPlus.
bool isSemicolon(const Token& token) {
  return !token.quoted && token.text == ";";
}
bool isPlus(const Token& token) {
  return !token.quoted && token.text == "+";
}

// Serves for one reading: read() consumes the tokens and moves the design out, so a second call
// would not give the same result.
class DefReader {
 public:
  DefReader(std::istream& in, const std::string& fileName) : tokens_(in, fileName) {}

  DefDesign read() {
    // The last known statement read, or empty before the first. A VERSION line ahead of DESIGN is
    // therefore kept with an empty `follows`, and the writer puts it at the very top.
    std::string follows;
    while (auto token = tokens_.next()) {
      // The readers of sections consume their own END lines, so an END met here can only be the
      // one that closes the design.
      if (isKeyword(*token, "END")) {
        const Token what = tokens_.need("DESIGN");
        if (!isKeyword(what, "DESIGN")) {
          tokens_.fail(what, "expected END DESIGN, not END " + wordText(what));
        }
        ended_ = true;
        break;  // what follows END DESIGN is no part of the design
      }
      const std::string keyword = upperCase(token->text);
      if (token->quoted || keyword == ";") {
        tokens_.fail(*token, "expected a statement, not " + wordText(*token));
      }
      if (keyword == "DESIGN") {
        design_.name = name(tokens_.need("a design name"), "a design name");
        semicolon();
        follows = keyword;
      } else if (keyword == "UNITS") {
        readUnits();
        follows = keyword;
      } else if (keyword == "DIEAREA") {
        readDieArea(*token);
        follows = keyword;
      } else if (keyword == "ROW") {
        readRow();
        follows = keyword;
      } else if (keyword == "TRACKS") {
        readTrack(*token);
        follows = keyword;
      } else if (keyword == "COMPONENTS") {
        // readItems handles the count, the dashes and the END line, while the function passed in
        // reads a single item through its ';'.
        readItems(*token, [this](const Token& dash) { readComponent(dash); });
        follows = keyword;
      } else if (keyword == "PINS") {
        readItems(*token, [this](const Token& dash) { readPin(dash); });
        follows = keyword;
      } else if (keyword == "NETS") {
        readItems(*token, [this](const Token& dash) { readNet(dash); });
        follows = keyword;
      } else {
        keep(*token, follows);
      }
    }
    if (!ended_) {
      design_.notes.push_back(tokens_.fileName() + " ends without END DESIGN");
    }
    // In the order the writer puts them back, so that what it writes reads
    // back the same.
    std::stable_sort(design_.sections.begin(), design_.sections.end(),
                     [](const DefDesign::Section& a, const DefDesign::Section& b) {
                       return partRank(a.follows) < partRank(b.follows);
                     });
    return std::move(design_);
  }

 private:
  void semicolon() {
    const Token token = tokens_.need("';'");
    if (!isSemicolon(token)) {
      tokens_.fail(token, "expected ';', not " + wordText(token));
    }
  }
  // Refuses quoted tokens and the punctuation that gives statements their structure. A forgotten
  // name is thus reported at once, instead of the ';' or '+' after it being taken as the name.
  std::string name(const Token& token, std::string_view what) {
    if (token.quoted || isSemicolon(token) || isPlus(token) || token.text.empty() ||
        (!token.quoted && (token.text == "(" || token.text == ")"))) {
      tokens_.fail(token, "expected " + std::string(what) + ", not " + wordText(token));
    }
    return token.text;
  }
  // Accepts values from `low` to kLargestCoordinate, both included; counts and steps share that
  // upper bound with coordinates.
  std::int64_t whole(const Token& token, std::string_view what, std::int64_t low) {
    const auto value =
        token.quoted ? std::nullopt : parseWholeNumber(token.text, low, kLargestCoordinate);
    if (!value) {
      tokens_.fail(token, "expected " + std::string(what) + ", not " + wordText(token));
    }
    return *value;
  }
  std::int64_t coordinate(const Token& token) {
    return whole(token, "a whole number of database units", -kLargestCoordinate);
  }
  // A token also passes on its exact text, which lets point() ask for "(" and ")" in the same way
  // as for words.
  void expect(std::string_view keyword) {
    const Token token = tokens_.need(keyword);
    if (!isKeyword(token, keyword) && !(token.text == keyword && !token.quoted)) {
      tokens_.fail(token, "expected " + std::string(keyword) + ", not " + wordText(token));
    }
  }
  DefDesign::Point point() {
    expect("(");
    DefDesign::Point at;
    at.x = coordinate(tokens_.need("an x"));
    at.y = coordinate(tokens_.need("a y"));
    expect(")");
    return at;
  }
  std::string orientation() {
    const Token token = tokens_.need("an orientation");
    const std::string text = upperCase(token.text);
    for (const std::string_view known : kOrientations) {
      if (!token.quoted && text == known) {
        return text;
      }
    }
    // No return follows, because fail does not come back.
    tokens_.fail(token,
                 "expected an orientation (N, S, E, W, FN, FS, FE or FW), not " + wordText(token));
  }

  // An unknown statement, or a section to its END, kept as written.
  void keep(const Token& first, const std::string& follows) {
    Verbatim text("");
    text.add(first);
    const std::string keyword = upperCase(first.text);
    // Decides how the end is found: a section runs to its closing words and may hold many ';',
    // while any other statement stops at its first one. BEGINEXT is a section too, but closes with
    // ENDEXT.
    bool section = keyword == "BEGINEXT";
    for (const std::string_view known : kSections) {
      section = section || keyword == known;
    }
    for (;;) {
      const auto token = tokens_.next();
      // The error names the line where the statement began, since a missing end is only noticed at
      // the end of the file.
      if (!token) {
        tokens_.fail(tokens_.line(), "the file ends inside the " + quoted(first.text) +
                                         " of line " + std::to_string(first.line));
      }
      text.add(*token);
      if (!section && isSemicolon(*token)) {
        break;
      }
      if (section && keyword == "BEGINEXT" && isKeyword(*token, "ENDEXT")) {
        break;
      }
      // An END followed by another word does not close the section. Both tokens are already in the
      // text by then, and the search goes on.
      if (section && isKeyword(*token, "END")) {
        const Token closing = tokens_.need("END " + keyword);
        text.add(closing);
        if (upperCase(closing.text) == keyword) {
          break;
        }
      }
    }
    // The text includes its own ending, the ';' or the END line, so the writer adds nothing but a
    // line break.
    design_.sections.push_back({follows, std::move(text.text())});
  }

  void readUnits() {
    expect("DISTANCE");
    expect("MICRONS");
    const Token count = tokens_.need("database units per micron");
    const auto value = count.quoted ? std::nullopt : parseWholeNumber(count.text, 1, 1000000);
    if (!value) {
      tokens_.fail(count,
                   "expected database units per micron from 1 to 1000000, not " + wordText(count));
    }
    design_.unitsPerMicron = *value;
    semicolon();
  }

  void readDieArea(const Token& opened) {
    // A later DIEAREA replaces an earlier one instead of adding points to it.
    design_.dieArea.clear();
    for (;;) {
      const Token* token = tokens_.peek();
      // At the end of the file there is no token to peek at, so the loop falls through to point(),
      // which reports what is missing.
      if (token != nullptr && isSemicolon(*token)) {
        tokens_.next();
        break;
      }
      design_.dieArea.push_back(point());
    }
    // Two points are the opposite corners of a rectangle; more describe a polygon.
    if (design_.dieArea.size() < 2) {
      tokens_.fail(opened, "a DIEAREA needs two corners or the points of a polygon");
    }
  }

  // "+ ..." clauses up to ';' that `known` does not take, as written.
  template <typename Known>
  std::string clauses(Known known, std::string_view indent) {
    // `known` gets the word after '+'. It must either return true after drawing the rest of its
    // clause, or return false without drawing a token, because the clause is then copied from
    // where the input stands. For a component with "+ SOURCE DIST + PLACED ( 0 0 ) N ;", SOURCE is
    // refused and copied, PLACED is taken, and the result is "+ SOURCE DIST".
    Verbatim extra(indent);
    Token token = tokens_.need("';'");
    for (;;) {
      if (isSemicolon(token)) {
        return std::move(extra.text());
      }
      if (!isPlus(token)) {
        tokens_.fail(token, "expected '+' or ';', not " + wordText(token));
      }
      const Token keyword = tokens_.need("a keyword after '+'");
      if (known(keyword)) {
        // The token after a taken clause goes back to the checks at the top of the loop, so
        // anything but '+' or ';' there is an error.
        token = tokens_.need("';'");
        continue;
      }
      extra.add(token);
      extra.add(keyword);
      // Copies the rest of the clause. The '+' or ';' that stops the copying is left in `token`
      // for the outer loop and is not added here.
      for (;;) {
        token = tokens_.need("';'");
        if (isSemicolon(token) || isPlus(token)) {
          break;
        }
        extra.add(token);
      }
    }
  }

  void readRow() {
    DefDesign::Row row;
    row.name = name(tokens_.need("a row name"), "a row name");
    row.site = name(tokens_.need("a site name"), "a site name");
    row.x = coordinate(tokens_.need("an x"));
    row.y = coordinate(tokens_.need("a y"));
    row.orientation = orientation();
    // DO and STEP are optional. The flags record whether they were written, so that writeDef does
    // not invent them for a row that had none.
    const Token* next = tokens_.peek();
    if (next != nullptr && isKeyword(*next, "DO")) {
      tokens_.next();
      row.hasDo = true;
      row.countX = whole(tokens_.need("a count"), "a count of sites", 0);
      expect("BY");
      row.countY = whole(tokens_.need("a count"), "a count of sites", 0);
      // Peeked afresh, because tokens have been drawn since the first look.
      next = tokens_.peek();
      if (next != nullptr && isKeyword(*next, "STEP")) {
        tokens_.next();
        row.hasStep = true;
        row.stepX = coordinate(tokens_.need("a step"));
        row.stepY = coordinate(tokens_.need("a step"));
      }
    }
    // No clause of a row is interpreted, so all of them end up in `extra`.
    row.extra = clauses([](const Token&) { return false; }, "  ");
    design_.rows.push_back(std::move(row));
  }

  void readTrack(const Token& opened) {
    DefDesign::Track track;
    const Token axis = tokens_.need("X or Y");
    if (!isKeyword(axis, "X") && !isKeyword(axis, "Y")) {
      tokens_.fail(axis, "expected TRACKS X or TRACKS Y, not " + wordText(axis));
    }
    track.axis = upperCase(axis.text);
    track.start = coordinate(tokens_.need("a start"));
    expect("DO");
    track.count = whole(tokens_.need("a count"), "a count of tracks", 1);
    expect("STEP");
    track.step = whole(tokens_.need("a step"), "a step above 0", 1);
    Verbatim extra("");
    // Once LAYER is seen, every word up to ';' is a layer name. Words before it go to `extra`,
    // which writeDef writes ahead of LAYER again. "TRACKS X 100 DO 50 STEP 200 LAYER M1 M2 ;"
    // gives start 100, count 50, step 200 and two layers.
    bool layers = false;
    for (;;) {
      const Token token = tokens_.need("';'");
      if (isSemicolon(token)) {
        break;
      }
      if (isKeyword(token, "LAYER")) {
        layers = true;
      } else if (layers) {
        track.layers.push_back(name(token, "a layer name"));
      } else {
        extra.add(token);
      }
    }
    if (layers && track.layers.empty()) {
      tokens_.fail(opened, "the TRACKS name no layer after LAYER");
    }
    track.extra = std::move(extra.text());
    design_.tracks.push_back(std::move(track));
  }

  // "KEYWORD n ;", then items "- ... ;", then "END KEYWORD".
  template <typename Item>
  void readItems(const Token& opened, Item item) {
    const std::string keyword = upperCase(opened.text);
    const Token count = tokens_.need("a count");
    // The stated count does not steer the loop below, which runs until END; it is only compared
    // afterwards.
    const std::int64_t said = whole(count, "a count", 0);
    semicolon();
    std::int64_t read = 0;
    for (;;) {
      const Token token = tokens_.need("END " + keyword);
      if (isKeyword(token, "END")) {
        const Token closing = tokens_.need(keyword);
        if (upperCase(closing.text) != keyword) {
          tokens_.fail(closing, "expected END " + keyword + ", not END " + wordText(closing));
        }
        break;
      }
      if (token.quoted || token.text != "-") {
        tokens_.fail(token, "expected '-' before an item of " + keyword + " or END " + keyword +
                                ", not " + wordText(token));
      }
      // The item must draw everything through its ';', so that the next token is a dash or END.
      item(token);
      ++read;
    }
    // "PINS 3 ;" with two items leaves a note that PINS says 3 and 2 follow. The writer counts the
    // items itself, so the wrong number is not carried over.
    if (read != said) {
      design_.notes.push_back(tokens_.fileName() + " line " + std::to_string(opened.line) + ": " +
                              keyword + " says " + std::to_string(said) + ", and " +
                              std::to_string(read) + " follow");
    }
  }

  // Returns true if the keyword was a placement and has been read in full. For any other word it
  // draws nothing, as clauses() needs in order to keep the clause.
  bool placement(const Token& keyword, DefDesign::Status& status, std::int64_t& x, std::int64_t& y,
                 std::string& orient) {
    // UNPLACED carries no point or orientation, so those outputs stay as they were.
    if (isKeyword(keyword, "UNPLACED")) {
      status = DefDesign::Status::Unplaced;
      return true;
    }
    if (isKeyword(keyword, "PLACED") || isKeyword(keyword, "FIXED") ||
        isKeyword(keyword, "COVER")) {
      const std::string text = upperCase(keyword.text);
      status = text == "PLACED"  ? DefDesign::Status::Placed
               : text == "FIXED" ? DefDesign::Status::Fixed
                                 : DefDesign::Status::Cover;
      const DefDesign::Point at = point();
      x = at.x;
      y = at.y;
      orient = orientation();
      return true;
    }
    return false;
  }

  void readComponent(const Token& dash) {
    DefDesign::Component component;
    component.name = name(tokens_.need("a component name"), "a component name");
    component.macro = name(tokens_.need("a macro name"), "a macro name");
    bool placed = false;
    component.extra = clauses(
        [&](const Token& keyword) {
          // Only the first placement is taken; a further one is kept as text, so it does not
          // overwrite the first.
          if (placed) {
            return false;
          }
          placed =
              placement(keyword, component.status, component.x, component.y, component.orientation);
          return placed;
        },
        "  ");
    // The set is asked once the item has been read, but the error points at the dash that opened
    // it.
    if (!componentNames_.insert(component.name).second) {
      tokens_.fail(dash, "a second component " + quoted(component.name));
    }
    design_.components.push_back(std::move(component));
  }

  void readPin(const Token& dash) {
    DefDesign::Pin pin;
    pin.name = name(tokens_.need("a pin name"), "a pin name");
    bool placed = false;
    bool layered = false;
    bool netted = false;
    pin.extra = clauses(
        [&](const Token& keyword) {
          // Each kind of clause is taken once. A repeat fails its test here, falls through the
          // others and ends up in `extra`. DIRECTION and USE need no flag, since name() does not
          // accept empty text and a filled field therefore means seen.
          if (isKeyword(keyword, "NET") && !netted) {
            pin.net = name(tokens_.need("a net name"), "a net name");
            netted = true;
            return true;
          }
          if (isKeyword(keyword, "DIRECTION") && pin.direction.empty()) {
            pin.direction = upperCase(name(tokens_.need("a direction"), "a direction"));
            return true;
          }
          if (isKeyword(keyword, "USE") && pin.use.empty()) {
            pin.use = upperCase(name(tokens_.need("a use"), "a use"));
            return true;
          }
          // The simple form alone; one with MASK, SPACING or more stays as written.
          if (isKeyword(keyword, "LAYER") && !layered) {
            // Looks past the layer name without drawing it, since the clause can no longer be
            // refused once a token is gone. "+ LAYER M1 ( 0 0 ) ( 10 10 )" has "(" there and is
            // taken; "+ LAYER M1 MASK 1 ..." has MASK and is kept as text.
            const Token* open = tokens_.peek(1);
            if (open == nullptr || open->quoted || open->text != "(") {
              return false;
            }
            pin.layer = name(tokens_.need("a layer name"), "a layer name");
            pin.low = point();
            pin.high = point();
            layered = true;
            return true;
          }
          if (!placed) {
            placed = placement(keyword, pin.status, pin.x, pin.y, pin.orientation);
            return placed;
          }
          return false;
        },
        "  ");
    if (!pinNames_.insert(pin.name).second) {
      tokens_.fail(dash, "a second pin " + quoted(pin.name));
    }
    design_.pins.push_back(std::move(pin));
  }

  void readNet(const Token& dash) {
    DefDesign::Net net;
    const Token netName = tokens_.need("a net name");
    net.name = name(netName, "a net name");
    for (;;) {
      const Token* token = tokens_.peek();
      // Connections come before the clauses, so the first token that is not "(" ends them and is
      // left for clauses(). Parentheses inside a later clause, such as wiring, are kept with that
      // clause's text.
      if (token == nullptr || token->quoted || token->text != "(") {
        break;
      }
      const Token open = *tokens_.next();
      DefDesign::Connection connection;
      connection.component = name(tokens_.need("a component"), "a component name or PIN");
      connection.pin = name(tokens_.need("a pin"), "a pin name");
      const Token close = tokens_.need("')'");
      if (close.quoted || close.text != ")") {
        tokens_.fail(close,
                     "expected ')' to end the connection opened here, not " + wordText(close));
      }
      (void)open;
      net.connections.push_back(std::move(connection));
    }
    bool used = false;
    // Everything but the first USE stays as written, including routing. Its line breaks are kept,
    // and continued lines get four blanks.
    net.extra = clauses(
        [&](const Token& keyword) {
          if (isKeyword(keyword, "USE") && !used) {
            net.use = upperCase(name(tokens_.need("a use"), "a use"));
            used = true;
            return true;
          }
          return false;
        },
        "    ");
    (void)dash;
    design_.nets.push_back(std::move(net));
  }

  LefDefTokens tokens_;
  DefDesign design_;
  // These two sets exist only to refuse a repeated name; components and pins are checked
  // separately, so a pin may share a component's name.
  std::set<std::string> componentNames_;
  std::set<std::string> pinNames_;
  bool ended_ = false;
};

// A net with nine connections gets eight on its first line and one on the next.
constexpr std::size_t kConnectionsPerLine = 8;

void writePoint(std::ostream& out, const DefDesign::Point& at) {
  out << "( " << at.x << " " << at.y << " )";
}

// Writes the kept statements that came after `follows`. writeDef has to call this for each entry
// of kParts, in that order; a part left out would silently drop its statements.
void writeSections(std::ostream& out, const DefDesign& design, std::string_view follows) {
  for (const DefDesign::Section& section : design.sections) {
    if (section.follows == follows) {
      out << section.text << "\n";
    }
  }
}

void writeStatus(std::ostream& out, DefDesign::Status status, std::int64_t x, std::int64_t y,
                 const std::string& orientation) {
  out << " + " << statusName(status);
  if (status != DefDesign::Status::Unplaced) {
    out << " ";
    writePoint(out, {x, y});
    // An empty orientation is written as N, because the reader demands one after the point.
    out << " " << (orientation.empty() ? "N" : orientation);
  }
}

}  // namespace

const char* statusName(DefDesign::Status status) {
  switch (status) {
    case DefDesign::Status::Unplaced:
      return "UNPLACED";
    case DefDesign::Status::Placed:
      return "PLACED";
    case DefDesign::Status::Fixed:
      return "FIXED";
    case DefDesign::Status::Cover:
      return "COVER";
  }
  // Reached only by a value outside the enumeration.
  return "UNPLACED";
}

DefDesign readDef(std::istream& in, const std::string& fileName) {
  return DefReader(in, fileName).read();
}

// The parts must come out in the order of kParts, which read() also sorts by. A change to one has
// to be made in the other, or a design written and read back would have its kept statements in
// another order.
void writeDef(std::ostream& out, const DefDesign& design) {
  writeSections(out, design, "");
  if (!design.name.empty()) {
    out << "DESIGN " << design.name << " ;\n";
  }
  writeSections(out, design, "DESIGN");
  // A value of 0 stands for no UNITS statement, as the reader accepts nothing below 1.
  if (design.unitsPerMicron > 0) {
    out << "UNITS DISTANCE MICRONS " << design.unitsPerMicron << " ;\n";
  }
  writeSections(out, design, "UNITS");
  if (!design.dieArea.empty()) {
    out << "DIEAREA";
    for (const DefDesign::Point& at : design.dieArea) {
      out << " ";
      writePoint(out, at);
    }
    out << " ;\n";
  }
  writeSections(out, design, "DIEAREA");
  for (const DefDesign::Row& row : design.rows) {
    out << "ROW " << row.name << " " << row.site << " " << row.x << " " << row.y << " "
        << row.orientation;
    if (row.hasDo) {
      out << " DO " << row.countX << " BY " << row.countY;
      if (row.hasStep) {
        out << " STEP " << row.stepX << " " << row.stepY;
      }
    }
    out << (row.extra.empty() ? "" : " ") << row.extra << " ;\n";
  }
  writeSections(out, design, "ROW");
  for (const DefDesign::Track& track : design.tracks) {
    out << "TRACKS " << track.axis << " " << track.start << " DO " << track.count << " STEP "
        << track.step;
    if (!track.extra.empty()) {
      out << " " << track.extra;
    }
    if (!track.layers.empty()) {
      out << " LAYER";
      for (const std::string& layer : track.layers) {
        out << " " << layer;
      }
    }
    out << " ;\n";
  }
  writeSections(out, design, "TRACKS");
  // This section, PINS and NETS are written even when empty, with a count of 0; the reader accepts
  // that.
  out << "COMPONENTS " << design.components.size() << " ;\n";
  for (const DefDesign::Component& component : design.components) {
    out << "- " << component.name << " " << component.macro;
    writeStatus(out, component.status, component.x, component.y, component.orientation);
    out << (component.extra.empty() ? "" : " ") << component.extra << " ;\n";
  }
  out << "END COMPONENTS\n";
  writeSections(out, design, "COMPONENTS");
  out << "PINS " << design.pins.size() << " ;\n";
  for (const DefDesign::Pin& pin : design.pins) {
    out << "- " << pin.name;
    if (!pin.net.empty()) {
      out << " + NET " << pin.net;
    }
    if (!pin.direction.empty()) {
      out << " + DIRECTION " << pin.direction;
    }
    if (!pin.use.empty()) {
      out << " + USE " << pin.use;
    }
    if (!pin.layer.empty()) {
      out << " + LAYER " << pin.layer << " ";
      writePoint(out, pin.low);
      out << " ";
      writePoint(out, pin.high);
    }
    // An unplaced pin gets no placement clause at all, whereas a component always has its status
    // written.
    if (pin.status != DefDesign::Status::Unplaced) {
      writeStatus(out, pin.status, pin.x, pin.y, pin.orientation);
    }
    out << (pin.extra.empty() ? "" : " ") << pin.extra << " ;\n";
  }
  out << "END PINS\n";
  writeSections(out, design, "PINS");
  out << "NETS " << design.nets.size() << " ;\n";
  for (const DefDesign::Net& net : design.nets) {
    // A router that writes its wiring into this text wants the ';' of a net on
    // a line of its own; lines stay short for readers that bound them.
    out << "- " << net.name;
    std::size_t onLine = 0;
    for (const DefDesign::Connection& connection : net.connections) {
      if (onLine == kConnectionsPerLine) {
        out << "\n ";
        onLine = 0;
      }
      out << " ( " << connection.component << " " << connection.pin << " )";
      ++onLine;
    }
    if (!net.use.empty()) {
      out << " + USE " << net.use;
    }
    out << "\n";
    // `extra` goes on a line of its own, indented by two blanks; its later lines already carry
    // their indent from reading.
    if (!net.extra.empty()) {
      out << "  " << net.extra << "\n";
    }
    out << ";\n";
  }
  out << "END NETS\n";
  writeSections(out, design, "NETS");
  out << "END DESIGN\n";
}

}  // namespace orvalen
