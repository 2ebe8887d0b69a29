/*
 * Reads a Bookshelf design from its separate text files and writes placements back as .pl text.
 * readBookshelf drives the reading: nodes first, since pins and positions refer to indices in
 * design.nodes, then nets, weights, positions and rows. Those readers take their data lines from
 * BookshelfLines, which checks the header line and puts faults in the caller's error string.
 * Malformed lines end the reading, while counts that disagree, repeated nodes and unknown node
 * names become notes and the reading goes on. The error string must be empty at the start, because
 * it doubles as the failure flag.
 */
#include "design/bookshelf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "anneal/placement_cost.h"
#include "design/number_format.h"
#include "model/cell.h"
#include "model/netlist_builder.h"

namespace orvalen {
namespace {

// Nodes are indexed by std::int32_t, so the lists are held to a size whose indices fit that type.
constexpr std::int64_t kMostItems = std::numeric_limits<std::int32_t>::max();
// A pin's "name : x y" may be written without blanks around the colon.
constexpr std::string_view kBlanksOrColon = " \t\r\v\f:";

// Notes of one kind: the first few in full, then how many more.
class NoteGroup {
 public:
  explicit NoteGroup(std::string more) : more_(std::move(more)) {}
  // Lets a caller skip building a text that would be dropped; it must still call add, or the count
  // of the rest comes out short.
  bool wantsText() const { return shown_.size() < kShownNotes; }
  void add(std::string note) {
    if (wantsText()) {
      shown_.push_back(std::move(note));
    }
    ++count_;
  }
  // Adds nothing when no note was counted. With 12 counted and 5 of them kept, the five are
  // followed by "and 7 more" and the group's wording.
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
  std::int64_t count_ = 0;
};

// A header count that disagrees with the file is a note and not a fault; a count the file does not
// state is passed over. The lists that were read stand as they are, whatever the header said.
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
  // Keeps references to the input and the error string, so both must outlive this object.
  BookshelfLines(TextInput& input, std::string kind, std::string& error)
      : input_(input), kind_(std::move(kind)), error_(error) {}

  // The next data line, trimmed; false at the end or on a fault.
  bool next(std::string_view& text) {
    // The text handed out is a view into line_, which the next call overwrites. Callers copy what
    // they keep into strings.
    while (input_.next(line_)) {
      text = trimmed(line_);
      if (text.empty() || text.front() == '#') {
        continue;
      }
      if (!headerSeen_) {
        const std::vector<std::string_view> words = wordsOf(text);
        // The third word must be there but may be any version; only "UCLA" and the kind are
        // compared.
        if (words.size() != 3 || words[0] != "UCLA" || words[1] != kind_) {
          return fail("expected the header line 'UCLA " + kind_ + " 1.0', not " + quoted(text));
        }
        headerSeen_ = true;
        continue;
      }
      return true;
    }
    // A read failure goes first, because an input that broke off before its header would otherwise
    // be reported as lacking one. An empty file ends here too, as one without a header line.
    if (input_.failed()) {
      error_ = input_.error();
    } else if (!headerSeen_) {
      error_ = input_.name() + " holds no header line 'UCLA " + kind_ + " 1.0'";
    }
    return false;
  }

  // Judged by the shared error string, so text left there by an earlier step would count as a
  // failure of this file. After next has returned false, this tells a fault from a plain end of
  // file.
  bool failed() const { return !error_.empty(); }
  // Returns false so that a caller can report and leave in one statement.
  bool fail(const std::string& what) {
    error_ = input_.atLine(what);
    return false;
  }
  TextInput& input() { return input_; }

