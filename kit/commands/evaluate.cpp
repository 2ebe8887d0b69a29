/*
 * Measures a placement against its design and prints the facts, as text or as one JSON object. The
 * files are read and checked together, evaluatePlacement works out the lengths and the faults, and
 * asText or asJson turns that one evaluation into the report, both walking the same table of fault
 * kinds. The report goes to standard output and remarks on the design to standard error. The exit
 * status is settled after the report is out, so a placement that fails still has its facts
 * printed.
 */
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "design/bookshelf.h"
#include "design/evaluation.h"
#include "design/lefdef_design.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/json_text.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"
#include "kit/io/placed_design.h"

namespace orvalen::kit {
namespace {

int evaluate(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"json", '\0', "", "print the facts as one JSON object instead"},
    {"require-legal", '\0', "",
     "exit with status 1 when the placement is not legal, or the\n"
     "design has no rows to check it against"},
    {"lef", '\0', "F", "the LEF cell library of a DEF design"},
    kHelpOption,
};

}  // namespace

extern constinit const Command evaluateCommand{
    .name = "evaluate",
    .summary = "measure a placement of a Bookshelf design: wire length, legality",
    .description =
        "usage: orvalen-kit evaluate DESIGN.aux PLACEMENT.pl [--json] [--require-legal]\n"
        "       orvalen-kit evaluate DESIGN.def [PLACED.def] --lef CELLS.lef [--json]\n"
        "                            [--require-legal]\n"
        "\n"
        "Measures a placement of a Bookshelf design as the placement benchmarks do, so\n"
        "that placements made by any tool compare:\n"
        "- the half-perimeter wire length: over every net, the width plus the height of\n"
        "  the box of its pins, each pin at its node's centre plus its offset; nodes the\n"
        "  placement leaves out are left out of their nets;\n"
        "- the weighted wire length, each net's length times its weight in the .wts file\n"
        "  (1 for a net it does not weigh), when the design has one;\n"
        "- whether the placement is legal: every node placed once, and no other name;\n"
        "  the fixed nodes where the design's .pl puts them; every movable node on a\n"
        "  row, on a site and within the row; no two movable nodes of a row overlapping,\n"
        "  and none over a terminal (a terminal_NI or /FIXED_NI node may be covered).\n"
        "  Coordinates count as equal within 1e-6 of their size. A design without rows\n"
        "  is checked for all but the rows.\n"
        "Prints one fact a line, and each kind of fault found with its count and the\n"
        "first. What the design's files say that does not hold goes to standard error\n"
        "as 'note: ...' lines. A placement that leaves out nodes of the design, or names\n"
        "nodes the design does not have, is no placement of it: its facts are printed\n"
        "all the same, and the status is 1.\n"
        "\n"
        "A DEF design with its LEF library is measured in database units: the placement\n"
        "is its own components and pins, or those of PLACED.def matched by name, each\n"
        "pin where its cell's orientation turns it; FIXED components and the pins must\n"
        "stay where DESIGN.def puts them.\n",
    .options = kOptions,
    .optionColumn = 20,
    .run = evaluate,
};

