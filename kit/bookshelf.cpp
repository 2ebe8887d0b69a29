/*
 * Turns a design in Bookshelf files into the text of an orvalen netlist. The .aux file names the
 * others; the nodes must be read before the nets, because pins are stored as indices into the node
 * list, and weights come last, matched by name during conversion. The readers share one line
 * filter, fill the same design and stop at the first malformed line, while counts and names that
 * merely disagree become notes. The conversion then drops what cannot be placed, renumbers the
 * rest from 1, writes the text and reads it back as a final check.
 */
#include "kit/bookshelf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "anneal/placement_cost.h"
#include "model/cell.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// Node and net indices are held in 32 bits. With at most 2147483647 items, both the 0-based index
// and the later 1-based number of the last one still fit.
constexpr std::int64_t kMostItems = std::numeric_limits<std::int32_t>::max();
// A pin's "name : x y" may be written without blanks around the colon.
constexpr std::string_view kBlanksOrColon = " \t\r\v\f:";

// Notes of one kind: the first few in full, then how many more.
class NoteGroup {
 public:
  explicit NoteGroup(std::string more) : more_(std::move(more)) {}
  // Lets a caller skip building a text that add would only count and drop.
  bool wantsText() const { return shown_.size() < kShownNotes; }
  // Counts the note even when its text is not kept, so an empty string will do once wantsText is
  // false.
  void add(std::string note) {
    if (wantsText()) {
      shown_.push_back(std::move(note));
    }
    ++count_;
  }
  // With 8 notes added and 5 shown, this appends the five texts and then "and 3 more ...".
  void addTo(std::vector<std::string>& notes) const {
    notes.insert(notes.end(), shown_.begin(), shown_.end());
    if (count_ > static_cast<std::int64_t>(shown_.size())) {
      notes.push_back("and " + std::to_string(count_ - static_cast<std::int64_t>(shown_.size())) +
                      " more " + more_);
    }
  }

 private:
  std::string more_;
  std::vector<std::string> shown_;
  // Counts all notes added, the shown ones included.
  std::int64_t count_ = 0;
};

// A header count that disagrees is a note, not an error, and a count the file never gave is passed
// over.
void noteCount(std::vector<std::string>& notes, const std::string& what,
               std::optional<std::int64_t> said, std::int64_t found) {
  if (said && *said != found) {
    notes.push_back(what + " says " + std::to_string(*said) + ", the file has " +
                    std::to_string(found));
  }
}

// Reads the lines of one Bookshelf file that carry data: comments and blank
// lines are passed over, and the first line must be the file's header.
class BookshelfLines {
 public:
  // The caller's error string must be empty at the start: failed() judges by that text alone, so a
  // leftover message would make a normal end look like a fault. The input and the string are held
  // by reference and must outlive this object.
  BookshelfLines(TextInput& input, std::string kind, std::string& error)
      : input_(input), kind_(std::move(kind)), error_(error) {}

  // The next data line, trimmed; false at the end or on a fault.
  bool next(std::string_view& text) {
    while (input_.next(line_)) {
      // The text is a view into line_, so it and the words cut from it hold only until the next
      // call; what must last longer has to be copied.
      text = trimmed(line_);
      if (text.empty() || text.front() == '#') {
        continue;
      }
      if (!headerSeen_) {
        const std::vector<std::string_view> words = wordsOf(text);
        // The kind must match the file being read, but any third word is accepted as the version.
        if (words.size() != 3 || words[0] != "UCLA" || words[1] != kind_) {
          return fail("expected the header line 'UCLA " + kind_ + " 1.0', not " + quoted(text));
        }
        headerSeen_ = true;
        continue;
      }
      return true;
    }
    // The loop ends for one of three reasons: the input failed, no header was ever seen, or the
    // data simply ran out. Only the last leaves error_ untouched, which is how callers tell it
    // apart.
    if (input_.failed()) {
      error_ = input_.error();
    } else if (!headerSeen_) {
      error_ = input_.name() + " holds no header line 'UCLA " + kind_ + " 1.0'";
    }
    return false;
  }