  // A header count "key : n" when the line starts with one of `keys`; the
  // key is set to the one found, or left empty for a line of another kind.
  bool header(std::string_view text, std::initializer_list<std::string_view> keys,
              std::string_view& key, std::int64_t& value) {
    // Three outcomes: false for a malformed count, true with a key for a good one, and true with
    // an empty key for a line the caller must read itself. The first word is cut at a blank or a
    // colon, so "NumNets:5" and "NumNets : 5" both give the key NumNets and the value 5.
    key = {};
    const std::string_view first = text.substr(0, text.find_first_of(kBlanksOrColon));
    for (const std::string_view k : keys) {
      if (first == k) {
        // The key is taken from the caller's list and not from the line, so it stays valid when
        // the line is overwritten, as long as the list holds literals.
        key = k;
      }
    }
    if (key.empty()) {
      return true;
    }
    std::string_view rest = trimmed(text.substr(key.size()));
    if (rest.empty() || rest.front() != ':') {
      return fail("expected '" + std::string(key) + " : COUNT', not " + quoted(text));
    }
    rest = trimmed(rest.substr(1));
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
  // A second line is a fault even when it repeats the same number.
  if (slot) {
    return lines.fail("a second '" + std::string(key) + "' line");
  }
  slot = value;
  return true;
}

// A pin line's words after the node name, with each colon a word of its own.
std::vector<std::string_view> pinWords(std::string_view rest) {
  // "I:-0.5 3" gives the four words "I", ":", "-0.5" and "3", the same as "I : -0.5 3". The words
  // are views into the line and last no longer than it does.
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
      // A word runs to the next blank or colon, or to the end of the line when there is none.
      // kBlanks and kBlanksOrColon must agree on what a blank is: a character only the second one
      // knew would give an empty word here, and i would never advance.
      const std::size_t end = std::min(rest.find_first_of(kBlanksOrColon, i), rest.size());
      words.push_back(rest.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

}  // namespace

// Expects a single data line, a one-word key before the colon and the file names after it. The key
// itself is not compared with anything. Sorts the names by extension and joins them to the folder;
// whether the files exist is left to the opening step.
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
    // Once a line has been read, a further one that is neither blank nor a comment is refused
    // here.
    if (read || colon == std::string_view::npos || key.size() != 1) {
      error = input.atLine("expected one line 'RowBasedPlacement : FILES', not " + quoted(text));
      return std::nullopt;
    }
    read = true;
    for (const std::string_view name : wordsOf(text.substr(colon + 1))) {
      // Known by their ending in any case: a DESIGN.SCL is the design's rows.
      std::string extension = std::filesystem::path(name).extension().string();
      // Folds ASCII letters only, so the result does not depend on the locale.
      std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      });
      std::string* slot = extension == ".nodes"  ? &files.nodes
                          : extension == ".nets" ? &files.nets
                          : extension == ".wts"  ? &files.wts
                          : extension == ".pl"   ? &files.pl
                          : extension == ".scl"  ? &files.scl
                                                 : nullptr;
      if (slot == nullptr) {
        continue;  // files of other kinds (shapes, routing) play no part
      }
      // An empty path stands for a file not yet named, so a filled one means a second file of the
      // same kind, such as a.nets next to b.nets.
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
  // A design needs its nodes and nets; the other three files may go unnamed and leave their paths
  // empty.
  if (files.nodes.empty() || files.nets.empty()) {
    error = input.name() + " names no " + (files.nodes.empty() ? ".nodes" : ".nets") + " file";
    return std::nullopt;
  }
  // Only these three may be absent from the disk. A kind that was not named adds an empty path
  // here, which readBookshelf skips before it looks for a file.
  files.mayBeMissing = {files.wts, files.pl, files.scl};
  return files;
}

bool readNodes(TextInput& input, BookshelfDesign& design, std::string& error) {
  BookshelfLines lines(input, "nodes", error);
  // The keys are copies, unlike the views the later readers use: design.nodes grows in this loop,
  // and when it reallocates, a view of a short name kept inside its string object would be left
  // dangling.
  std::unordered_map<std::string, std::int32_t> index;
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
    // Checks both sizes before the node is built, so the dereferences below have a value. Zero is
    // accepted, a negative size is not.
    for (std::size_t w = 1; w <= 2; ++w) {
      const auto size = parseRealNumber(words[w]);
      if (!size || *size < 0) {
        return lines.fail("expected a number of at least 0 for the " +
                          std::string(w == 1 ? "width" : "height") + " of " +
                          std::string(words[0]) + ", not " + quoted(words[w]));
      }
    }
    if (words.size() == 4 && words[3] != "terminal" && words[3] != "terminal_NI") {
      return lines.fail("expected 'terminal' or 'terminal_NI' after the height, not " +
                        quoted(words[3]));
    }
    // Both words after the height make a terminal; the last flag tells terminal_NI apart.
    BookshelfDesign::Node node{std::string(words[0]), *parseRealNumber(words[1]),
                               *parseRealNumber(words[2]), words.size() == 4,
                               words.size() == 4 && words[3] == "terminal_NI"};
    if (index.contains(node.name)) {
      // The first line counts, also toward NumTerminals.
      twice.add("node " + node.name + " is listed twice; the first counts");
      continue;
    }
    if (static_cast<std::int64_t>(design.nodes.size()) >= kMostItems) {
      return lines.fail("more than " + std::to_string(kMostItems) + " nodes");
    }
    // Counted after the check for repeats, so that the total matches the nodes kept.
    terminals += node.terminal ? 1 : 0;
    index[node.name] = static_cast<std::int32_t>(design.nodes.size());
    design.nodes.push_back(std::move(node));
  }
  if (lines.failed()) {
    return false;
  }
  if (design.nodes.empty()) {
    // The reader reached the end without a fault, so this message has no line number to give.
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
  // Views into the names in design.nodes spare a copy of each; they hold only while that vector is
  // left unchanged, as it is here.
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
  // Compares the net just finished with its NetDegree. It must run before the next net is pushed,
  // since design.nets.size() is then the finished net's number counted from 1. Later mismatches
  // pass an empty text, which add counts but does not keep.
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
      // A missing colon gives an empty list, so it fails in the same check as a missing count.
      const std::vector<std::string_view> words =
          rest.starts_with(':') ? wordsOf(rest.substr(1)) : std::vector<std::string_view>{};
      if (words.empty() || words.size() > 2) {
        return lines.fail("expected 'NetDegree : COUNT [NAME]', not " + quoted(text));
      }
      const auto degree = parseWholeNumber(words[0], 0, kMostItems);
      if (!degree) {
        return lines.fail("expected a whole number after 'NetDegree :', not " + quoted(words[0]));
      }
      // Before the first net there is nothing to close; the last one is closed after the loop.
      if (!design.nets.empty()) {
        closeNet();
      }
      if (static_cast<std::int64_t>(design.nets.size()) >= kMostItems) {
        return lines.fail("more than " + std::to_string(kMostItems) + " nets");
      }
      // The name is optional and stays empty when the line gives none. The pins that follow go to
      // the net at the back of the list.
      design.nets.push_back({words.size() == 2 ? std::string(words[1]) : std::string(), {}});
      declared = *degree;
      declaredOn = input.lineNumber();
      found = 0;
      continue;
    }
    // The name ends at a blank and not at a colon, so a node name may itself contain a colon.
    const std::size_t nameEnd = std::min(text.find_first_of(kBlanks), text.size());
    const std::string_view name = text.substr(0, nameEnd);
    const std::vector<std::string_view> words = pinWords(text.substr(nameEnd));
    const bool direction =
        !words.empty() && (words[0] == "I" || words[0] == "O" || words[0] == "B");
    // Offsets come as exactly four words, as in "I : -0.5 3". A direction alone is also a whole
    // pin; forms in between, such as "I : 2", are refused.
    const bool offsets = words.size() == 4 && words[1] == ":" && parseRealNumber(words[2]) &&
                         parseRealNumber(words[3]);
    if (!direction || (words.size() != 1 && !offsets)) {
      return lines.fail("expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not " +
                        quoted(text));
    }
    if (design.nets.empty()) {
      return lines.fail("a pin line before the first 'NetDegree' line");
    }
    // Counted before the node is looked up, so that NumPins and NetDegree are held against the
    // lines in the file and not against the pins kept. A net with NetDegree 3 and one unknown node
    // keeps two pins without a degree note.
    ++pins;
    ++found;
    const auto node = index.find(name);
    if (node == index.end()) {
      if (unknownPins++ == 0) {
        firstUnknown = std::string(name) + " on line " + std::to_string(input.lineNumber());
      }
      continue;
    }
    // A pin without offsets gets 0 for both.
    design.nets.back().pins.push_back({node->second, offsets ? *parseRealNumber(words[2]) : 0.0,
                                       offsets ? *parseRealNumber(words[3]) : 0.0});
  }
  if (lines.failed()) {
    return false;
  }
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
  // Set before the first line is read, so a file with a header and no weights still counts as one
  // that has them.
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
    // The first weight stays; insert reports false for a name met before. A negative weight is not
    // refused here.
    if (!named.insert(name).second) {
      twice.add("net " + name + " is weighed twice; the first weight counts");
      continue;
    }
    // Kept by name; whether a net of that name exists is not checked here.
    design.weights.emplace_back(std::move(name), *weight);
  }
  if (lines.failed()) {
    return false;
  }
  twice.addTo(design.notes);
  return true;
}