namespace {

const Command& kCommand = evaluateCommand;

// Each kind of fault, in the order they are shown.
struct ProblemKind {
  // A pointer to a member, so that one table row can fetch its fault from whichever evaluation is
  // being shown.
  PlacementProblem Evaluation::*problem;
  std::string_view text;
  std::string_view key;               // in the JSON object
  // With the names a and b this gives 'a and b', or 'a over b' for a cell on a terminal. The JSON
  // output lists the names apart and does not use it.
  std::string_view joiner = " and ";  // between the names of the first
  // True where the count is of pairs and not of nodes, so that the text says '1 pair' or '3
  // pairs'.
  bool pairs = false;
};
// A kind listed here appears in both outputs, in this order, and one left out appears in neither.
// The keys are written into the JSON without escaping, so they must hold no quotes, backslashes or
// control characters.
constexpr ProblemKind kKinds[] = {
    {&Evaluation::missing, "nodes missing from the placement", "missing"},
    {&Evaluation::unknown, "lines of names the design does not know", "unknown"},
    {&Evaluation::repeated, "nodes placed twice", "placed_twice"},
    {&Evaluation::fixedMoved, "fixed nodes not where the design puts them", "fixed_moved"},
    {&Evaluation::offRow, "movable nodes on no row", "off_row"},
    {&Evaluation::offSite, "movable nodes off their row's sites", "off_site"},
    {&Evaluation::outsideRow, "movable nodes beyond the ends of their row", "outside_row"},
    {&Evaluation::overlapping, "overlapping movable nodes", "overlapping", " and ", true},
    {&Evaluation::overFixed, "movable nodes over a terminal", "over_terminal", " over "},
};

// Takes both forms of the noun, so irregular ones work too: 1 gives '1 node', while 0 and 2 give
// '0 nodes' and '2 nodes'.
std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The totals that need a pass over the design; the other counts in the reports are sizes of its
// lists.
struct Summary {
  std::size_t fixed = 0;
  std::size_t pins = 0;
};

// Pins are counted net by net, so a node with pins on three nets adds at least three. Movable
// nodes are not stored: the callers subtract the fixed ones from the number of nodes, which cannot
// go below zero because the fixed ones are counted among those same nodes.
Summary summarise(const BookshelfDesign& design) {
  Summary summary;
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    summary.fixed += design.isFixed(n) ? 1 : 0;
  }
  for (const BookshelfDesign::Net& net : design.nets) {
    summary.pins += net.pins.size();
  }
  return summary;
}

// Builds the report for a reader, one fact a line. The design's line, for 5 nodes of which 2 are
// fixed, begins its brackets with '5 nodes: 3 movable, 2 fixed'.
std::string asText(const std::string& auxPath, const std::string& plPath,
                   const BookshelfDesign& design, const Evaluation& evaluation) {
  const Summary summary = summarise(design);
  std::string text =
      "design: " + auxPath + " (" + counted(design.nodes.size(), "node", "nodes") + ": " +
      std::to_string(design.nodes.size() - summary.fixed) + " movable, " +
      std::to_string(summary.fixed) + " fixed; " + counted(design.nets.size(), "net", "nets") +
      ", " + counted(summary.pins, "pin", "pins") + "; " +
      (design.rows.empty() ? std::string("no rows") : counted(design.rows.size(), "row", "rows")) +
      ")\n";
  text += "placement: " + plPath + "\n";
  text += "wire length: " + lengthText(evaluation.wireLength) + "\n";
  // The weighted length is optional, and its absence is said in words rather than shown as 0,
  // which would read as a measured length.
  text += "weighted wire length: " +
          (evaluation.weightedWireLength ? lengthText(*evaluation.weightedWireLength)
                                         : std::string("none (no .wts file)")) +
          "\n";
  // Finding no fault is not enough for 'legal: yes': without rows, part of the rules could not be
  // tried, and the line says so. Either way there is nothing to list, so the report ends here.
  if (evaluation.faultless()) {
    text +=
        evaluation.rowsChecked ? "legal: yes\n" : "legal: not checked (the design has no rows)\n";
    return text;
  }
  text += "legal: no\n";
  for (const ProblemKind& kind : kKinds) {
    const PlacementProblem& problem = evaluation.*kind.problem;
    if (problem.count == 0) {
      continue;
    }
    std::string first;
    // The joiner goes before each name but the first, so a single name stands alone and two names
    // read as a phrase.
    for (const std::string& name : problem.first) {
      first += (first.empty() ? "" : std::string(kind.joiner)) + name;
    }
    // A line number of 0 means that there is no line to point to, so none is printed.
    if (problem.line > 0) {
      first += " on line " + std::to_string(problem.line);
    }
    text += "  " + std::string(kind.text) + ": " + std::to_string(problem.count) +
            (kind.pairs ? (problem.count == 1 ? " pair" : " pairs") : "") +
            " (the first: " + first + ")\n";
  }
  // Reached only when faults were found: the list above may then be incomplete, because the kinds
  // that need rows were not looked for.
  if (!evaluation.rowsChecked) {
    text += "  not checked: rows, sites and overlaps (the design has no rows)\n";
  }
  return text;
}

