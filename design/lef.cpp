/*
 * Reads LEF text into a `LefLibrary` in one forward pass over tokens, merges such libraries and
 * looks up their parts by name. `read` takes the keyword that opens a statement or block and hands
 * over to a reader that consumes everything through its end, so each reader must leave the stream
 * at the start of the next statement. Unrecognised statements are skipped, while malformed ones
 * among those it reads go to `tokens_.fail`, and the code after such a call relies on it not
 * returning. Pin coordinates are final only once their whole macro has been read.
 */
#include "design/lef.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "design/lefdef_tokens.h"
#include "design/text_input.h"

namespace orvalen {
namespace {

using Token = LefDefTokens::Token;

// Lengths beyond this many microns (a metre) are no cell library's.
constexpr double kLargestLength = 1e6;

// One reader serves one file: the name sets find duplicates across all of it, and `read` moves the
// library out, so it is to be called once.
class LefReader {
 public:
  LefReader(std::istream& in, const std::string& fileName) : tokens_(in, fileName) {}

  LefLibrary read() {
    // Running out of tokens between statements also ends the loop, so a file without END LIBRARY
    // is accepted.
    while (auto token = tokens_.next()) {
      if (isKeyword(*token, "END")) {
        const Token what = tokens_.need("LIBRARY");
        if (!isKeyword(what, "LIBRARY")) {
          tokens_.fail(what, "expected END LIBRARY, not END " + wordText(what));
        }
        break;  // what follows END LIBRARY is no part of the library
      }
      if (isKeyword(*token, "UNITS")) {
        readUnits();
      } else if (isKeyword(*token, "MANUFACTURINGGRID")) {
        library_.manufacturingGrid = length(tokens_.need("a grid"), false);
        semicolon();
      } else if (isKeyword(*token, "LAYER")) {
        readLayer();
      } else if (isKeyword(*token, "SITE")) {
        readSite();
      } else if (isKeyword(*token, "MACRO")) {
        readMacro();
      } else if (isKeyword(*token, "VIA") || isKeyword(*token, "VIARULE") ||
                 isKeyword(*token, "NONDEFAULTRULE") || isKeyword(*token, "ARRAY")) {
        // These blocks close with their own name, so the name has to be read before the block can
        // be skipped.
        const Token name = tokens_.need("a name");
        skipBlock(name.text, *token);
      } else if (isKeyword(*token, "SPACING") || isKeyword(*token, "PROPERTYDEFINITIONS") ||
                 isKeyword(*token, "IRDROP") || isKeyword(*token, "NOISETABLE") ||
                 isKeyword(*token, "CORRECTIONTABLE")) {
        // These blocks have no name and close with their keyword, as in END SPACING, so the
        // keyword serves as the block's name.
        skipBlock(upperCase(token->text), *token);
      } else if (isKeyword(*token, "BEGINEXT")) {
        skipExtension(*token);
      } else if (token->quoted || token->text == ";") {
        // Neither a string nor a lone ';' can open a statement. Skipping from a stray ';' would
        // swallow the statement after it, so it is refused instead.
        tokens_.fail(*token, "expected a statement, not " + wordText(*token));
      } else {
        tokens_.skipStatement();
      }
    }
    return std::move(library_);
  }