// Fills `positions` in step with design.nodes: entry n belongs to node n and stays empty when no
// line places it. The design is left untouched and the counts go to `notes`, so that a second
// placement can be read for the same design.
bool readPlacement(TextInput& input, const BookshelfDesign& design,
                   std::vector<std::optional<BookshelfDesign::Position>>& positions,
                   PlacementNotes& notes, std::string& error) {
  BookshelfLines lines(input, "pl", error);
  std::unordered_map<std::string_view, std::int32_t> index;
  index.reserve(design.nodes.size());
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    index.emplace(design.nodes[n].name, static_cast<std::int32_t>(n));
  }
  positions.assign(design.nodes.size(), std::nullopt);
  std::string_view text;
  while (lines.next(text)) {
    const std::size_t nameEnd = std::min(text.find_first_of(kBlanks), text.size());
    const std::string_view name = text.substr(0, nameEnd);
    std::vector<std::string_view> words = pinWords(text.substr(nameEnd));
    BookshelfDesign::Position position;
    // The mark is taken off first, so that what is left has two words or four. "a1 10 20 : N
    // /FIXED" leaves "10", "20", ":" and "N".
    if (!words.empty() && (words.back() == "/FIXED" || words.back() == "/FIXED_NI")) {
      position.fixed = std::string(words.back());
      words.pop_back();
    }
    // The word count guards the indexing: with another shape x and y stay empty, and the line is
    // refused below.
    const bool shaped = words.size() == 2 || (words.size() == 4 && words[2] == ":");
    const auto x = shaped ? parseRealNumber(words[0]) : std::nullopt;
    const auto y = shaped ? parseRealNumber(words[1]) : std::nullopt;
    constexpr std::string_view kOrientations[] = {"N", "S", "E", "W", "FN", "FS", "FE", "FW"};
    const bool oriented = words.size() != 4 ||
                          std::find(std::begin(kOrientations), std::end(kOrientations), words[3]) !=
                              std::end(kOrientations);
    if (!x || !y || !oriented) {
      return lines.fail("expected 'NAME X Y [: ORIENTATION] [/FIXED]', not " + quoted(text));
    }
    const auto node = index.find(name);
    const std::string at = std::string(name) + " on line " + std::to_string(input.lineNumber());
    if (node == index.end()) {
      if (notes.unknown++ == 0) {
        notes.firstUnknown = at;
      }
      continue;
    }
    auto& slot = positions[static_cast<std::size_t>(node->second)];
    // The first line for a node counts. Repeats are tallied and the first of them is kept for the
    // note.
    if (slot) {
      if (notes.repeated++ == 0) {
        notes.firstRepeated = at;
      }
      continue;
    }
    // The coordinates are kept as numbers and as written. formatPlacement prints the text, so a
    // position passed on unchanged keeps its digits, and "10.50" does not turn into "10.5".
    position.x = *x;
    position.y = *y;
    position.xText = std::string(words[0]);
    position.yText = std::string(words[1]);
    position.orientation = words.size() == 4 ? std::string(words[3]) : std::string();
    slot = std::move(position);
  }
  return !lines.failed();
}

