// A Bookshelf design from arbitrary bytes through the whole kit: the first
// byte picks the width, the rest holds the .nodes, the .nets and, when there
// are more parts, the .wts, the .pl and the .scl, parted by NUL bytes. An import that succeeds
// gives a netlist that runs; its report exports to a .pl that places every
// node once under its name (legal by the evaluator on rows), or is refused as the export documents
// (the rows too full, a node wider than every row), and draws as a well-formed SVG with one box per
// cell. An import that fails says why and writes nothing.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "design/cell_names.h"
#include "design/design_map.h"
#include "design/report.h"
#include "fuzz_input.h"
#include "kit/commands.h"
#include "svg_reader.h"

namespace {

using namespace orvalen;
using namespace orvalen::kit;
using fuzz::check;

// A folder of its own for one input.
class Scratch {
 public:
  // mkdtemp writes the folder's final name over the X characters, which is why name is a writable
  // array and is copied only after the call.
  Scratch() {
    char name[] = "/tmp/orvalen-fuzz-kit-XXXXXX";
    check(::mkdtemp(name) != nullptr, "temporary folder");
    path_ = name;
  }
  // Runs on every return from the fuzz function. A failed check aborts without unwinding, so the
  // folder of that input then stays on disk.
  ~Scratch() { std::filesystem::remove_all(path_); }
  // A copy would remove the same folder a second time, while the first owner may still be using
  // it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, std::string_view content) const {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a command opens it.
    std::ofstream(file(name), std::ios::binary) << content;
  }

 private:
  std::filesystem::path path_;
};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs one kit command inside this process and captures its status and both streams. The clocks
// return constants, so an input gives the same run each time it is replayed.
Outcome kitOn(const std::vector<std::string>& arguments) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  KitIo io{out, err, Clocks{[] { return WallClockReading{100, 0}; }, [] { return 1u; }}, false};
  const int status = kitMain(views, io);
  return {status, out.str(), err.str()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; parts.size() < 5;) {
    const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
    parts.push_back(bytes.substr(start, end - start));
    if (end == bytes.size()) {
      break;
    }
    start = end + 1;
  }
  if (parts.size() < 2) {
    return 0;
  }
  Scratch scratch;
  scratch.write("d.nodes", parts[0]);
  scratch.write("d.nets", parts[1]);
  std::vector<std::string> import = {
      "import-bookshelf",     "--nodes", scratch.file("d.nodes"), "--nets",
      scratch.file("d.nets"), "-o",      scratch.file("d.net"),   "--map",
      scratch.file("d.map")};
  std::string aux = "RowBasedPlacement : d.nodes d.nets";
  constexpr const char* kOptional[] = {"wts", "pl", "scl"};
  for (std::size_t part = 2; part < parts.size(); ++part) {
    const std::string kind = kOptional[part - 2];
    scratch.write("d." + kind, parts[part]);
    import.insert(import.end(), {"--" + kind, scratch.file("d." + kind)});
    aux += " d." + kind;
  }
  scratch.write("d.aux", aux + "\n");
  constexpr const char* kWidths[] = {"4", "8", "12", "40"};
  if (data[0] % 5 != 0) {
    import.insert(import.end(), {"--width", kWidths[data[0] % 5 - 1]});
  }
  const Outcome imported = kitOn(import);
  if (imported.status != 0) {
    check(imported.status == 1 && !imported.err.empty(), "a failed import says why");
    check(!std::filesystem::exists(scratch.file("d.net")) &&
              !std::filesystem::exists(scratch.file("d.map")),
          "a failed import writes nothing");
    return 0;
  }
  std::string error;
  auto mapInput = TextInput::open(scratch.file("d.map"), error);
  const auto map = mapInput ? readDesignMap(*mapInput, INT32_MAX, error) : std::nullopt;
  check(map && map->wholeDesign && !map->names.empty(), "an import writes a map");
  const CellNames* names = &map->names;

  const Outcome run = kitOn({"run", "--seed", "1", scratch.file("d.net"), "2", "3", "1.05"});
  check(run.status == 0, "an imported netlist runs");
  scratch.write("d.report", run.out);

  const Outcome pl = kitOn({"export-pl", scratch.file("d.net"), scratch.file("d.report"), "--map",
                            scratch.file("d.map")});
  const bool onRows = !map->rows.empty();
  if (onRows && pl.status == 1) {
    // The refusals the export documents: rows too full, or a node no row can hold.
    constexpr std::string_view kRefusals[] = {
        "orvalen-kit export-pl: the rows of the design have no room left for node ",
        " is wider than every row of the design (the longest spans "};
    const bool documented =
        pl.err.starts_with(kRefusals[0]) || (pl.err.starts_with("orvalen-kit export-pl: node ") &&
                                             pl.err.find(kRefusals[1]) != std::string::npos);
    check(documented && pl.err.ends_with(")\n") && pl.out.empty(),
          "an export fails only for want of room on the rows, and says so");
    return 0;
  }
  check(pl.status == 0, "the report of an imported netlist exports");
  std::set<std::string> mapped, placed;
  for (const MappedNode& node : map->nodes) {
    mapped.insert(node.name);
  }
  std::istringstream lines(pl.out);
  std::string line;
  std::getline(lines, line);
  check(line == "UCLA pl 1.0", "a .pl starts with its header");
  std::size_t placements = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string name, x, y, colon, orientation, mark;
    check(static_cast<bool>(words >> name >> x >> y >> colon >> orientation) && colon == ":",
          "a .pl line is 'name x y : orientation'");
    words >> mark;
    if (!onRows && mark.empty()) {
      const auto onLattice = [](const std::string& v) {
        const auto whole = parseWholeNumber(v, 0, INT64_MAX);
        return whole && *whole % 4 == 0;
      };
      check(onLattice(x) && onLattice(y), "nodes stand on the lattice");
    }
    check(placed.insert(name).second, "every node once in the .pl");
    ++placements;
  }
  check(placed == mapped && placements == map->nodes.size(), "every node once in the .pl");
  if (onRows) {
    // What the legaliser wrote, the evaluator must find legal.
    scratch.write("out.pl", pl.out);
    const Outcome evaluated =
        kitOn({"evaluate", scratch.file("d.aux"), scratch.file("out.pl"), "--require-legal"});
    check(evaluated.status == 0, "a placement on the rows is legal");
  }

  const Outcome drawn =
      kitOn({"draw", scratch.file("d.net"), scratch.file("d.report"), "-o", scratch.file("d.svg")});
  check(drawn.status == 0, "the report of an imported netlist draws");
  const auto svg = readFile(scratch.file("d.svg"));
  std::string why;
  const auto elements = svg ? parseSvg(*svg, why) : std::nullopt;
  check(elements.has_value(), "a drawing is well-formed");
  check(select(*elements, "rect", "cell").size() == names->size(), "one box per cell");
  return 0;
}