  bool failed() const { return !error_.empty(); }
  // Returns false so that a reader can report and leave in one statement.
  bool fail(const std::string& what) {
    error_ = input_.atLine(what);
    return false;
  }
  TextInput& input() { return input_; }

  // A header count "key : n" when the line starts with one of `keys`; the
  // key is set to the one found, or left empty for a line of another kind.
  bool header(std::string_view text, std::initializer_list<std::string_view> keys,
              std::string_view& key, std::int64_t& value) {
    key = {};
    // Cutting at a blank or a colon makes "NumNodes:5" and "NumNodes : 5" give the same first
    // word, and keeps a longer name such as NumNodesX from matching.
    const std::string_view first = text.substr(0, text.find_first_of(kBlanksOrColon));
    for (const std::string_view k : keys) {
      if (first == k) {
        // Takes the caller's view of the key rather than the one into the line, so the key does
        // not depend on the line buffer.
        key = k;
      }
    }
    // A line of another kind is no fault: the answer is true with an empty key, and the caller
    // must test the key before using the value.
    if (key.empty()) {
      return true;
    }
    std::string_view rest = trimmed(text.substr(key.size()));
    if (rest.empty() || rest.front() != ':') {
      return fail("expected '" + std::string(key) + " : COUNT', not " + quoted(text));
    }
    rest = trimmed(rest.substr(1));
    // The lower bound of 0 turns a negative count into a fault here, so later comparisons see only
    // counts that could be real.
    const auto count = parseWholeNumber(rest, 0, std::numeric_limits<std::int64_t>::max());
    if (!count) {
      return fail("expected a whole number after '" + std::string(key) + " :', not " +
                  quoted(rest));
    }
    value = *count;
    return true;
  }

 private:
  TextInput& input_;
  std::string kind_;
  std::string& error_;
  std::string line_;
  bool headerSeen_ = false;
};

// Records a header count, once.
bool setOnce(BookshelfLines& lines, std::string_view key, std::optional<std::int64_t>& slot,
             std::int64_t value) {
  // The optional tells "not given" from a given 0, so a second line is refused even after a count
  // of 0.
  if (slot) {
    return lines.fail("a second '" + std::string(key) + "' line");
  }
  slot = value;
  return true;
}