namespace {

// One "CoreRow Horizontal" ... "End" block of an .scl file as it is read.
// A row broken by obstacles lists a sub-row for each piece: the SubrowOrigin
// and NumSites pairs, in order.
struct RowBlock {
  // Optional, so that a key that is missing can be told from one given as 0, and a second one can
  // be noticed.
  std::optional<double> coordinate, height, siteWidth, siteSpacing;
  // Filled apart from each other and paired by place at the "End" line, where unequal lengths are
  // refused.
  std::vector<double> origins;
  std::vector<std::int64_t> sites;
  std::int64_t line = 0;
};

// "Key : value" and, on a SubrowOrigin line, "Key : value NumSites : n".
std::vector<std::pair<std::string_view, std::string_view>> keyValues(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  const std::vector<std::string_view> words = pinWords(text);
  // Takes words in threes and stops at the first three without a colon in the middle.
  // "SubrowOrigin : 0 NumSites : 50" gives six words and two pairs.
  for (std::size_t i = 0; i + 2 < words.size() + 0 && words[i + 1] == ":"; i += 3) {
    pairs.emplace_back(words[i], words[i + 2]);
  }
  // An empty list means the line was not made up of whole pairs: "Height : 12 x" gives one pair
  // but has four words, and 3 is not 4.
  return 3 * pairs.size() == words.size()
             ? pairs
             : std::vector<std::pair<std::string_view, std::string_view>>{};
}

}  // namespace