// Gives the facts of asText as one line of JSON for other programs. Paths and node names pass
// through jsonString, since they come from outside and may hold characters that JSON must escape.
std::string asJson(const std::string& auxPath, const std::string& plPath,
                   const BookshelfDesign& design, const Evaluation& evaluation) {
  const Summary summary = summarise(design);
  std::string json = "{\"design\":" + jsonString(auxPath) + ",\"placement\":" + jsonString(plPath);
  json += ",\"nodes\":" + std::to_string(design.nodes.size()) +
          ",\"movable\":" + std::to_string(design.nodes.size() - summary.fixed) +
          ",\"fixed\":" + std::to_string(summary.fixed) +
          ",\"nets\":" + std::to_string(design.nets.size()) +
          ",\"pins\":" + std::to_string(summary.pins) +
          ",\"rows\":" + std::to_string(design.rows.size());
  json += ",\"wire_length\":" + jsonLength(evaluation.wireLength);
  json += ",\"weighted_wire_length\":" + (evaluation.weightedWireLength
                                              ? jsonLength(*evaluation.weightedWireLength)
                                              : std::string("null"));
  json += ",\"legal\":";
  // Three answers, not two: false when a fault was found, true when none was found and the rows
  // were checked, and null when none was found but there were no rows to check.
  json += !evaluation.faultless() ? "false" : evaluation.rowsChecked ? "true" : "null";
  json += ",\"rows_checked\":";
  json += evaluation.rowsChecked ? "true" : "false";
  json += ",\"fixed_checked\":";
  // True needs both a .pl file in the design and a position in it for its fixed nodes. The two
  // ways to fail are the ones that evaluate reports as notes on standard error.
  json += evaluation.fixedChecked && evaluation.fixedUnplacedInDesign.count == 0 ? "true" : "false";
  json += ",\"problems\":{";
  // Tells whether a comma is due. It is cleared after an entry has been written and not at the end
  // of each turn, so kinds skipped for having no faults leave no stray comma.
  bool firstKind = true;
  for (const ProblemKind& kind : kKinds) {
    const PlacementProblem& problem = evaluation.*kind.problem;
    if (problem.count == 0) {
      continue;
    }
    if (!firstKind) {
      json += ',';
    }
    json += '"';
    json += kind.key;
    json += "\":{\"count\":" + std::to_string(problem.count) + ",\"first\":[";
    for (std::size_t i = 0; i < problem.first.size(); ++i) {
      if (i > 0) {
        json += ',';
      }
      json += jsonString(problem.first[i]);
    }
    json += "]";
    if (problem.line > 0) {
      json += ",\"line\":" + std::to_string(problem.line);
    }
    json += "}";
    firstKind = false;
  }
  // Closes the list of problems and then the whole object. Without faults the list is still there,
  // as an empty object, so a reader can rely on the key.
  return json + "}}\n";
}