// A pin line's words after the node name, with each colon a word of its own.
std::vector<std::string_view> pinWords(std::string_view rest) {
  // Both " I : -1.5 2" and " I:-1.5 2" give the four words "I", ":", "-1.5" and "2", so the caller
  // checks one shape only.
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < rest.size()) {
    const char c = rest[i];
    if (kBlanks.find(c) != std::string_view::npos) {
      ++i;
    } else if (c == ':') {
      words.push_back(rest.substr(i, 1));
      ++i;
    } else {
      // The word has at least one character, which keeps the loop moving, as long as each blank in
      // kBlanksOrColon is also in kBlanks. Change the two sets together.
      const std::size_t end = std::min(rest.find_first_of(kBlanksOrColon, i), rest.size());
      words.push_back(rest.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

}  // namespace

std::optional<BookshelfFiles> readAux(TextInput& input, const std::filesystem::path& folder,
                                      std::string& error) {
  std::string line;
  bool read = false;
  BookshelfFiles files;
  while (input.next(line)) {
    const std::string_view text = trimmed(line);
    if (text.empty() || text.front() == '#') {
      continue;
    }
    const std::size_t colon = text.find(':');
    const std::vector<std::string_view> key =
        wordsOf(colon == std::string_view::npos ? text : text.substr(0, colon));
    // Refuses a second data line, a line without a colon, and a key that is not exactly one word.
    if (read || colon == std::string_view::npos || key.size() != 1) {
      error = input.atLine("expected one line 'RowBasedPlacement : FILES', not " + quoted(text));
      return std::nullopt;
    }
    read = true;
    for (const std::string_view name : wordsOf(text.substr(colon + 1))) {
      // The extension alone decides a file's role, so the order of the names on the line does not
      // matter.
      const std::string extension = std::filesystem::path(name).extension().string();
      std::string* slot = extension == ".nodes"  ? &files.nodes
                          : extension == ".nets" ? &files.nets
                          : extension == ".wts"  ? &files.wts
                                                 : nullptr;
      if (slot == nullptr) {
        continue;  // the placement, rows and others play no part
      }
      // An empty slot means "not named yet", which catches a second file of the same kind. The
      // path stored next is joined to the folder; a name that is already absolute replaces the
      // folder.
      if (!slot->empty()) {
        error = input.atLine("names two " + extension + " files");
        return std::nullopt;
      }
      *slot = (folder / name).string();
    }
  }
  if (input.failed()) {
    error = input.error();
    return std::nullopt;
  }
  // The .wts slot may stay empty, as weights are optional; the other two files are required.
  if (files.nodes.empty() || files.nets.empty()) {
    error = input.name() + " names no " + (files.nodes.empty() ? ".nodes" : ".nets") + " file";
    return std::nullopt;
  }
  return files;
}

bool readNodes(TextInput& input, BookshelfDesign& design, std::string& error) {
  BookshelfLines lines(input, "nodes", error);
  std::unordered_map<std::string, std::int32_t> index;
  // Nodes already in the design take part in the duplicate check. From readBookshelf the design
  // arrives empty, so this finds nothing to add.
  index.reserve(design.nodes.size());
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    index.emplace(design.nodes[n].name, static_cast<std::int32_t>(n));
  }
  std::optional<std::int64_t> numNodes, numTerminals;
  std::int64_t terminals = 0;
  NoteGroup twice("nodes listed twice");
  std::string_view text;
  while (lines.next(text)) {
    std::string_view key;
    std::int64_t value = 0;
    if (!lines.header(text, {"NumNodes", "NumTerminals"}, key, value)) {
      return false;
    }
    if (!key.empty()) {
      if (!setOnce(lines, key, key == "NumNodes" ? numNodes : numTerminals, value)) {
        return false;
      }
      continue;
    }
    const std::vector<std::string_view> words = wordsOf(text);
    if (words.size() < 3 || words.size() > 4) {
      return lines.fail("expected 'NAME WIDTH HEIGHT [terminal]', not " + quoted(text));
    }
    // The sizes must be numbers for the line to be valid, but they are not kept: a node carries
    // only its name and whether it is a terminal.
    for (std::size_t w = 1; w <= 2; ++w) {
      if (!parseRealNumber(words[w])) {
        return lines.fail("expected a number for the " + std::string(w == 1 ? "width" : "height") +
                          " of " + std::string(words[0]) + ", not " + quoted(words[w]));
      }
    }
    if (words.size() == 4 && words[3] != "terminal" && words[3] != "terminal_NI") {
      return lines.fail("expected 'terminal' or 'terminal_NI' after the height, not " +
                        quoted(words[3]));
    }
    // Four words mean a terminal of either spelling, since any other fourth word was refused
    // above.
    BookshelfDesign::Node node{std::string(words[0]), words.size() == 4};
    if (index.contains(node.name)) {
      // The first line counts, also toward NumTerminals.
      twice.add("node " + node.name + " is listed twice; the first counts");
      continue;
    }
    if (static_cast<std::int64_t>(design.nodes.size()) >= kMostItems) {
      return lines.fail("more than " + std::to_string(kMostItems) + " nodes");
    }
    terminals += node.terminal ? 1 : 0;
    // The size before the push is the new node's index. The name must be entered before the node
    // is moved, because the move may leave it empty.
    index[node.name] = static_cast<std::int32_t>(design.nodes.size());
    design.nodes.push_back(std::move(node));
  }
  // The loop also ends on a fault, so this has to come before the checks that assume the whole
  // file was read.
  if (lines.failed()) {
    return false;
  }
  if (design.nodes.empty()) {
    error = input.name() + " lists no node";
    return false;
  }
  twice.addTo(design.notes);
  noteCount(design.notes, "NumNodes", numNodes, static_cast<std::int64_t>(design.nodes.size()));
  noteCount(design.notes, "NumTerminals", numTerminals, terminals);
  return true;
}

bool readNets(TextInput& input, BookshelfDesign& design, std::string& error) {
  BookshelfLines lines(input, "nets", error);
  // The keys are views into the names held by design.nodes, so that list must not change while
  // this index is in use.
  std::unordered_map<std::string_view, std::int32_t> index;
  index.reserve(design.nodes.size());
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    index.emplace(design.nodes[n].name, static_cast<std::int32_t>(n));
  }
  std::optional<std::int64_t> numNets, numPins;
  std::int64_t pins = 0;
  std::int64_t unknownPins = 0;
  std::string firstUnknown;
  NoteGroup degrees("nets whose NetDegree does not hold");
  std::int64_t declared = -1;  // pin lines the current net's NetDegree line promised
  std::int64_t declaredOn = 0;
  std::int64_t found = 0;  // pin lines of the current net, of known nodes or not
  // Names the net by design.nets.size(), its 1-based place in the file, so it must run before the
  // next net is added. The text is built only while it would be shown.
  auto closeNet = [&] {
    if (declared != found) {
      degrees.add(!degrees.wantsText()
                      ? std::string()
                      : "net " + std::to_string(design.nets.size()) + " (line " +
                            std::to_string(declaredOn) + ") has NetDegree " +
                            std::to_string(declared) + " but " + std::to_string(found) + " pins");
    }
  };
  std::string_view text;
  while (lines.next(text)) {
    std::string_view key;
    std::int64_t value = 0;
    if (!lines.header(text, {"NumNets", "NumPins"}, key, value)) {
      return false;
    }
    if (!key.empty()) {
      if (!setOnce(lines, key, key == "NumNets" ? numNets : numPins, value)) {
        return false;
      }
      continue;
    }
    constexpr std::string_view kDegree = "NetDegree";
    if (text.substr(0, text.find_first_of(kBlanksOrColon)) == kDegree) {
      std::string_view rest = trimmed(text.substr(kDegree.size()));
      const std::vector<std::string_view> words =
          rest.starts_with(':') ? wordsOf(rest.substr(1)) : std::vector<std::string_view>{};
      if (words.empty() || words.size() > 2) {
        return lines.fail("expected 'NetDegree : COUNT [NAME]', not " + quoted(text));
      }
      // A degree of 0 is accepted and fits a net with no pin lines.
      const auto degree = parseWholeNumber(words[0], 0, kMostItems);
      if (!degree) {
        return lines.fail("expected a whole number after 'NetDegree :', not " + quoted(words[0]));
      }
      // A net ends only when the next one starts, so its pins are checked here. Before the first
      // net there is nothing to close.
      if (!design.nets.empty()) {
        closeNet();
      }
      if (static_cast<std::int64_t>(design.nets.size()) >= kMostItems) {
        return lines.fail("more than " + std::to_string(kMostItems) + " nets");
      }
      // The counters below restart with each net: with a degree of 3 and two pin lines, closeNet
      // notes 3 against 2.
      design.nets.push_back({words.size() == 2 ? std::string(words[1]) : std::string(), {}});
      declared = *degree;
      declaredOn = input.lineNumber();
      found = 0;
      continue;
    }
    // The node name runs to the first blank, not to a colon, so a name may itself contain colons.
    const std::size_t nameEnd = std::min(text.find_first_of(kBlanks), text.size());
    const std::string_view name = text.substr(0, nameEnd);
    const std::vector<std::string_view> words = pinWords(text.substr(nameEnd));
    const bool direction =
        !words.empty() && (words[0] == "I" || words[0] == "O" || words[0] == "B");
    // The offsets are checked for form and then dropped; only the node of a pin is kept. A pin
    // line holds either the direction alone or exactly four words.
    const bool offsets = words.size() == 4 && words[1] == ":" && parseRealNumber(words[2]) &&
                         parseRealNumber(words[3]);
    if (!direction || (words.size() != 1 && !offsets)) {
      return lines.fail("expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not " +
                        quoted(text));
    }
    if (design.nets.empty()) {
      return lines.fail("a pin line before the first 'NetDegree' line");
    }
    // Counted before the node is looked up, so a pin of an unknown node still counts toward
    // NumPins and NetDegree although the net does not keep it.
    ++pins;
    ++found;
    const auto node = index.find(name);
    if (node == index.end()) {
      // Only the first unknown name is remembered, with its line; the rest are just counted for
      // the note at the end.
      if (unknownPins++ == 0) {
        firstUnknown = std::string(name) + " on line " + std::to_string(input.lineNumber());
      }
      continue;
    }
    design.nets.back().pins.push_back(node->second);
  }
  if (lines.failed()) {
    return false;
  }
  // No further NetDegree line follows the last net, so it is closed here, before the notes are
  // gathered.
  if (!design.nets.empty()) {
    closeNet();
  }
  degrees.addTo(design.notes);
  noteCount(design.notes, "NumNets", numNets, static_cast<std::int64_t>(design.nets.size()));
  noteCount(design.notes, "NumPins", numPins, pins);
  if (unknownPins > 0) {
    design.notes.push_back(std::to_string(unknownPins) +
                           " pin lines name no node of the .nodes file (the first: " +
                           firstUnknown + "); they were left out");
  }
  return true;
}