// The comment must be a single line, since only its start gets the "#" that keeps readers from
// taking it as data.
std::string formatPlacement(std::string_view comment, const std::vector<PlacedNode>& nodes) {
  std::string pl = "UCLA pl 1.0\n# " + std::string(comment) + "\n\n";
  for (const PlacedNode& node : nodes) {
    const BookshelfDesign::Position& at = node.position;
    pl += std::string(node.name) + " " + at.xText + " " + at.yText + " : " + at.orientation +
          (at.fixed.empty() ? "" : " " + at.fixed) + "\n";
  }
  return pl;
}

bool readRows(TextInput& input, BookshelfDesign& design, std::string& error) {
  BookshelfLines lines(input, "scl", error);
  std::optional<std::int64_t> numRows;
  // Holds the block being read and is empty between blocks, which decides how a line is
  // understood: outside a block a header count or "CoreRow Horizontal", inside one "End" or pairs
  // of key and value.
  std::optional<RowBlock> open;
  std::int64_t blocks = 0;
  design.hasRows = true;
  std::string_view text;
  while (lines.next(text)) {
    const std::vector<std::string_view> words = wordsOf(text);
    if (!open) {
      std::string_view key;
      std::int64_t value = 0;
      if (!lines.header(text, {"NumRows", "Numrows"}, key, value)) {
        return false;
      }
      if (!key.empty()) {
        // Both spellings share one slot, so "NumRows" followed by "Numrows" is a repeat.
        if (!setOnce(lines, "NumRows", numRows, value)) {
          return false;
        }
        continue;
      }
      if (words.size() != 2 || words[0] != "CoreRow" || words[1] != "Horizontal") {
        return lines.fail("expected 'CoreRow Horizontal', not " + quoted(text));
      }
      open = RowBlock{};
      // Kept for messages about the whole row, which appear only at its end.
      open->line = input.lineNumber();
      continue;
    }
    if (words.size() == 1 && words[0] == "End") {
      const RowBlock& b = *open;
      const std::string theRow = "the row that starts on line " + std::to_string(b.line);
      // Names the first thing lacking. Either a site width or a site spacing is enough.
      const char* missing = !b.coordinate                    ? "Coordinate"
                            : !b.height                      ? "Height"
                            : b.origins.empty()              ? "SubrowOrigin"
                            : b.sites.empty()                ? "NumSites"
                            : !b.siteWidth && !b.siteSpacing ? "Sitewidth"
                                                             : nullptr;
      if (missing != nullptr) {
        return lines.fail(theRow + " has no " + missing);
      }
      if (b.origins.size() != b.sites.size()) {
        return lines.fail(theRow + " has " + std::to_string(b.origins.size()) +
                          " SubrowOrigin but " + std::to_string(b.sites.size()) + " NumSites");
      }
      // Each piece becomes a row of its own with the block's coordinate, height and site sizes.
      // Origins 0 and 60 with 20 and 30 sites give two rows.
      for (std::size_t k = 0; k < b.origins.size(); ++k) {
        // The width and the spacing stand in for each other when one is missing: with only
        // Sitewidth 2, both are 2.
        BookshelfDesign::Row row{*b.coordinate,
                                 *b.height,
                                 b.siteWidth.value_or(b.siteSpacing.value_or(0)),
                                 b.siteSpacing.value_or(b.siteWidth.value_or(0)),
                                 b.origins[k],
                                 b.sites[k]};
        // Written as "not above 0" so that a value that is not a number is refused as well.
        if (!(row.height > 0) || !(row.siteSpacing > 0) || !(row.siteWidth > 0)) {
          return lines.fail(theRow + " needs a height, a site width and a site spacing above 0");
        }
        if (static_cast<std::int64_t>(design.rows.size()) >= kMostItems) {
          return lines.fail("more than " + std::to_string(kMostItems) + " rows");
        }
        design.rows.push_back(row);
      }
      // Counts blocks and not design.rows, because a row in three pieces adds three rows but is
      // one toward NumRows.
      ++blocks;
      open.reset();
      continue;
    }
    const auto pairs = keyValues(text);
    if (pairs.empty()) {
      return lines.fail("expected 'KEY : VALUE' or 'End' in a row, not " + quoted(text));
    }
    for (const auto& [key, value] : pairs) {
      // Points at the field a key fills, or at nothing for keys handled otherwise. SubrowOrigin
      // has no such field, as it may occur several times in a row.
      std::optional<double>* real = key == "Coordinate"    ? &open->coordinate
                                    : key == "Height"      ? &open->height
                                    : key == "Sitewidth"   ? &open->siteWidth
                                    : key == "Sitespacing" ? &open->siteSpacing
                                                           : nullptr;
      if (key == "NumSites" || key == "Numsites") {
        const auto count = parseWholeNumber(value, 0, kMostItems);
        if (!count) {
          return lines.fail("expected a whole number for NumSites, not " + quoted(value));
        }
        open->sites.push_back(*count);
      } else if (real != nullptr || key == "SubrowOrigin") {
        const auto number = parseRealNumber(value);
        if (!number) {
          return lines.fail("expected a number for " + std::string(key) + ", not " + quoted(value));
        }
        if (real == nullptr) {
          open->origins.push_back(*number);
        } else if (*real) {
          // One row has one of each: a second would stand for the first unseen.
          return lines.fail("a second '" + std::string(key) +
                            "' line in the row that starts on line " + std::to_string(open->line));
        } else {
          *real = *number;
        }
      } else if (key != "Siteorient" && key != "Sitesymmetry") {
        // Siteorient and Sitesymmetry are accepted with their values unused; another key ends the
        // reading, so that a misspelt one does not go unnoticed.
        return lines.fail(
            "expected a row's Coordinate, Height, Sitewidth, Sitespacing, "
            "Siteorient, Sitesymmetry or SubrowOrigin, not " +
            quoted(text));
      }
    }
  }
  if (lines.failed()) {
    return false;
  }
  // The file ended without a fault but a block is still open. Its pieces were not added yet, as
  // that happens at "End".
  if (open) {
    error = input.name() + " ends inside the row that starts on line " +
            std::to_string(open->line) + ": no 'End'";
    return false;
  }
  noteCount(design.notes, "NumRows", numRows, blocks);
  return true;
}