// A placement that misses nodes of the design or names others is a placement
// of something else: its figures measure no placement of this design.
std::optional<std::string> notAPlacementOf(const std::string& auxPath, const std::string& plPath,
                                           const BookshelfDesign& design,
                                           const Evaluation& evaluation) {
  // Where a count is above 0, the list of first names must hold at least one, as the code below
  // takes its front without looking.
  const PlacementProblem& missing = evaluation.missing;
  const PlacementProblem& unknown = evaluation.unknown;
  if (missing.count == 0 && unknown.count == 0) {
    return std::nullopt;
  }
  std::string why = plPath + " is no placement of the design " + auxPath + ": ";
  if (missing.count > 0) {
    why += std::to_string(missing.count) + " of its " + std::to_string(design.nodes.size()) +
           (missing.count == 1 ? " nodes is" : " nodes are") +
           " missing (the first: " + missing.first.front() + ")";
  }
  if (unknown.count > 0) {
    why += missing.count > 0 ? ", and " : "";
    why +=
        counted(static_cast<std::size_t>(unknown.count), "line names a node", "lines name nodes") +
        " it does not have (the first: " + unknown.first.front() + " on line " +
        std::to_string(unknown.line) + ")";
  }
  return why;
}

int evaluate(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  const auto lef = options.value("lef");
  // Either --lef or a DEF path marks a DEF design. Once the next check has passed, a DEF design is
  // known to have its library, and an .aux design to have none.
  const bool def = lef || (!options.positional.empty() && isDefPath(options.positional[0]));
  if (def && !lef) {
    return kCommand.usageError(io, "give the cell library of the DEF design with --lef");
  }
  // The condition reads as a choice between two rules: one or two paths for a DEF design, exactly
  // two for an .aux design.
  if (def ? options.positional.empty() || options.positional.size() > 2
          : options.positional.size() != 2) {
    return kCommand.usageError(io, def ? "give DESIGN.def, and PLACED.def unless it is the same"
                                       : "give DESIGN.aux and PLACEMENT.pl");
  }
  const std::string& auxPath = options.positional[0];
  // For a DEF design given alone this is the design's own path, so the components are measured
  // where the design itself places them.
  const std::string& plPath = options.positional.back();
  std::string error;
  // Its report goes to standard output, which may not be one of its inputs.
  const auto placed = readDesignAndPlacement(auxPath, plPath, lef, {}, io.outDescriptor, error);
  if (!placed) {
    return kCommand.failure(io, error);
  }
  // Points into placed, which therefore has to stay alive and unchanged until the report and the
  // verdicts are done.
  const BookshelfDesign* const design = &placed->design;
  const auto& placement = placed->placement;
  const Evaluation evaluation = evaluatePlacement(*design, placement, placed->notes);

  // Sent to standard error so that standard output holds the report alone and the JSON can be
  // piped into another program.
  for (const std::string& note : design->notes) {
    io.err << "note: " << note << "\n";
  }
  // At most one of these two notes appears: without a .pl file there are no positions at all, so
  // counting the fixed nodes that lack one would add nothing.
  if (!evaluation.fixedChecked) {
    io.err << "note: the design has no .pl file, so its fixed nodes could not be checked\n";
  } else if (const PlacementProblem& unplaced = evaluation.fixedUnplacedInDesign;
             unplaced.count > 0) {
    io.err << "note: the design's .pl gives no position for "
           << counted(static_cast<std::size_t>(unplaced.count), "fixed node", "fixed nodes")
           << " (the first: " << unplaced.first.front() << "), which could not be checked\n";
  }
  const std::string report = options.has("json") ? asJson(auxPath, plPath, *design, evaluation)
                                                 : asText(auxPath, plPath, *design, evaluation);
  // Written before the verdicts below, which is why a placement that earns a failing status is
  // still reported in full.
  if (!kCommand.writeOut(io, report)) {
    return kFailure;
  }
  // Fails with or without --require-legal, because the figures then belong to no complete
  // placement of this design.
  if (const auto foreign = notAPlacementOf(auxPath, plPath, *design, evaluation)) {
    return kCommand.failure(io, *foreign);
  }
  // A placement without faults can still fall short of legal when the design has no rows, so the
  // message tells that case apart from real faults.
  if (options.has("require-legal") && !evaluation.legal()) {
    return kCommand.failure(io, evaluation.faultless()
                                    ? "the design has no rows, so the placement is not known "
                                      "to be legal"
                                    : "the placement is not legal");
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