bool readWeights(TextInput& input, BookshelfDesign& design, std::string& error) {
  BookshelfLines lines(input, "wts", error);
  std::unordered_set<std::string> named;
  NoteGroup twice("nets weighed twice");
  std::string_view text;
  // Set even if the file turns out to list no weight, so the summary can tell an empty .wts file
  // from none.
  design.hasWeights = true;
  while (lines.next(text)) {
    const std::vector<std::string_view> words = wordsOf(text);
    if (words.size() != 2) {
      return lines.fail("expected 'NAME WEIGHT', not " + quoted(text));
    }
    const auto weight = parseRealNumber(words[1]);
    if (!weight) {
      return lines.fail("expected a number for the weight of " + std::string(words[0]) + ", not " +
                        quoted(words[1]));
    }
    std::string name(words[0]);
    // The name goes into the set and into the list as separate copies, so moving it below leaves
    // the set intact.
    if (!named.insert(name).second) {
      twice.add("net " + name + " is weighed twice; the first weight counts");
      continue;
    }
    design.weights.emplace_back(std::move(name), *weight);
  }
  if (lines.failed()) {
    return false;
  }
  twice.addTo(design.notes);
  return true;
}

std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error) {
  auto input = TextInput::open(auxPath, error);
  if (!input) {
    return std::nullopt;
  }
  // For a bare file name the parent path is empty, and the names in the .aux file stay relative to
  // the working directory.
  return readAux(*input, std::filesystem::path(auxPath).parent_path(), error);
}

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error) {
  BookshelfDesign design;
  auto nodes = TextInput::open(files.nodes, error);
  if (!nodes || !readNodes(*nodes, design, error)) {
    return std::nullopt;
  }
  // Must follow readNodes: with no nodes in the design, each pin would be of an unknown node and
  // be left out.
  auto nets = TextInput::open(files.nets, error);
  if (!nets || !readNets(*nets, design, error)) {
    return std::nullopt;
  }
  if (!files.wts.empty()) {
    auto wts = TextInput::open(files.wts, error);
    if (!wts || !readWeights(*wts, design, error)) {
      return std::nullopt;
    }
  }
  return design;
}