 private:
  // Turns a token into a finite number of at most `kLargestLength` in size, either sign. A quoted
  // number is refused, because a string is not a numeric value here.
  double number(const Token& token, std::string_view what) {
    const auto value = token.quoted ? std::nullopt : parseRealNumber(token.text);
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kLargestLength) {
      tokens_.fail(token, "expected " + std::string(what) + ", not " + wordText(token));
    }
    return *value;
  }
  // Sizes, pitches and widths must not be negative, but coordinates such as ORIGIN and shape
  // corners may be, so the caller says which it is reading.
  double length(const Token& token, bool mayBeNegative) {
    const double value = number(token, "a length in microns");
    if (!mayBeNegative && value < 0) {
      tokens_.fail(token, "a length below 0: " + wordText(token));
    }
    return value;
  }
  void semicolon() {
    const Token token = tokens_.need("';'");
    if (token.quoted || token.text != ";") {
      tokens_.fail(token, "expected ';', not " + wordText(token));
    }
  }
  // The words up to ';', joined by blanks.
  std::string words() {
    std::string text;
    for (;;) {
      const Token token = tokens_.need("';'");
      // Only an unquoted ';' ends the statement; a quoted one is kept as text. CLASS CORE SPACER ;
      // gives "CORE SPACER", and a statement without words gives an empty string.
      if (!token.quoted && token.text == ";") {
        return text;
      }
      text += (text.empty() ? "" : " ") + token.text;
    }
  }
  // Guards against a missing name: in "LAYER ;" the ';' would otherwise be taken as the layer's
  // name and the rest of the block misread.
  void name(const Token& token, std::string_view what) {
    if (token.quoted || token.text == ";") {
      tokens_.fail(token, "expected " + std::string(what) + ", not " + wordText(token));
    }
  }
  // "END name" closes the block `name` opened at `opened`.
  bool ends(const Token& token, const std::string& blockName, const Token& opened) {
    // A token other than END is left for the caller to interpret, and nothing more is read. After
    // END the name must follow, in any letter case.
    if (!isKeyword(token, "END")) {
      return false;
    }
    const Token closing = tokens_.need("END " + blockName);
    if (closing.text != blockName && upperCase(closing.text) != upperCase(blockName)) {
      tokens_.fail(closing, "expected END " + blockName + " for the block of line " +
                                std::to_string(opened.line) + ", not END " + wordText(closing));
    }
    return true;
  }
  // A block read past: words up to "END name"; inner blocks end with other names.
  void skipBlock(const std::string& blockName, const Token& opened) {
    for (;;) {
      // `next` is used instead of `need` so that a file ending here can be reported with the
      // block's name and opening line. The line number -1 marks that end.
      const Token token = tokens_.next().value_or(Token{"", -1, false});
      if (token.line < 0) {
        tokens_.fail(tokens_.line(), "the file ends inside the block " + quoted(blockName) +
                                         " of line " + std::to_string(opened.line));
      }
      if (isKeyword(token, "END")) {
        const Token closing = tokens_.need("a name");
        if (closing.text == blockName || upperCase(closing.text) == upperCase(blockName)) {
          return;
        }
      }
    }
  }
  // An extension ends at ENDEXT alone, with no name. The words between are not interpreted, so an
  // END among them has no effect.
  void skipExtension(const Token& opened) {
    for (;;) {
      const auto token = tokens_.next();
      if (!token) {
        tokens_.fail(tokens_.line(),
                     "the file ends inside the BEGINEXT of line " + std::to_string(opened.line));
      }
      if (isKeyword(*token, "ENDEXT")) {
        return;
      }
    }
  }
  // Names are compared exactly as written, so "M1" and "m1" are two different layers, although
  // `ends` accepts either spelling to close a block.
  void unique(std::set<std::string>& names, const Token& token, std::string_view kind) {
    if (!names.insert(token.text).second) {
      tokens_.fail(token, "a second " + std::string(kind) + " " + quoted(token.text));
    }
  }

  void readUnits() {
    // `read` has already consumed the UNITS keyword, so a token is made up with the current line
    // for `ends` to quote in its message.
    const Token opened{"UNITS", tokens_.line(), false};
    for (;;) {
      const Token token = tokens_.need("END UNITS");
      if (ends(token, "UNITS", opened)) {
        return;
      }
      if (isKeyword(token, "DATABASE")) {
        const Token microns = tokens_.need("MICRONS");
        if (!isKeyword(microns, "MICRONS")) {
          tokens_.fail(microns, "expected DATABASE MICRONS, not " + wordText(microns));
        }
        const Token count = tokens_.need("a number of database units");
        const auto value = count.quoted ? std::nullopt : parseWholeNumber(count.text, 1, 1000000);
        if (!value) {
          tokens_.fail(count, "expected database units per micron from 1 to 1000000, not " +
                                  wordText(count));
        }
        library_.databaseUnitsPerMicron = *value;
        semicolon();
      } else {
        tokens_.skipStatement();
      }
    }
  }

  // PITCH and OFFSET: one value for both axes, or "x y".
  std::pair<double, double> pair() {
    const double first = length(tokens_.need("a length"), false);
    // The next token is only peeked at, because a ';' has to stay for `skipStatement`, which would
    // otherwise run on through the following statement. PITCH 0.2 ; gives 0.2 for both axes, PITCH
    // 0.2 0.3 ; gives 0.2 and 0.3.
    const Token* more = tokens_.peek();
    double second = first;
    if (more != nullptr && !more->quoted && more->text != ";" && parseRealNumber(more->text)) {
      second = length(tokens_.need("a length"), false);
    }
    tokens_.skipStatement();  // a LEF58 layer may add words
    return {first, second};
  }