std::optional<BookshelfFiles> filesFromAux(const std::string& auxPath, std::string& error) {
  auto input = TextInput::open(auxPath, error);
  if (!input) {
    return std::nullopt;
  }
  // The names in an .aux are taken relative to the folder it lies in, not to the working
  // directory.
  return readAux(*input, std::filesystem::path(auxPath).parent_path(), error);
}

namespace {

// The optional files an .aux names may be missing from a suite as shipped:
// that is a note. A file that is there but cannot be read stays an error.
std::optional<TextInput> openOptional(const BookshelfFiles& files, const std::string& path,
                                      std::string_view consequence, BookshelfDesign& design,
                                      std::string& error) {
  // Without a value there are two cases, and callers must look at `error` to tell them apart:
  // empty means the file is missing and a note was made, otherwise the opening failed.
  std::error_code ignored;
  const bool optional = std::find(files.mayBeMissing.begin(), files.mayBeMissing.end(), path) !=
                        files.mayBeMissing.end();
  // When the check for existence itself fails, the file is not treated as missing; opening it then
  // decides. A path not listed in mayBeMissing also goes straight to the opening.
  if (optional && !std::filesystem::exists(path, ignored) && !ignored) {
    design.notes.push_back("the .aux file names " + path + ", which is not there; " +
                           std::string(consequence));
    return std::nullopt;
  }
  auto input = TextInput::open(path, error);
  // Makes sure a failure leaves a message, since the callers would take an empty one for a missing
  // optional file.
  if (!input && error.empty()) {
    error = "cannot read " + path;
  }
  return input;
}

}  // namespace