std::optional<Conversion> convertToNetlist(const BookshelfDesign& design, std::int32_t width,
                                           std::string& error) {
  Conversion result;
  const std::size_t nodeCount = design.nodes.size();
  // The nets of each movable node, in net order, each once.
  std::vector<std::vector<std::int32_t>> netsOf(nodeCount);
  long long terminalPins = 0;
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    // Pins of terminals are counted one by one, so a terminal met twice in a net adds 2.
    for (const std::int32_t node : design.nets[n].pins) {
      if (design.nodes[static_cast<std::size_t>(node)].terminal) {
        ++terminalPins;
        continue;
      }
      auto& nets = netsOf[static_cast<std::size_t>(node)];
      // Nets are visited in rising order, so a repeat of net n can only sit at the back of the
      // node's list. For a node whose pins lie in nets 0, 0 and 2 the list becomes 0, 2.
      if (nets.empty() || nets.back() != static_cast<std::int32_t>(n)) {
        nets.push_back(static_cast<std::int32_t>(n));
      }
    }
  }
  long long terminals = 0, unconnected = 0, truncated = 0;
  std::vector<std::int32_t> cellNodes;
  for (std::size_t node = 0; node < nodeCount; ++node) {
    auto& nets = netsOf[node];
    if (design.nodes[node].terminal) {
      ++terminals;
    } else if (nets.empty()) {
      ++unconnected;
    } else {
      // Cut before the nets are marked below, so a net reached only through entries cut here does
      // not count as kept. The summary spells this limit as five and must change with kMaxNets.
      if (nets.size() > static_cast<std::size_t>(Cell::kMaxNets)) {
        ++truncated;
        nets.resize(Cell::kMaxNets);
      }
      cellNodes.push_back(static_cast<std::int32_t>(node));
    }
  }
  // Nets that still reach a cell, numbered anew in file order.
  std::vector<std::int32_t> newNumber(design.nets.size(), 0);
  // First marks the nets in use with 1, then replaces the marks by running numbers: marks 1, 0, 1
  // become 1, 0, 2. From there on 0 means the net is dropped.
  for (const std::int32_t node : cellNodes) {
    for (const std::int32_t net : netsOf[static_cast<std::size_t>(node)]) {
      newNumber[static_cast<std::size_t>(net)] = 1;
    }
  }
  std::int32_t kept = 0;
  for (std::int32_t& number : newNumber) {
    number = number != 0 ? ++kept : 0;
  }
  if (cellNodes.empty()) {
    error = "the design has no movable node on a net, so it gives no cell to place";
    return std::nullopt;
  }

  // Weights by net name; nets without a name (or a weight) weigh 1.
  std::unordered_map<std::string, double> weightByName(design.weights.begin(),
                                                       design.weights.end());
  long long weighted = 0, rounded = 0, clamped = 0;
  const auto cells = static_cast<std::int64_t>(cellNodes.size());
  // Any width of 0 or less asks for an automatic one, at 4 units a column: 10 cells have a root of
  // about 3.16, rounded up to 4 columns, which gives a width of 16.
  if (width <= 0) {
    const auto columns =
        static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(cells))));
    width = static_cast<std::int32_t>(4 * std::max<std::int64_t>(columns, 1));
  }
  // A reference to the result's own text, so what is built here is what gets returned and checked
  // at the end.
  std::string& text = result.netlist;
  text = std::to_string(width) + "\n";
  for (std::size_t n = 0; n < design.nets.size(); ++n) {
    if (newNumber[n] == 0)
      continue;
    double weight = 1.0;
    // The test for an empty name keeps unnamed nets at weight 1, whatever the table holds.
    if (const auto found = weightByName.find(design.nets[n].name);
        !design.nets[n].name.empty() && found != weightByName.end()) {
      weight = found->second;
      ++weighted;
    }
    // The netlist holds 32-bit weights: beyond them a weight is clamped, and
    // within them rounded to the nearest whole number.
    const double whole = std::round(weight);
    std::int64_t written = 0;
    // The range is tested on the double, before the cast, because converting a value the integer
    // cannot hold is undefined. A weight of 3000000000 is written as 2147483647 and counts as
    // clamped, not rounded; 2.5 is written as 3 and counts as rounded.
    if (whole > 2147483647.0 || whole < -2147483648.0) {
      written = whole > 0 ? 2147483647 : -2147483648LL;
      ++clamped;
    } else {
      written = static_cast<std::int64_t>(whole);
      rounded += whole != weight ? 1 : 0;
    }
    text += 'N';
    text += std::to_string(newNumber[n]) + " " + std::to_string(written) + "\n";
  }
  // Cells are numbered by their place in cellNodes, which follows the node order of the file, so
  // cell 1 is the first movable node that lies on a net.
  for (std::size_t c = 0; c < cellNodes.size(); ++c) {
    const auto number = static_cast<std::int32_t>(c + 1);
    const auto& nets = netsOf[static_cast<std::size_t>(cellNodes[c])];
    text += 'C';
    text += std::to_string(number);
    for (const std::int32_t net : nets) {
      text += " N" + std::to_string(newNumber[static_cast<std::size_t>(net)]);
    }
    // A cell on a single net names it twice, as in "C5 N2 N2", so each cell line carries at least
    // two nets. The list is never empty here, since nodes on no net were left out.
    if (nets.size() == 1) {
      text += " N" + std::to_string(newNumber[static_cast<std::size_t>(nets.front())]);
    }
    text += '\n';
    // The way back from a cell number to the design's own node name.
    result.names[number] = design.nodes[static_cast<std::size_t>(cellNodes[c])].name;
  }

  auto& s = result.summary;
  s.push_back("nodes: " + std::to_string(nodeCount) + "; cells: " + std::to_string(cells) +
              ", numbered 1 to " + std::to_string(cells));
  s.push_back("terminals left out with their pins: " + std::to_string(terminals) + " (" +
              std::to_string(terminalPins) + " pins)");
  s.push_back("nodes on no net left out: " + std::to_string(unconnected));
  s.push_back("nodes on more than five nets, cut to their first five: " +
              std::to_string(truncated));
  s.push_back("nets: " + std::to_string(kept) + " of " + std::to_string(design.nets.size()) +
              " kept; " + std::to_string(design.nets.size() - static_cast<std::size_t>(kept)) +
              " reached no cell");
  if (!design.hasWeights) {
    s.push_back("weights: no .wts file, every net weighs 1");
  } else {
    // Only kept nets are counted as weighed, so the difference cannot be negative.
    s.push_back("weights: " + std::to_string(weighted) + " nets weighed by the .wts file, " +
                std::to_string(kept - weighted) + " weigh 1 (no name, or no weight for it)");
  }
  if (rounded > 0) {
    s.push_back("weights rounded to whole numbers: " + std::to_string(rounded));
  }
  if (clamped > 0) {
    s.push_back("weights beyond the 32-bit range, clamped to -2147483648 or 2147483647: " +
                std::to_string(clamped));
  }
  s.push_back("width: " + std::to_string(width) + " (" + std::to_string(width / 4) + " columns)");
  for (const std::string& note : design.notes) {
    s.push_back("note: " + note);
  }
  // What orvalen would refuse is no conversion.
  std::ostringstream warnings;
  // Parses the finished text again, so the check covers exactly what a reader of the netlist will
  // get. The reader's warnings go to a local stream and are dropped.
  const Netlist netlist = readNetlistText(text, warnings);
  if (!netlist.isUsable() || !costFitsIn64Bits(netlist)) {
    error = "the design's net weights would make the cost of a placement exceed the 64-bit range";
    return std::nullopt;
  }
  return result;
}

}  // namespace orvalen::kit