  // Reads one layer through its END. Attributes may come in any order, a repeated one replaces the
  // earlier value, and one that is absent keeps the default of `LefLibrary::Layer`.
  void readLayer() {
    const Token layerName = tokens_.need("a layer name");
    name(layerName, "a layer name");
    LefLibrary::Layer layer;
    layer.name = layerName.text;
    for (;;) {
      const Token token = tokens_.need("END " + layer.name);
      if (ends(token, layer.name, layerName)) {
        break;
      }
      if (isKeyword(token, "TYPE")) {
        layer.type = upperCase(words());
      } else if (isKeyword(token, "DIRECTION")) {
        layer.direction = upperCase(words());
      } else if (isKeyword(token, "PITCH")) {
        std::tie(layer.pitchX, layer.pitchY) = pair();
      } else if (isKeyword(token, "OFFSET")) {
        std::tie(layer.offsetX, layer.offsetY) = pair();
      } else if (isKeyword(token, "WIDTH")) {
        layer.width = length(tokens_.need("a width"), false);
        semicolon();
      } else {
        tokens_.skipStatement();
      }
    }
    // The name is checked once the block has been read, and the layer is stored only if it is new.
    // Layers therefore keep the order of the file.
    unique(layerNames_, layerName, "layer");
    library_.layers.push_back(std::move(layer));
  }

  // Shared by sites and macros. Zero passes here, and it is for the caller to refuse it.
  void size(double& width, double& height) {
    width = length(tokens_.need("a width"), false);
    const Token by = tokens_.need("BY");
    if (!isKeyword(by, "BY")) {
      tokens_.fail(by, "expected SIZE WIDTH BY HEIGHT, not " + wordText(by));
    }
    height = length(tokens_.need("a height"), false);
    semicolon();
  }

  void readSite() {
    const Token siteName = tokens_.need("a site name");
    name(siteName, "a site name");
    LefLibrary::Site site;
    site.name = siteName.text;
    bool sized = false;
    for (;;) {
      const Token token = tokens_.need("END " + site.name);
      if (ends(token, site.name, siteName)) {
        break;
      }
      if (isKeyword(token, "CLASS")) {
        site.siteClass = upperCase(words());
      } else if (isKeyword(token, "SYMMETRY")) {
        site.symmetry = upperCase(words());
      } else if (isKeyword(token, "SIZE")) {
        size(site.width, site.height);
        sized = true;
      } else {
        tokens_.skipStatement();
      }
    }
    // A site needs both dimensions above 0, which is stricter than for a macro, where a SIZE only
    // has to be present.
    if (!sized || site.width <= 0 || site.height <= 0) {
      tokens_.fail(siteName, "the site " + quoted(site.name) + " has no SIZE above 0");
    }
    unique(siteNames_, siteName, "site");
    library_.sites.push_back(std::move(site));
  }

  // A bounding box that starts inside out, so that the first point added sets all four sides and
  // `empty` holds until then. Adding (1, 2) and (3, 6) gives a box centred on (2, 4).
  struct Box {
    double lowX = std::numeric_limits<double>::infinity();
    double lowY = std::numeric_limits<double>::infinity();
    double highX = -std::numeric_limits<double>::infinity();
    double highY = -std::numeric_limits<double>::infinity();
    bool empty() const { return lowX > highX; }
    void add(double x, double y) {
      lowX = std::min(lowX, x);
      lowY = std::min(lowY, y);
      highX = std::max(highX, x);
      highY = std::max(highY, y);
    }
  };

  // The numbers of a shape statement, up to ';' (MASK n and ITERATE read past).
  std::vector<double> shapeNumbers(std::string_view kind) {
    std::vector<double> values;
    bool iterate = false;
    for (;;) {
      const Token token = tokens_.need("';'");
      if (!token.quoted && token.text == ";") {
        return values;
      }
      if (isKeyword(token, "MASK")) {
        tokens_.need("a mask number");
      } else if (isKeyword(token, "ITERATE")) {
        iterate = true;
      } else if (iterate &&
                 (isKeyword(token, "DO") || isKeyword(token, "BY") || isKeyword(token, "STEP"))) {
        // The first shape of an array stands for the pin.
        tokens_.skipStatement();
        return values;
      } else if (values.size() < 2 || kind != "VIA") {
        values.push_back(length(token, true));
      }
    }
  }