std::optional<BookshelfDesign> readBookshelf(const BookshelfFiles& files, std::string& error) {
  BookshelfDesign design;
  auto nodes = TextInput::open(files.nodes, error);
  // The nodes must be complete before the nets are read, because a pin whose node is not yet known
  // is left out.
  if (!nodes || !readNodes(*nodes, design, error)) {
    return std::nullopt;
  }
  auto nets = TextInput::open(files.nets, error);
  if (!nets || !readNets(*nets, design, error)) {
    return std::nullopt;
  }
  if (!files.wts.empty()) {
    auto wts = openOptional(files, files.wts, "every net weighs 1", design, error);
    // The error is tested before the input: no input and no error is a missing file, and the
    // reading goes on without weights.
    if (!error.empty() || (wts && !readWeights(*wts, design, error))) {
      return std::nullopt;
    }
  }
  if (!files.pl.empty()) {
    auto pl = openOptional(files, files.pl, "the fixed nodes have no position", design, error);
    if (!error.empty()) {
      return std::nullopt;
    }
    if (pl) {
      // Readers of the design see these two tallies as plain notes, whereas readPlacedDesign hands
      // them back as they are, next to the placement they belong to.
      PlacementNotes notes;
      if (!readPlacement(*pl, design, design.positions, notes, error)) {
        return std::nullopt;
      }
      // Set only after the whole file was read; with a missing file the positions are left
      // unfilled.
      design.hasPlacement = true;
      if (notes.repeated > 0) {
        design.notes.push_back(std::to_string(notes.repeated) + " lines of " + pl->name() +
                               " place a node placed before (the first: " + notes.firstRepeated +
                               "); the first line counts");
      }
      if (notes.unknown > 0) {
        design.notes.push_back(std::to_string(notes.unknown) + " lines of " + pl->name() +
                               " name no node of the .nodes file (the first: " +
                               notes.firstUnknown + "); they were passed over");
      }
    }
  }
  if (!files.scl.empty()) {
    auto scl = openOptional(files, files.scl, "the design has no rows", design, error);
    if (!error.empty() || (scl && !readRows(*scl, design, error))) {
      return std::nullopt;
    }
  }
  // Each failure above returned without a design, so a caller never gets one that is half read.
  return design;
}

// Reads the design with its own positions, then a second placement from plPath into a separate
// list, so the two can be held side by side by node index. A missing file at plPath is an error
// here, not a note.
std::optional<PlacedDesign> readPlacedDesign(const BookshelfFiles& files, const std::string& plPath,
                                             std::string& error) {
  auto design = readBookshelf(files, error);
  if (!design) {
    return std::nullopt;
  }
  PlacedDesign placed{std::move(*design), {}, {}};
  auto input = TextInput::open(plPath, error);
  if (!input || !readPlacement(*input, placed.design, placed.placement, placed.notes, error)) {
    return std::nullopt;
  }
  return placed;
}

}  // namespace orvalen
