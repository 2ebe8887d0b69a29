/*
 * Reads structural Verilog and flattens its module tree into one netlist of one-bit nets. The
 * parser pulls tokens from the lexer and keeps modules with their names unresolved; then the top
 * is taken from the options or found by topOf(), and the flattener walks down from it, making a
 * net for each signal bit and joining nets that assigns and ports connect. Nets get their final
 * numbers after the last join. What cannot be read throws a VerilogFault, which readVerilog turns
 * into its error text. The limits are checked on the file and again on the flattened design, since
 * a short file can unfold into a large one.
 */
#include "design/verilog.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace orvalen {
namespace {

// A fault of the file, raised where it is found and caught at readVerilog.
struct VerilogFault {
  // The finished message, with the file's name in it; readVerilog passes it on unchanged.
  std::string message;
};

// A kSymbol is one character. A kNumber may be plain or based (4'b1010), told apart by the
// apostrophe in its text.
enum class TokenKind { kEnd, kName, kNumber, kSymbol };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  // A name without its backslash, a number without blanks and underscores, and nothing at the end
  // of the file.
  std::string text;
  bool escaped = false;  // a name written \name, never a keyword
  std::int64_t line = 0;
};

// '$' is left out here; Lexer::next() accepts it as a first character by itself.
bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isNameChar(char c) {
  return isNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// A line feed needs no test, since TextInput::next() takes it off.
bool isBlank(char c) {
  return kBlanks.find(c) != std::string_view::npos;
}

// Tokens from the input's lines, one line held at a time.
class Lexer {
 public:
  explicit Lexer(TextInput& input) : input_(input) {}

  // Loops because an attribute yields no token. Once the input is used up, further calls give kEnd
  // again, so the parser may look at the end more than once.
  Token next() {
    for (;;) {
      if (!skipSpaceAndComments()) {
        // Three causes bring us here, and the order tells them apart: a failed read first, since
        // it too can stop inside a comment, then an open comment, then the true end.
        if (input_.failed()) {
          throw VerilogFault{input_.error()};
        }
        if (inComment_) {
          throw VerilogFault{input_.name() + " line " + std::to_string(commentLine_) +
                             ": a comment /* that never ends"};
        }
        return Token{TokenKind::kEnd, "", false, input_.lineNumber()};
      }
      Token token{TokenKind::kSymbol, "", false, input_.lineNumber()};
      const char c = line_[at_];
      // An escaped name runs to the next blank or the line's end, whatever it holds: \a[0] is one
      // name, not a bit of a.
      if (c == '\\') {
        std::size_t end = at_ + 1;
        while (end < line_.size() && !isBlank(line_[end])) {
          ++end;
        }
        if (end == at_ + 1) {
          fault("an escaped name with no characters");
        }
        token.kind = TokenKind::kName;
        token.escaped = true;
        token.text = line_.substr(at_ + 1, end - at_ - 1);
        at_ = end;
        return token;
      }
      if (isNameStart(c) || c == '$') {
        std::size_t end = at_ + 1;
        while (end < line_.size() && isNameChar(line_[end])) {
          ++end;
        }
        token.kind = TokenKind::kName;
        token.text = line_.substr(at_, end - at_);
        at_ = end;
        return token;
      }
      // An apostrophe may open a number with no size, as in 'h1F.
      if (isDigit(c) || c == '\'') {
        token.kind = TokenKind::kNumber;
        token.text = number();
        return token;
      }
      // "(*)" is not the start of an attribute; its '(' goes on as a plain symbol.
      if (c == '(' && at_ + 1 < line_.size() && line_[at_ + 1] == '*' &&
          !(at_ + 2 < line_.size() && line_[at_ + 2] == ')')) {
        skipAttribute();
        continue;
      }
      if (c == '"') {
        fault("a string, which no structural netlist holds");
      }
      token.text = std::string(1, c);
      ++at_;
      return token;
    }
  }

  [[noreturn]] void fault(std::string_view what) const { throw VerilogFault{input_.atLine(what)}; }

 private:
  // False at the end of the input.
  bool skipSpaceAndComments() {
    // Each turn passes one blank, comment or line, and true is returned with at_ on the first
    // character of a token.
    for (;;) {
      // This holds at the start too (an empty line_ and at_ 0), so the first call fetches the
      // first line.
      if (at_ >= line_.size()) {
        if (!input_.next(line_)) {
          return false;
        }
        at_ = 0;
        // Inside a comment a leading ` is comment text, and the line must still be searched for
        // its end.
        if (!inComment_) {
          const std::string_view text = trimmed(line_);
          // A compiler directive (`timescale, `default_nettype) holds the line.
          if (!text.empty() && text.front() == '`') {
            at_ = line_.size();
          }
        }
        continue;
      }
      if (inComment_) {
        const std::size_t end = line_.find("*/", at_);
        if (end == std::string::npos) {
          at_ = line_.size();
          continue;
        }
        inComment_ = false;
        at_ = end + 2;
        continue;
      }
      const char c = line_[at_];
      if (isBlank(c)) {
        ++at_;
        continue;
      }
      if (c == '/' && at_ + 1 < line_.size() && line_[at_ + 1] == '/') {
        at_ = line_.size();
        continue;
      }
      if (c == '/' && at_ + 1 < line_.size() && line_[at_ + 1] == '*') {
        inComment_ = true;
        // Kept for the message, because by the time an open comment is noticed the input stands at
        // its last line.
        commentLine_ = input_.lineNumber();
        at_ += 2;
        continue;
      }
      return true;
    }
  }

  // An attribute may run over several lines, so the line where it began is kept for the message.
  // Its text is passed over without a look at comments or strings.
  void skipAttribute() {
    const std::int64_t start = input_.lineNumber();
    at_ += 2;
    for (;;) {
      const std::size_t end = line_.find("*)", at_);
      if (end != std::string::npos) {
        at_ = end + 2;
        return;
      }
      if (!input_.next(line_)) {
        if (input_.failed()) {
          throw VerilogFault{input_.error()};
        }
        throw VerilogFault{input_.name() + " line " + std::to_string(start) +
                           ": an attribute (* that never ends"};
      }
      at_ = 0;
    }
  }

  // [size] ['base digits]: the text without blanks and underscores.
  std::string number() {
    // "8 'hF_F" gives "8'hFF" and "4'sb1010" gives "4'b1010": the sign mark is dropped, the base
    // is made lower case and the digits keep theirs.
    std::string text;
    while (at_ < line_.size() && (isDigit(line_[at_]) || line_[at_] == '_')) {
      if (line_[at_] != '_') {
        text += line_[at_];
      }
      ++at_;
    }
    // Looks past blanks without moving at_, so a plain number ends right after its digits when no
    // apostrophe follows.
    std::size_t look = at_;
    while (look < line_.size() && isBlank(line_[look])) {
      ++look;
    }
    if (look >= line_.size() || line_[look] != '\'') {
      return text;
    }
    at_ = look + 1;
    text += '\'';
    if (at_ < line_.size() && (line_[at_] == 's' || line_[at_] == 'S')) {
      ++at_;
    }
    if (at_ >= line_.size()) {
      fault("a number with no base after '");
    }
    // Setting bit 0x20 makes a letter lower case, so constant() has one form of each base to
    // compare.
    text += static_cast<char>(line_[at_] | 0x20);
    ++at_;
    while (at_ < line_.size() && isBlank(line_[at_])) {
      ++at_;
    }
    // Takes letters of any kind; whether a digit suits the base is decided in Parser::constant().
    while (at_ < line_.size() && (isNameChar(line_[at_]) || line_[at_] == '?')) {
      if (line_[at_] != '_') {
        text += line_[at_];
      }
      ++at_;
    }
    return text;
  }

  TextInput& input_;
  std::string line_;
  std::size_t at_ = 0;
  // Outlives a line, so a comment can span several of them.
  bool inComment_ = false;
  std::int64_t commentLine_ = 0;
};

using Direction = VerilogNetlist::Direction;

// How many candidates topOf() names in its message before it only counts the rest.
constexpr std::size_t kShownTops = 5;

// Bits are written from the left (most significant) bit.
enum class Bit : char { kZero, kOne, kX, kZ };

// A name, a bit or a part of it, or a constant, as the file writes it; the
// names are resolved once every declaration of the module is read.
struct Part {
  std::string name;  // empty for a constant
  // Without it the part is the whole signal. With it, left and right are the indices as written,
  // and a[3] has 3 in both.
  bool select = false;
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::vector<Bit> constant;
  std::int64_t line = 0;
};
using Expression = std::vector<Part>;

// One declared signal of a module; repeated declarations of a name are merged into one by
// Parser::declare().
struct Signal {
  std::string name;
  std::optional<Direction> direction;
  // Tells [0:0] from no range at all: both are one bit wide, but the first is named a[0] and can
  // be selected from.
  bool bus = false;
  std::int64_t left = 0;
  std::int64_t right = 0;
  std::optional<Bit> supply;  // supply0, supply1
  std::int64_t line = 0;

  // The range may run either way: [7:0] and [0:7] are both 8 bits wide.
  std::int64_t width() const { return bus ? (left > right ? left - right : right - left) + 1 : 1; }
  // The offset from the left bit of bit `index`, nothing outside the range.
  std::optional<std::int64_t> offsetOf(std::int64_t index) const {
    // A signal with no range has no bit to select, so even a[0] gives nothing and the caller
    // refuses it.
    if (!bus) {
      return std::nullopt;
    }
    // Bit 5 lies at offset 2 in [7:0] and at offset 5 in [0:7].
    if (left >= right) {
      return index <= left && index >= right ? std::optional(left - index) : std::nullopt;
    }
    return index >= left && index <= right ? std::optional(index - left) : std::nullopt;
  }
  // The reverse of offsetOf(): offset 1 of a[7:4] is a[6].
  std::string bitName(std::int64_t offset) const {
    if (!bus) {
      return name;
    }
    const std::int64_t index = left >= right ? left - offset : left + offset;
    return name + "[" + std::to_string(index) + "]";
  }
};

struct InstanceText {
  std::string cell;
  std::string name;
  // When set, the pin names in `connections` are empty and the position of an entry says which
  // port it is.
  bool byOrder = false;
  std::vector<std::pair<std::string, Expression>> connections;  // empty expression: open
  std::int64_t line = 0;
};

struct Assignment {
  Expression left;
  Expression right;
  std::int64_t line = 0;
};

// portOrder lists the header's names, which may have no Signal until the body declares them.
// byName gives the place of a name in `signals`, so entries there must not be moved or removed.
struct Module {
  std::string name;
  std::int64_t line = 0;
  std::vector<std::string> portOrder;
  std::vector<Signal> signals;
  std::map<std::string, std::size_t, std::less<>> byName;
  std::vector<InstanceText> instances;
  std::vector<Assignment> assignments;
};

// Not told apart from names by the lexer. As plain words they are refused both at the start of an
// item and where a name is expected; written with a backslash they are ordinary names.
const std::set<std::string_view> kRefused = {
    "always",    "initial",     "function",  "task",    "generate", "parameter", "localparam",
    "defparam",  "specify",     "genvar",    "integer", "real",     "time",      "event",
    "primitive", "table",       "begin",     "for",     "if",       "case",      "fork",
    "always_ff", "always_comb", "interface", "package", "class",    "typedef"};

// declarationRange() passes over whichever of these is written, so the kinds are not told apart
// later.
const std::set<std::string_view> kNetKinds = {"wire", "reg",  "tri",  "wand",
                                              "wor",  "tri0", "tri1", "logic"};

class Parser {
 public:
  // Reads one token ahead: token_ is the next one not yet used, and the methods below rely on
  // that. The constructor can therefore already throw.
  Parser(TextInput& input, const VerilogLimits& limits)
      : lexer_(input), input_(input), limits_(limits) {
    advance();
  }

  std::vector<Module> modules() {
    std::vector<Module> result;
    std::set<std::string, std::less<>> names;
    while (token_.kind != TokenKind::kEnd) {
      if (!isKeyword("module") && !isKeyword("macromodule")) {
        fault("expected module, found " + describe(token_));
      }
      Module module = moduleText();
      // Names must be unique because the flattener finds modules by name. The fault gives the
      // module's own line, as token_ is past its endmodule by now.
      if (!names.insert(module.name).second) {
        throw VerilogFault{at(module.line, "module " + module.name + " is defined twice")};
      }
      result.push_back(std::move(module));
    }
    if (result.empty()) {
      throw VerilogFault{input_.name() + ": no module"};
    }
    return result;
  }

 private:
  std::string at(std::int64_t line, std::string_view what) const {
    return input_.name() + " line " + std::to_string(line) + ": " + std::string(what);
  }
  // Blames the line of the token at hand. Where an earlier line is at fault, the callers throw
  // with at() instead.
  [[noreturn]] void fault(std::string_view what) const {
    throw VerilogFault{at(token_.line, what)};
  }
  // Puts back the backslash the lexer took off, so the message shows the name as the file writes
  // it.
  static std::string describe(const Token& token) {
    switch (token.kind) {
      case TokenKind::kEnd:
        return "the end of the file";
      case TokenKind::kName:
        return quoted((token.escaped ? "\\" : "") + token.text);
      default:
        return quoted(token.text);
    }
  }
  // Overwrites token_, so a text or line still needed must be taken out before the call.
  void advance() { token_ = lexer_.next(); }
  // An escaped name does not match, so \module can name a signal.
  bool isKeyword(std::string_view word) const {
    return token_.kind == TokenKind::kName && !token_.escaped && token_.text == word;
  }
  bool isSymbol(char c) const {
    return token_.kind == TokenKind::kSymbol && token_.text.size() == 1 && token_.text[0] == c;
  }
  void expect(char c) {
    if (!isSymbol(c)) {
      fault(std::string("expected '") + c + "', found " + describe(token_));
    }
    advance();
  }
  // Takes the name and moves past it. `what` says in the message what was looked for.
  std::string name(std::string_view what) {
    if (token_.kind != TokenKind::kName) {
      fault("expected " + std::string(what) + ", found " + describe(token_));
    }
    if (!token_.escaped && (kRefused.contains(token_.text) || kNetKinds.contains(token_.text))) {
      fault("expected " + std::string(what) + ", found the keyword " + token_.text);
    }
    std::string text = std::move(token_.text);
    advance();
    return text;
  }
  // For ranges, selects and replication counts. A based number such as 4'd3 is refused, and the
  // bound of 2^40 keeps a difference of two indices far from overflow.
  std::int64_t index() {
    if (token_.kind != TokenKind::kNumber || token_.text.find('\'') != std::string::npos) {
      fault("expected a whole number, found " + describe(token_));
    }
    const auto value = parseWholeNumber(token_.text, 0, std::int64_t{1} << 40);
    if (!value) {
      fault("the number " + quoted(token_.text) + " is out of range");
    }
    advance();
    return *value;
  }
  // Called before an item is read, so that "always" is explained as behaviour and not taken for
  // the name of a cell.
  void refuseBehaviour() const {
    if (token_.kind == TokenKind::kName && !token_.escaped && kRefused.contains(token_.text)) {
      fault("'" + token_.text +
            "' is not read: only structural netlists are (synthesise the design first)");
    }
  }

  // Entered with token_ on the module keyword and left with it past endmodule.
  Module moduleText() {
    advance();
    Module module;
    module.line = token_.line;
    module.name = name("the module's name");
    if (isSymbol('#')) {
      fault("parameters are not read: only structural netlists are");
    }
    if (isSymbol('(')) {
      advance();
      header(module);
      expect(')');
    }
    expect(';');
    // item() either uses up tokens or throws, so the loop ends at endmodule or at the end of the
    // file.
    while (!isKeyword("endmodule")) {
      if (token_.kind == TokenKind::kEnd) {
        throw VerilogFault{at(module.line, "module " + module.name + " has no endmodule")};
      }
      item(module);
    }
    advance();
    return module;
  }

  // The header's port list: names alone, or declarations with directions.
  void header(Module& module) {
    if (isSymbol(')')) {
      return;
    }
    std::optional<Direction> direction;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    bool first = true;
    for (;;) {
      // A direction holds for the ports after it until the next one: "input [3:0] a, b, output y"
      // makes a and b four bits wide and y one.
      if (const auto given = directionKeyword()) {
        direction = given;
        advance();
        // Set afresh with each direction, even to nothing, so that y above does not inherit [3:0].
        range = declarationRange();
      } else if (first) {
        direction.reset();
      }
      if (isSymbol('.')) {
        fault("named ports in a module's header are not read");
      }
      const std::int64_t line = token_.line;
      std::string port = name("a port's name");
      // In a header of bare names there is no direction yet; the body declares the port, and here
      // just its place is kept.
      if (direction) {
        declare(module, port, direction, range, std::nullopt, line);
      }
      module.portOrder.push_back(std::move(port));
      first = false;
      if (!isSymbol(',')) {
        return;
      }
      advance();
    }
  }

  // Looks without moving on; the callers advance when it gives a direction.
  std::optional<Direction> directionKeyword() const {
    if (isKeyword("input")) {
      return Direction::kInput;
    }
    if (isKeyword("output")) {
      return Direction::kOutput;
    }
    if (isKeyword("inout")) {
      return Direction::kInout;
    }
    return std::nullopt;
  }

  // [wire|reg] [signed] [[msb:lsb]] after a direction or a net kind.
  std::optional<std::pair<std::int64_t, std::int64_t>> declarationRange() {
    while (
        token_.kind == TokenKind::kName && !token_.escaped &&
        (kNetKinds.contains(token_.text) || token_.text == "signed" || token_.text == "unsigned")) {
      advance();
    }
    if (!isSymbol('[')) {
      // No range means a single bit, which differs from a range of one bit.
      return std::nullopt;
    }
    advance();
    const std::int64_t left = index();
    expect(':');
    const std::int64_t right = index();
    expect(']');
    return std::pair(left, right);
  }

  // Adds the signal, or merges it into an earlier declaration of the same name in the module.
  void declare(Module& module, const std::string& signalName, std::optional<Direction> direction,
               std::optional<std::pair<std::int64_t, std::int64_t>> range,
               std::optional<Bit> supply, std::int64_t line) {
    Signal signal;
    signal.name = signalName;
    signal.direction = direction;
    signal.supply = supply;
    signal.line = line;
    if (range) {
      signal.bus = true;
      signal.left = range->first;
      signal.right = range->second;
    }
    // Runs over the whole file, and a repeated declaration counts again. Checking here stops a
    // huge range before a net is made for each of its bits.
    bits_ += signal.width();
    if (bits_ > limits_.bits) {
      throw VerilogFault{
          at(line, "more than " + std::to_string(limits_.bits) + " bits of signals in the file")};
    }
    const auto found = module.byName.find(signalName);
    if (found == module.byName.end()) {
      module.byName.emplace(signalName, module.signals.size());
      module.signals.push_back(std::move(signal));
      return;
    }
    // "output [3:0] y; wire [3:0] y;" declares one signal twice.
    Signal& known = module.signals[found->second];
    // The ranges must agree in both ends, so [3:0] and [0:3] do not match even though both have
    // four bits.
    if (known.bus != signal.bus ||
        (known.bus && (known.left != signal.left || known.right != signal.right))) {
      throw VerilogFault{at(line, signalName + " is declared again with another range (line " +
                                      std::to_string(known.line) + ")")};
    }
    // A declaration without a direction may come before or after the one that gives it, but two
    // directions for one name are refused.
    if (direction) {
      if (known.direction) {
        throw VerilogFault{at(line, signalName + " is given a direction twice (line " +
                                        std::to_string(known.line) + ")")};
      }
      known.direction = direction;
    }
    if (supply) {
      known.supply = supply;
    }
  }

  void item(Module& module) {
    // Comes first because a refused word is a name token and would otherwise reach instances()
    // below.
    refuseBehaviour();
    if (const auto direction = directionKeyword()) {
      advance();
      declarations(module, direction, std::nullopt);
      return;
    }
    if (isKeyword("supply0") || isKeyword("supply1")) {
      // Read before advance(), which replaces the token that isKeyword() looks at.
      const Bit bit = isKeyword("supply0") ? Bit::kZero : Bit::kOne;
      advance();
      declarations(module, std::nullopt, bit);
      return;
    }
    if (token_.kind == TokenKind::kName && !token_.escaped && kNetKinds.contains(token_.text)) {
      // There is no advance() here: declarationRange() passes over the net kind itself.
      declarations(module, std::nullopt, std::nullopt);
      return;
    }
    if (isKeyword("assign")) {
      advance();
      // "assign a = b, c = d;" gives two assignments, each with its own line.
      for (;;) {
        Assignment assignment;
        assignment.line = token_.line;
        assignment.left = expression(0);
        expect('=');
        assignment.right = expression(0);
        module.assignments.push_back(std::move(assignment));
        if (!isSymbol(',')) {
          break;
        }
        advance();
      }
      expect(';');
      return;
    }
    // A name that is none of the words above is taken for a cell's name.
    if (token_.kind == TokenKind::kName) {
      instances(module);
      return;
    }
    fault("expected a declaration, an assign or an instance, found " + describe(token_));
  }

  void declarations(Module& module, std::optional<Direction> direction, std::optional<Bit> supply) {
    // One range serves the whole list: "wire [3:0] a, b;" makes both four bits wide.
    const auto range = declarationRange();
    for (;;) {
      const std::int64_t line = token_.line;
      const std::string signalName = name("a signal's name");
      declare(module, signalName, direction, range, supply, line);
      // A range after the name would make an array; the signal's own range stands before the name.
      if (isSymbol('[')) {
        fault("arrays of signals are not read");
      }
      if (isSymbol('=')) {
        // wire a = b; is a declaration and an assign.
        advance();
        Assignment assignment;
        assignment.line = line;
        // No select is set, so the left side is the whole signal, whatever its width.
        Part part;
        part.name = signalName;
        part.line = line;
        assignment.left.push_back(std::move(part));
        assignment.right = expression(0);
        module.assignments.push_back(std::move(assignment));
      }
      if (!isSymbol(',')) {
        break;
      }
      advance();
    }
    expect(';');
  }

  void instances(Module& module) {
    // Holds just the cell's name, which "INV u1(...), u2(...);" shares among its instances.
    InstanceText pattern;
    pattern.cell = name("a cell's name");
    if (isSymbol('#')) {
      advance();
      // The parameters of an instance are passed over and not kept.
      skipParenthesised();
    }
    for (;;) {
      InstanceText instance;
      instance.cell = pattern.cell;
      instance.line = token_.line;
      instance.name = name("an instance's name");
      if (isSymbol('[')) {
        fault("arrays of instances are not read");
      }
      expect('(');
      connections(instance);
      expect(')');
      // Counts instances as the file writes them; the flattener counts again, since a module used
      // twice places its cells twice.
      if (++instanceTexts_ > limits_.instances) {
        fault("more than " + std::to_string(limits_.instances) + " instances");
      }
      module.instances.push_back(std::move(instance));
      if (!isSymbol(',')) {
        break;
      }
      advance();
    }
    expect(';');
  }

  void connections(InstanceText& instance) {
    // "()" leaves no connections, and byOrder stays false.
    if (isSymbol(')')) {
      return;
    }
    // The first connection sets the style, and the loop refuses one of the other style.
    instance.byOrder = !isSymbol('.');
    std::set<std::string, std::less<>> pins;
    for (;;) {
      if (instance.byOrder) {
        if (isSymbol('.')) {
          fault("connections by name and by order mixed in instance " + instance.name);
        }
        Expression connected;
        // "(a, , b)" leaves the second place open. The empty expression is still stored, so that b
        // keeps the third place.
        if (!isSymbol(',') && !isSymbol(')')) {
          connected = expression(0);
        }
        instance.connections.emplace_back("", std::move(connected));
      } else {
        if (!isSymbol('.')) {
          fault("connections by name and by order mixed in instance " + instance.name);
        }
        advance();
        const std::int64_t line = token_.line;
        std::string pin = name("a pin's name");
        if (!pins.insert(pin).second) {
          throw VerilogFault{
              at(line, "pin " + pin + " of instance " + instance.name + " is connected twice")};
        }
        expect('(');
        Expression connected;
        // ".Q()" names a pin that is left open, kept as an empty expression.
        if (!isSymbol(')')) {
          connected = expression(0);
        }
        expect(')');
        instance.connections.emplace_back(std::move(pin), std::move(connected));
      }
      if (!isSymbol(',')) {
        return;
      }
      advance();
    }
  }

  // Leaves token_ just past the parenthesis that closes the first one.
  void skipParenthesised() {
    expect('(');
    std::int32_t depth = 1;
    while (depth > 0) {
      // The lexer repeats kEnd, so without this test an unclosed list would loop for ever.
      if (token_.kind == TokenKind::kEnd) {
        fault("a parameter list that never ends");
      }
      if (isSymbol('(')) {
        ++depth;
      } else if (isSymbol(')')) {
        --depth;
      }
      advance();
    }
  }

  // Gives a flat list of parts from left to right: {a, {b, c}} becomes a, b, c. `depth` counts the
  // braces around this call, and its limit bounds the recursion.
  Expression expression(std::int32_t depth) {
    if (depth > limits_.depth) {
      fault("braces nested deeper than " + std::to_string(limits_.depth));
    }
    Expression result;
    if (isSymbol('{')) {
      advance();
      // An unsized number right after a brace can only be a replication count; 4'b0001 has an
      // apostrophe and is read as a part.
      if (token_.kind == TokenKind::kNumber && token_.text.find('\'') == std::string::npos) {
        // {N{...}}: the inner concatenation N times.
        const std::int64_t line = token_.line;
        const std::int64_t count = index();
        if (!isSymbol('{')) {
          // {4, a}: an unsized number in a concatenation.
          throw VerilogFault{at(line, "an unsized number in a concatenation")};
        }
        // The call takes the inner braces with it, so the brace expected next is the outer one.
        const Expression inner = expression(depth + 1);
        expect('}');
        // A whole signal counts as 1, because its declaration may not have been read yet; the sum
        // is a lower bound of the true width.
        std::int64_t width = 0;
        for (const Part& part : inner) {
          width += part.name.empty() ? static_cast<std::int64_t>(part.constant.size())
                                     : (part.select ? std::abs(part.left - part.right) + 1 : 1);
        }
        // Divides where a product could overflow. With a limit of 1000 bits and an inner width of
        // 3, a count of 333 passes and 334 is refused.
        if (count > 0 && width > 0 && count > limits_.bits / width) {
          throw VerilogFault{
              at(line, "a replication of more than " + std::to_string(limits_.bits) + " bits")};
        }
        // A count of 0 leaves the result empty.
        for (std::int64_t i = 0; i < count; ++i) {
          result.insert(result.end(), inner.begin(), inner.end());
        }
        return result;
      }
      for (;;) {
        Expression part = expression(depth + 1);
        result.insert(result.end(), std::make_move_iterator(part.begin()),
                      std::make_move_iterator(part.end()));
        // This limits parts, not bits, since widths of whole signals are not known here.
        if (result.size() > static_cast<std::size_t>(limits_.bits)) {
          fault("a concatenation of more than " + std::to_string(limits_.bits) + " parts");
        }
        if (!isSymbol(',')) {
          break;
        }
        advance();
      }
      expect('}');
      return result;
    }
    Part part;
    part.line = token_.line;
    if (token_.kind == TokenKind::kNumber) {
      // Decoded before advance(), while token_ still holds the line a fault would name.
      part.constant = constant(token_.text);
      advance();
    } else if (token_.kind == TokenKind::kName) {
      part.name = name("a signal's name");
      if (isSymbol('[')) {
        advance();
        part.select = true;
        part.left = index();
        // One index stands for both ends until a colon gives the second.
        part.right = part.left;
        if (isSymbol(':')) {
          advance();
          part.right = index();
        }
        expect(']');
      }
    } else {
      fault("expected a signal or a constant, found " + describe(token_));
    }
    // Checks what follows a part, so that "a & b" is refused at the operator and not read as a
    // alone.
    if (!isSymbol(',') && !isSymbol(')') && !isSymbol('}') && !isSymbol(';') && !isSymbol('=')) {
      fault("expected ',', ')' or ';', found " + describe(token_) +
            " (expressions with operators are not read)");
    }
    result.push_back(std::move(part));
    return result;
  }

  // The bits of a constant, from the left.
  std::vector<Bit> constant(const std::string& text) {
    // Without an apostrophe the number takes 32 bits: 5 becomes 29 zeros and then 1, 0, 1.
    const std::size_t quote = text.find('\'');
    if (quote == std::string::npos) {
      const auto value = parseWholeNumber(text, 0, std::numeric_limits<std::int64_t>::max());
      if (!value) {
        fault("the number " + quoted(text) + " is out of range");
      }
      return bitsOf(static_cast<std::uint64_t>(*value), 32);
    }
    // A based number with no size before the apostrophe is 32 bits wide as well.
    std::int64_t size = 32;
    if (quote > 0) {
      const auto given = parseWholeNumber(text.substr(0, quote), 1, limits_.bits);
      if (!given) {
        fault("the width of " + quoted(text) + " is out of range");
      }
      size = *given;
    }
    // The lexer puts a base character after each apostrophe, so this index exists, while the
    // digits may be missing.
    const char base = text[quote + 1];
    const std::string digits = text.substr(quote + 2);
    if (digits.empty()) {
      fault("a number with no digits: " + quoted(text));
    }
    std::vector<Bit> bits;
    if (base == 'd') {
      const auto value = parseWholeNumber(digits, 0, std::numeric_limits<std::int64_t>::max());
      if (!value) {
        // A decimal constant may be a lone x, z or ?. It becomes one bit here and is widened to
        // the full size below.
        if (digits.size() == 1 && (digits[0] == 'x' || digits[0] == 'z' || digits[0] == 'X' ||
                                   digits[0] == 'Z' || digits[0] == '?')) {
          bits.assign(1, digits[0] == 'x' || digits[0] == 'X' ? Bit::kX : Bit::kZ);
        } else {
          fault("the number " + quoted(text) + " is no decimal number in range");
        }
      } else {
        // Taken at 64 bits and then cut: 4'd9 ends as 1, 0, 0, 1.
        bits = bitsOf(static_cast<std::uint64_t>(*value), 64);
      }
    } else {
      // Bits per digit; 0 marks a base that is not known.
      const int perDigit = base == 'b' ? 1 : base == 'o' ? 3 : base == 'h' ? 4 : 0;
      if (perDigit == 0) {
        fault("the number " + quoted(text) + " has no base b, o, d or h");
      }
      for (const char digit : digits) {
        const char lower = static_cast<char>(digit | 0x20);
        int value = -1;
        // One x or z fills the place of its digit: x in base h gives four x bits. A ? counts as z.
        if (lower == 'x' || lower == 'z' || digit == '?') {
          bits.insert(bits.end(), static_cast<std::size_t>(perDigit),
                      lower == 'x' ? Bit::kX : Bit::kZ);
          continue;
        }
        if (isDigit(digit)) {
          value = digit - '0';
        } else if (lower >= 'a' && lower <= 'f') {
          value = lower - 'a' + 10;
        }
        // A digit must be below 2 to the power of perDigit, so 2 is refused in base b and 8 in
        // base o. The -1 of an unknown character fails too.
        if (value < 0 || value >= (1 << perDigit)) {
          fault("the number " + quoted(text) + " holds a digit its base has not");
        }
        for (int b = perDigit - 1; b >= 0; --b) {
          bits.push_back((value >> b) & 1 ? Bit::kOne : Bit::kZero);
        }
        // Tested after each digit, so a long text cannot build a list far past the limit.
        if (bits.size() > static_cast<std::size_t>(limits_.bits)) {
          fault("the number " + quoted(text) + " is too wide");
        }
      }
    }
    // Cut or widened to its size; a leading x or z widens as itself.
    const auto width = static_cast<std::size_t>(size);
    // Drops bits from the left: 4'hFA keeps the four bits of A.
    if (bits.size() > width) {
      bits.erase(bits.begin(), bits.end() - static_cast<std::ptrdiff_t>(width));
    } else if (bits.size() < width) {
      // 8'b11 becomes 00000011, while 8'bx1 becomes seven x bits and a 1.
      const Bit fill =
          bits.front() == Bit::kX || bits.front() == Bit::kZ ? bits.front() : Bit::kZero;
      bits.insert(bits.begin(), width - bits.size(), fill);
    }
    return bits;
  }

  static std::vector<Bit> bitsOf(std::uint64_t value, int width) {
    std::vector<Bit> bits;
    for (int b = width - 1; b >= 0; --b) {
      bits.push_back((value >> b) & 1 ? Bit::kOne : Bit::kZero);
    }
    return bits;
  }

  Lexer lexer_;
  // The same reader the lexer uses. The parser takes just its name, as reading from it here would
  // lose text for the lexer.
  TextInput& input_;
  const VerilogLimits& limits_;
  // The token read ahead; its text is moved out by name().
  Token token_;
  std::int64_t bits_ = 0;
  std::int64_t instanceTexts_ = 0;
};

// The nets of the flattened design, made one by assign and by the ports of
// flattened modules. Nets 0 and 1 stand for the constants.
class Flattener {
 public:
  // Keeps references, so the modules, the options and the file name must outlive the flattener.
  Flattener(const std::vector<Module>& modules, const VerilogOptions& options,
            const std::string& fileName)
      : modules_(modules), options_(options), fileName_(fileName) {
    for (std::size_t m = 0; m < modules.size(); ++m) {
      byName_.emplace(modules[m].name, m);
    }
    // These two must be the first nets made: the value 0 is net 0 and the value 1 is net 1
    // throughout the class.
    newNet(-1, 0, 0);
    newNet(-1, 0, 0);
  }

  // Walks the tree first and numbers nets afterwards, because a later join can still change the
  // root of an earlier net.
  VerilogNetlist flatten(const std::string& topName) {
    const auto found = byName_.find(topName);
    if (found == byName_.end()) {
      throw VerilogFault{fileName_ + ": no module " + topName};
    }
    const Module& top = modules_[found->second];
    VerilogNetlist netlist;
    netlist.top = top.name;
    const std::vector<std::vector<std::int32_t>> signalNets = elaborate(found->second, "", 0);
    std::vector<Placed> placed = std::move(placed_);
    // Ports first, so that a net that is a port takes the port's name.
    std::vector<std::int32_t> indexOf(nets_.size(), -1);
    // Gives a net its place in netlist.nets, adding it on first use. Joined nets share a root and
    // so an index, and nets that no port or instance uses do not appear.
    auto resolve = [&](std::int32_t net) -> std::int32_t {
      if (net < 0) {
        return VerilogNetlist::kOpen;
      }
      const std::int32_t root = find(net);
      if (root == 0) {
        return VerilogNetlist::kZero;
      }
      if (root == 1) {
        return VerilogNetlist::kOne;
      }
      auto& index = indexOf[static_cast<std::size_t>(root)];
      if (index < 0) {
        index = static_cast<std::int32_t>(netlist.nets.size());
        netlist.nets.push_back(nameOf(root));
      }
      return index;
    };
    // The header may list a name that the body leaves without a direction, and such a port is
    // refused. A bus gives one port per bit, from its left bit.
    for (const std::string& portName : top.portOrder) {
      const auto signal = top.byName.find(portName);
      if (signal == top.byName.end() || !top.signals[signal->second].direction) {
        throw VerilogFault{
            at(top.line, "port " + portName + " of module " + top.name + " has no direction")};
      }
      const Signal& declared = top.signals[signal->second];
      for (std::int64_t b = 0; b < declared.width(); ++b) {
        netlist.ports.push_back({declared.bitName(b), *declared.direction,
                                 resolve(signalNets[signal->second][static_cast<std::size_t>(b)])});
      }
    }
    for (Placed& instance : placed) {
      VerilogNetlist::Instance out;
      out.name = std::move(instance.name);
      out.cell = instance.cell;
      out.byOrder = instance.byOrder;
      out.line = instance.line;
      for (auto& [pin, net] : instance.pins) {
        out.connections.push_back({std::move(pin), resolve(net)});
      }
      netlist.instances.push_back(std::move(out));
    }
    return netlist;
  }

 private:
  // Marks a net that no declaration gives; its `signal` is then an index into implicitNames_.
  static constexpr std::int32_t kImplicit = -2;
  // Where a net comes from, enough for nameOf() to build its name on demand, so no text is stored
  // for each bit.
  struct NetName {
    std::int32_t scope = -1;  // into scopes_; -1 for a constant, kImplicit
    std::int32_t signal = 0;  // of the scope's module
    std::int64_t offset = 0;  // from the signal's left bit
  };
  struct Scope {
    std::string prefix;  // "u1/u2/"
    std::size_t module = 0;
  };
  struct Placed {
    std::string name;
    // A view into the parsed module's text, valid as long as modules_ is.
    std::string_view cell;
    bool byOrder = false;
    std::int64_t line = 0;
    // The net is the one before joins are resolved, or -1 for an open pin.
    std::vector<std::pair<std::string, std::int32_t>> pins;
  };

  std::string at(std::int64_t line, std::string_view what) const {
    return fileName_ + " line " + std::to_string(line) + ": " + std::string(what);
  }

  // Adds to nets_ and parent_ together, so one index serves both. A new net is its own root, and
  // the two constants count towards the limit.
  std::int32_t newNet(std::int32_t scope, std::int32_t signal, std::int64_t offset) {
    if (static_cast<std::int64_t>(nets_.size()) >= options_.limits.bits) {
      throw VerilogFault{fileName_ + ": the flattened design has more than " +
                         std::to_string(options_.limits.bits) + " bits of signals"};
    }
    const auto index = static_cast<std::int32_t>(nets_.size());
    nets_.push_back({scope, signal, offset});
    parent_.push_back(index);
    return index;
  }

  // Gives the root of a net and shortens the path on the way: with 5 under 3 and 3 under 2,
  // find(5) hangs 5 directly under 2.
  std::int32_t find(std::int32_t net) {
    while (parent_[static_cast<std::size_t>(net)] != net) {
      auto& up = parent_[static_cast<std::size_t>(net)];
      up = parent_[static_cast<std::size_t>(up)];
      net = up;
    }
    return net;
  }

  // The lower net stays the root: the constants, then the top's signals in
  // their order, then those of the modules below.
  void join(std::int32_t a, std::int32_t b, std::int64_t line) {
    // Joins roots, not the nets given, so that everything already joined to either side comes
    // along.
    a = find(a);
    b = find(b);
    if (a == b) {
      return;
    }
    // Since the lower root wins, a set tied to a constant has root 0 or 1, and a clash shows as
    // exactly this pair.
    if (std::min(a, b) == 0 && std::max(a, b) == 1) {
      throw VerilogFault{at(line, "a net is both 1'b0 and 1'b1")};
    }
    parent_[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
  }

  // Must not be given net 0 or 1, whose scope of -1 has no entry in scopes_; resolve() returns
  // before that.
  std::string nameOf(std::int32_t net) const {
    const NetName& name = nets_[static_cast<std::size_t>(net)];
    if (name.scope == kImplicit) {
      return implicitNames_[static_cast<std::size_t>(name.signal)];
    }
    const Scope& scope = scopes_[static_cast<std::size_t>(name.scope)];
    const Signal& signal = modules_[scope.module].signals[static_cast<std::size_t>(name.signal)];
    return scope.prefix + signal.bitName(name.offset);
  }

  // The nets of each signal of module `m`, from each signal's left bit.
  std::vector<std::vector<std::int32_t>> elaborate(std::size_t m, const std::string& prefix,
                                                   std::int32_t depth) {
    const Module& module = modules_[m];
    // Taken before the push, so it is the index of the entry added next.
    const auto scope = static_cast<std::int32_t>(scopes_.size());
    scopes_.push_back({prefix, m});
    std::vector<std::vector<std::int32_t>> signalNets(module.signals.size());
    // The module's own nets are made before its assigns and children are looked at. They get lower
    // numbers than the nets below, and so their names win in join().
    for (std::size_t s = 0; s < module.signals.size(); ++s) {
      const Signal& signal = module.signals[s];
      for (std::int64_t b = 0; b < signal.width(); ++b) {
        const std::int32_t net = newNet(scope, static_cast<std::int32_t>(s), b);
        signalNets[s].push_back(net);
        // A supply signal is tied to its constant bit by bit, on the line that declares it.
        if (signal.supply) {
          join(net, *signal.supply == Bit::kZero ? 0 : 1, signal.line);
        }
      }
    }
    // A name no declaration gives is a net of one bit, as Verilog has it.
    std::map<std::string, std::int32_t, std::less<>> implicit;
    // Turns an expression into nets from its left bit; -1 stands for a bit tied to no net.
    auto bitsOf = [&](const Expression& expression) {
      std::vector<std::int32_t> bits;
      for (const Part& part : expression) {
        if (part.name.empty()) {
          for (const Bit bit : part.constant) {
            // Bits x and z carry no value to join with, so both become -1.
            bits.push_back(bit == Bit::kZero ? 0 : bit == Bit::kOne ? 1 : -1);
          }
          continue;
        }
        const auto found = module.byName.find(part.name);
        if (found == module.byName.end()) {
          // An undeclared name stands for one bit, so a select on it has no range to be checked
          // against.
          if (part.select) {
            throw VerilogFault{
                at(part.line, part.name + " is not declared in module " + module.name)};
          }
          // A second use of the name within this module instance finds the same net. The map
          // belongs to one call, so another instance gets its own.
          auto [known, inserted] = implicit.try_emplace(part.name, -1);
          if (inserted) {
            // The index is the size of implicitNames_ before the push, so the net must be made
            // first.
            known->second = newNet(kImplicit, static_cast<std::int32_t>(implicitNames_.size()), 0);
            implicitNames_.push_back(prefix + part.name);
          }
          bits.push_back(known->second);
          continue;
        }
        const Signal& signal = module.signals[found->second];
        const auto& nets = signalNets[found->second];
        if (!part.select) {
          bits.insert(bits.end(), nets.begin(), nets.end());
          continue;
        }
        const auto from = signal.offsetOf(part.left);
        const auto to = signal.offsetOf(part.right);
        if (!from || !to) {
          throw VerilogFault{
              at(part.line,
                 part.name + "[" + std::to_string(part.left) +
                     (part.left != part.right ? ":" + std::to_string(part.right) : std::string()) +
                     "] is outside its declaration (line " + std::to_string(signal.line) + ")")};
        }
        // The order of the select is kept. For a[3:0], a[1:0] gives offsets 2 and 3, and a[0:1]
        // gives 3 and 2.
        if (*from <= *to) {
          for (std::int64_t b = *from; b <= *to; ++b) {
            bits.push_back(nets[static_cast<std::size_t>(b)]);
          }
        } else {
          for (std::int64_t b = *from; b >= *to; --b) {
            bits.push_back(nets[static_cast<std::size_t>(b)]);
          }
        }
      }
      return bits;
    };
    // An assign makes its two sides one net; which side drives the other is not recorded.
    for (const Assignment& assignment : module.assignments) {
      const std::vector<std::int32_t> left = bitsOf(assignment.left);
      const std::vector<std::int32_t> right = bitsOf(assignment.right);
      // Matched from the right bit; a shorter right side is widened with 0.
      for (std::size_t i = 0; i < left.size(); ++i) {
        // With four bits on the left and two on the right, the two lowest are joined in pairs and
        // the upper two are tied to net 0. Spare bits of a longer right side are ignored.
        const std::int32_t to = left[left.size() - 1 - i];
        const std::int32_t from = i < right.size() ? right[right.size() - 1 - i] : 0;
        // Below 2 are the two constants and the -1 of an x or z bit, none of which can be assigned
        // to.
        if (to < 2) {
          throw VerilogFault{at(assignment.line, "an assign to a constant")};
        }
        // An x or z on the right leaves the left bit as it is.
        if (from >= 0) {
          join(to, from, assignment.line);
        }
      }
    }
    for (const InstanceText& instance : module.instances) {
      const auto child = byName_.find(instance.cell);
      // A cell is placed and not opened when the file has no module of that name, or when the
      // options name it as a library cell even though the file defines it.
      const bool library = child == byName_.end() ||
                           (options_.isLibraryCell && options_.isLibraryCell(instance.cell));
      if (library) {
        // Counts the cells of the flattened design, which can far exceed those written in the
        // file.
        if (static_cast<std::int64_t>(placed_.size()) >= options_.limits.instances) {
          throw VerilogFault{fileName_ + ": the flattened design has more than " +
                             std::to_string(options_.limits.instances) + " instances"};
        }
        Placed out;
        out.name = prefix + instance.name;
        out.cell = instance.cell;
        out.byOrder = instance.byOrder;
        out.line = instance.line;
        for (const auto& [pin, expression] : instance.connections) {
          const std::vector<std::int32_t> bits = bitsOf(expression);
          if (bits.size() > 1) {
            throw VerilogFault{at(instance.line, (pin.empty() ? "a pin" : "pin " + pin) +
                                                     " of instance " + instance.name + " takes " +
                                                     std::to_string(bits.size()) +
                                                     " bits; a library cell's pin takes one")};
          }
          // By name, an open pin can be left out. By order it must stay as -1, or the pins after
          // it would move up one place.
          if (bits.empty() && !instance.byOrder) {
            continue;
          }
          out.pins.emplace_back(pin, bits.empty() ? -1 : bits.front());
        }
        placed_.push_back(std::move(out));
        continue;
      }
      if (depth + 1 > options_.limits.depth) {
        throw VerilogFault{at(
            instance.line, "modules nested deeper than " + std::to_string(options_.limits.depth))};
      }
      const Module& inner = modules_[child->second];
      // path_ holds the modules above this one, and `m` itself is added just before the recursion,
      // so it is compared separately. Without the test, a cycle of modules would recurse until the
      // depth limit.
      if (std::find(path_.begin(), path_.end(), child->second) != path_.end() ||
          child->second == m) {
        throw VerilogFault{at(instance.line, "module " + inner.name + " instantiates itself")};
      }
      // The child's signals first, then its ports joined to what connects them.
      std::vector<std::pair<std::size_t, std::vector<std::int32_t>>> bound;
      // The connections are turned into nets before the child is elaborated, so an undeclared name
      // used in one is numbered below the child's nets and keeps the outer name.
      for (std::size_t c = 0; c < instance.connections.size(); ++c) {
        const auto& [pin, expression] = instance.connections[c];
        std::string portName = pin;
        if (instance.byOrder) {
          // Too many connections are refused; with fewer, the remaining ports keep nets of their
          // own.
          if (c >= inner.portOrder.size()) {
            throw VerilogFault{at(instance.line, "instance " + instance.name + " connects " +
                                                     std::to_string(instance.connections.size()) +
                                                     " ports; module " + inner.name + " has " +
                                                     std::to_string(inner.portOrder.size()))};
          }
          portName = inner.portOrder[c];
        } else if (std::find(inner.portOrder.begin(), inner.portOrder.end(), pin) ==
                   inner.portOrder.end()) {
          throw VerilogFault{at(instance.line, "module " + inner.name + " has no port " + pin +
                                                   " (instance " + instance.name + ")")};
        }
        const auto signal = inner.byName.find(portName);
        if (signal == inner.byName.end()) {
          throw VerilogFault{at(
              inner.line, "port " + portName + " of module " + inner.name + " has no direction")};
        }
        // Holds the signal's place in the child, which is also its place in the nets elaborate()
        // returns.
        bound.emplace_back(signal->second, bitsOf(expression));
      }
      // Pushed and popped around the call, so path_ holds just the chain from the top down to this
      // module.
      path_.push_back(m);
      const auto innerNets = elaborate(child->second, prefix + instance.name + "/", depth + 1);
      path_.pop_back();
      for (const auto& [signal, outer] : bound) {
        const auto& nets = innerNets[signal];
        // Matched from the right bit, as Verilog matches a port's bits.
        for (std::size_t i = 0; i < nets.size() && i < outer.size(); ++i) {
          // When the widths differ, the bits left over on either side stay unjoined: a four-bit
          // port given two bits has its upper two on nets of their own.
          const std::int32_t from = outer[outer.size() - 1 - i];
          if (from >= 0) {
            join(nets[nets.size() - 1 - i], from, instance.line);
          }
        }
      }
    }
    // The caller uses these to reach the ports: a parent to join them, flatten() to list those of
    // the top.
    return signalNets;
  }

  const std::vector<Module>& modules_;
  const VerilogOptions& options_;
  const std::string& fileName_;
  std::map<std::string, std::size_t, std::less<>> byName_;
  std::vector<NetName> nets_;
  // Parallel to nets_. A net whose entry is its own index is a root, and other entries point to a
  // lower net.
  std::vector<std::int32_t> parent_;
  std::vector<Scope> scopes_;
  std::vector<Placed> placed_;
  // The modules being elaborated above the current one, from the top down.
  std::vector<std::size_t> path_;
  // Nets no declaration names have their names here.
  std::vector<std::string> implicitNames_;
};

// The module no other instantiates, or the reason there is no one such.
std::string topOf(const std::vector<Module>& modules, const VerilogOptions& options,
                  const std::string& fileName) {
  // Both lists hold views into `modules`, so no names are copied until the result is built.
  std::set<std::string_view> instantiated;
  for (const Module& module : modules) {
    for (const InstanceText& instance : module.instances) {
      instantiated.insert(instance.cell);
    }
  }
  std::vector<std::string_view> tops;
  for (const Module& module : modules) {
    // A module that the options name as a library cell is no candidate, even when nothing
    // instantiates it.
    if (!instantiated.contains(module.name) &&
        !(options.isLibraryCell && options.isLibraryCell(module.name))) {
      tops.push_back(module.name);
    }
  }
  if (tops.size() == 1) {
    return std::string(tops.front());
  }
  if (tops.empty()) {
    throw VerilogFault{fileName + ": every module is instantiated by another; give the top"};
  }
  std::string list;
  // With seven candidates the message names the first five and adds "and 2 more".
  for (std::size_t i = 0; i < tops.size() && i < kShownTops; ++i) {
    list += (i > 0 ? ", " : "") + std::string(tops[i]);
  }
  if (tops.size() > kShownTops) {
    list += " and " + std::to_string(tops.size() - kShownTops) + " more";
  }
  throw VerilogFault{fileName + ": " + std::to_string(tops.size()) +
                     " modules are instantiated by none (" + list + "); give the top"};
}

}  // namespace

std::optional<VerilogNetlist> readVerilog(TextInput& input, const VerilogOptions& options,
                                          std::string& error) {
  // Other exceptions, such as a failed allocation, are not caught here. `error` is left untouched
  // on success.
  try {
    // The whole file is parsed before any name is resolved, so a module may be used above its
    // definition. The list must live until flatten() returns, since the flattener refers to it.
    const std::vector<Module> modules = Parser(input, options.limits).modules();
    const std::string top =
        options.top.empty() ? topOf(modules, options, input.name()) : options.top;
    return Flattener(modules, options, input.name()).flatten(top);
  } catch (const VerilogFault& fault) {
    error = fault.message;
    return std::nullopt;
  }
}

}  // namespace orvalen