  // Reads one PORT up to its nameless END. The box and first layer belong to the pin and carry
  // over from port to port, so several ports add up to one box.
  void readPort(Box& box, std::string& firstLayer, const Token& opened) {
    std::string layer;
    for (;;) {
      const Token token = tokens_.need("END");
      if (isKeyword(token, "END")) {
        return;
      }
      if (isKeyword(token, "LAYER")) {
        const Token layerName = tokens_.need("a layer name");
        name(layerName, "a layer name");
        layer = layerName.text;
        tokens_.skipStatement();
      } else if (isKeyword(token, "RECT") || isKeyword(token, "POLYGON") ||
                 isKeyword(token, "VIA")) {
        const std::string kind = upperCase(token.text);
        const std::vector<double> values = shapeNumbers(kind);
        // A rectangle has two corners, a polygon at least three points of two numbers each, and a
        // via one point. An odd count would leave an x without its y in the loop below.
        const bool fits = kind == "RECT"      ? values.size() == 4
                          : kind == "POLYGON" ? values.size() >= 6 && values.size() % 2 == 0
                                              : values.size() == 2;
        if (!fits) {
          tokens_.fail(token, "a " + kind + " of the PORT of line " + std::to_string(opened.line) +
                                  " has " + std::to_string(values.size()) + " numbers");
        }
        // Points are taken in pairs, so a polygon counts by its bounding box, and a via adds its
        // position but not its extent.
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
          box.add(values[i], values[i + 1]);
        }
        if (firstLayer.empty()) {
          firstLayer = layer;
        }
      } else {
        tokens_.skipStatement();
      }
    }
  }

  LefLibrary::Pin readPin() {
    const Token pinName = tokens_.need("a pin name");
    name(pinName, "a pin name");
    LefLibrary::Pin pin;
    pin.name = pinName.text;
    Box box;
    for (;;) {
      const Token token = tokens_.need("END " + pin.name);
      if (ends(token, pin.name, pinName)) {
        break;
      }
      if (isKeyword(token, "DIRECTION")) {
        pin.direction = upperCase(words());
      } else if (isKeyword(token, "USE")) {
        pin.use = upperCase(words());
      } else if (isKeyword(token, "PORT")) {
        readPort(box, pin.layer, token);
      } else {
        tokens_.skipStatement();
      }
    }
    // The pin's position is the centre of the box around the shapes of all its ports, still
    // without the macro's ORIGIN. Rectangles 0.1 0.2 0.3 0.4 and 0.5 0.2 0.7 0.4 give (0.4, 0.3),
    // which may lie on neither shape.
    pin.hasShape = !box.empty();
    if (pin.hasShape) {
      pin.x = (box.lowX + box.highX) / 2;
      pin.y = (box.lowY + box.highY) / 2;
    }
    return pin;
  }

  // OBS and DENSITY: statements up to a lone END.
  void skipShapes(const Token& opened) {
    for (;;) {
      const Token token = tokens_.next().value_or(Token{"", -1, false});
      if (token.line < 0) {
        tokens_.fail(tokens_.line(), "the file ends inside the " + upperCase(opened.text) +
                                         " of line " + std::to_string(opened.line));
      }
      if (isKeyword(token, "END")) {
        return;
      }
      // A lone ';' is already a whole statement. Calling `skipStatement` after it would consume
      // the next one, and possibly the END that closes the block.
      if (!(!token.quoted && token.text == ";")) {
        tokens_.skipStatement();
      }
    }
  }

  void readMacro() {
    const Token macroName = tokens_.need("a macro name");
    name(macroName, "a macro name");
    LefLibrary::Macro macro;
    macro.name = macroName.text;
    // Pin names need to be unique only within their macro, so this set starts empty for each one.
    std::set<std::string> pinNames;
    for (;;) {
      const Token token = tokens_.need("END " + macro.name);
      if (ends(token, macro.name, macroName)) {
        break;
      }
      if (isKeyword(token, "CLASS")) {
        macro.macroClass = upperCase(words());
      } else if (isKeyword(token, "SIZE")) {
        size(macro.width, macro.height);
        macro.hasSize = true;
      } else if (isKeyword(token, "SYMMETRY")) {
        macro.symmetry = upperCase(words());
      } else if (isKeyword(token, "SITE")) {
        const Token site = tokens_.need("a site name");
        name(site, "a site name");
        macro.site = site.text;
        tokens_.skipStatement();
      } else if (isKeyword(token, "ORIGIN")) {
        macro.originX = length(tokens_.need("an x"), true);
        macro.originY = length(tokens_.need("a y"), true);
        semicolon();
      } else if (isKeyword(token, "FOREIGN")) {
        const Token foreign = tokens_.need("a cell name");
        name(foreign, "a cell name");
        macro.foreign = foreign.text;
        const Token* more = tokens_.peek();
        // The offset is optional, but a word other than ';' after the name must begin a full x and
        // y. An orientation without a point is therefore refused.
        if (more != nullptr && !more->quoted && more->text != ";") {
          macro.foreignX = length(tokens_.need("an x"), true);
          macro.foreignY = length(tokens_.need("a y"), true);
        }
        tokens_.skipStatement();  // and its orientation
      } else if (isKeyword(token, "PIN")) {
        const Token* at = tokens_.peek();
        // The name token is copied before `readPin` consumes it, so that a duplicate is reported
        // where the pin's name stands. If the file ends here, the PIN token stands in and
        // `readPin` fails on the missing name.
        const Token pinToken = at != nullptr ? *at : token;
        LefLibrary::Pin pin = readPin();
        unique(pinNames, pinToken, "pin of " + quoted(macro.name) + ":");
        macro.pins.push_back(std::move(pin));
      } else if (isKeyword(token, "OBS") || isKeyword(token, "DENSITY")) {
        skipShapes(token);
      } else {
        tokens_.skipStatement();
      }
    }
    if (!macro.hasSize) {
      tokens_.fail(macroName, "the macro " + quoted(macro.name) + " has no SIZE");
    }
    // From the lower-left corner, once ORIGIN and SIZE are known wherever
    // they stand; a pin without shapes at the centre.
    for (LefLibrary::Pin& pin : macro.pins) {
      // With ORIGIN 0.5 0, a pin centred at (0.4, 0.3) moves to (0.9, 0.3). In a macro of SIZE 2
      // BY 3, a pin without shapes is put at (1, 1.5), and `hasShape` tells the two cases apart.
      pin.x = pin.hasShape ? pin.x + macro.originX : macro.width / 2;
      pin.y = pin.hasShape ? pin.y + macro.originY : macro.height / 2;
    }
    unique(macroNames_, macroName, "macro");
    library_.macros.push_back(std::move(macro));
  }

  LefDefTokens tokens_;
  LefLibrary library_;
  std::set<std::string> layerNames_;
  std::set<std::string> siteNames_;
  std::set<std::string> macroNames_;
};

// A linear search that returns the first exact, case-sensitive match, or null when there is none.
// The pointer leads into the vector itself, so adding to that vector may invalidate it.
template <typename Thing>
const Thing* findNamed(const std::vector<Thing>& things, const std::string& name) {
  const auto found = std::find_if(things.begin(), things.end(),
                                  [&](const Thing& thing) { return thing.name == name; });
  return found != things.end() ? &*found : nullptr;
}

}  // namespace

const LefLibrary::Pin* LefLibrary::Macro::findPin(const std::string& pinName) const {
  return findNamed(pins, pinName);
}
const LefLibrary::Layer* LefLibrary::findLayer(const std::string& layerName) const {
  return findNamed(layers, layerName);
}
const LefLibrary::Site* LefLibrary::findSite(const std::string& siteName) const {
  return findNamed(sites, siteName);
}
const LefLibrary::Macro* LefLibrary::findMacro(const std::string& macroName) const {
  return findNamed(macros, macroName);
}

// The result is moved out of a temporary reader. On a format error no partly read library is
// returned.
LefLibrary readLef(std::istream& in, const std::string& fileName) {
  return LefReader(in, fileName).read();
}

// Adds to `library` what it lacks from `more`, so on a clash of names the earlier definition stays
// whole and nothing within it is combined. `moreName` serves only the message.
void mergeLef(LefLibrary& library, const LefLibrary& more, const std::string& moreName) {
  // 0 stands for no value given: 0 with 2000 becomes 2000, 2000 with 0 stays, and 1000 with 2000
  // throws. The check comes first, so `library` is unchanged when it throws.
  if (library.databaseUnitsPerMicron == 0) {
    library.databaseUnitsPerMicron = more.databaseUnitsPerMicron;
  } else if (more.databaseUnitsPerMicron != 0 &&
             more.databaseUnitsPerMicron != library.databaseUnitsPerMicron) {
    throw FormatError(moreName + ": DATABASE MICRONS " +
                      std::to_string(more.databaseUnitsPerMicron) + ", where an earlier LEF has " +
                      std::to_string(library.databaseUnitsPerMicron));
  }
  // Unlike the database units, a differing grid is no error; the first one above 0 is kept.
  if (library.manufacturingGrid == 0) {
    library.manufacturingGrid = more.manufacturingGrid;
  }
  // New layers go after the existing ones in their own order, so the order in which files are
  // merged decides the order of the layers. The search also sees entries just added, so a name
  // repeated within `more` is taken once.
  for (const auto& layer : more.layers) {
    if (library.findLayer(layer.name) == nullptr) {
      library.layers.push_back(layer);
    }
  }
  for (const auto& site : more.sites) {
    if (library.findSite(site.name) == nullptr) {
      library.sites.push_back(site);
    }
  }
  for (const auto& macro : more.macros) {
    if (library.findMacro(macro.name) == nullptr) {
      library.macros.push_back(macro);
    }
  }
}

}  // namespace orvalen
