/*
 * Places the movable nodes of a Bookshelf or DEF design and writes the result if it proves legal.
 * Options become a PlaceOptions, and either reader ends in one design pointer, so the placer does
 * not depend on the format. The corners it returns are turned into the output text, and the
 * evaluation works on the positions of that text rather than on the placer's own figures. One
 * locked clock serves the deadline, the placer's threads and the reported time. The output file is
 * put in place before the JSON is printed and kept only when that succeeded.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <system_error>

#include "design/bookshelf.h"
#include "design/evaluation.h"
#include "design/lefdef_design.h"
#include "design/place/place.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/json_text.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {
namespace {

// The record needs the address now; the body comes later because it calls back into the record.
int placeDesign(std::span<const std::string_view> arguments, KitIo& io);

// An empty argument name, as for progress and json, marks a plain switch, and the code asks only
// whether it is present.
constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "write the placement to F, a .pl file (a .def file for a DEF design)"},
    {"lef", '\0', "F", "the LEF cell library of a DEF design"},
    {"effort", '\0', "LEVEL", "low, normal (the default) or high"},
    {"time", '\0', "SECONDS",
     "finish when SECONDS have passed since the start: the coarse\n"
     "placement ends its rounds early if it must, and the detailed\n"
     "placement keeps the best so far"},
    {"seed", '\0', "S", "the seed, a whole number from 0 to 18446744073709551615"},
    {"jobs", '\0', "J",
     "run J independent starts on J threads (1 to 256), keeping the\n"
     "shortest; without --time the result depends on the seed and\n"
     "J alone"},
    {"progress", '\0', "", "tell each step of each start as it ends, on standard error"},
    {"json", '\0', "", "print the result as one JSON object on standard output"},
    kHelpOption,
};

}  // namespace

extern constinit const Command placeCommand{
    .name = "place",
    .summary = "place a Bookshelf design on its rows: legal, short wires",
    .description =
        "usage: orvalen-kit place DESIGN.aux -o PLACED.pl [--effort LEVEL] [--time SECONDS]\n"
        "                         [--seed S] [--jobs J] [--progress] [--json]\n"
        "       orvalen-kit place FLOORPLAN.def --lef CELLS.lef -o PLACED.def [OPTIONS]\n"
        "\n"
        "Places the movable nodes of a Bookshelf design on its rows, in the design's own\n"
        "geometry: a coarse placement spread over the core, made legal on the rows and\n"
        "sites, then improved by moves that keep it legal (cells swapped towards where\n"
        "their nets want them, moved up or down a row, reordered three or four at a time,\n"
        "and shifted along their rows), annealed with such moves, and improved again. The\n"
        "placement written is evaluated as 'evaluate' does; one that is not legal is a\n"
        "failure and is not written. A design without rows is refused. Without --seed the\n"
        "seed is the calendar time. The summary goes to standard error: the wire length\n"
        "and the time of each step, how far the legalisation moved the cells, and the\n"
        "seed. Cells taller than their row are legalised but not moved after.\n"
        "\n"
        "Given a DEF design and its LEF library, places its components on the DEF's\n"
        "rows the same way, in database units, and writes the DEF with every movable\n"
        "component PLACED on a site, turned as its row is (FS in an FS row) and\n"
        "mirrored in x where that shortens its nets and its macro has SYMMETRY Y (FN\n"
        "in an N row, S in an FS row); fixed components, pins and all else the DEF\n"
        "holds are written as they were.\n",
    .options = kOptions,
    .run = placeDesign,
};

namespace {

const Command& kCommand = placeCommand;

// Accepts plain decimal digits and nothing else, so "-1", "+5", " 7" and an empty text are refused
// before any conversion. The type sets the upper limit: 18446744073709551615 fits std::uint64_t,
// and one more is reported as out of range and gives no value.
template <typename Number>
std::optional<Number> wholeNumber(const std::string& text) {
  Number value{};
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Takes a positive decimal number without sign or exponent. The character test refuses "1e3",
// "inf" and "nan". "1.2.3" passes that test, but conversion stops at the second point, so the
// comparison with the end of the text refuses it. "0" fails the last condition.
std::optional<double> seconds(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value <= 0) {
    return std::nullopt;
  }
  return value;
}

// Prints a fixed number of decimals whatever the size of the value: 2.5 with two decimals gives
// 2.50.
std::string fixedText(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// JSON has no infinity.
std::string jsonFixed(double value, int decimals) {
  // Infinity and NaN both become the bare word null, which keeps the JSON object parseable.
  return std::isfinite(value) ? fixedText(value, decimals) : "null";
}

int placeDesign(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  // The text of --lef is read later; here a DEF path and an .aux path count alike as the one
  // argument.
  if (options.positional.size() != 1) {
    return kCommand.usageError(io, "give one DESIGN.aux");
  }
  const auto output = options.value("output");
  if (!output) {
    return kCommand.usageError(io, "give the placement to write with -o PLACED.pl");
  }
  PlaceOptions placing;
  if (const auto effort = options.value("effort")) {
    if (*effort == "low") {
      placing.effort = PlaceEffort::kLow;
    } else if (*effort == "normal") {
      placing.effort = PlaceEffort::kNormal;
    } else if (*effort == "high") {
      placing.effort = PlaceEffort::kHigh;
    } else {
      return kCommand.usageError(io, "--effort takes low, normal or high");
    }
  }
  // Stays empty without --time, which later selects a Deadline built from the clock alone.
  std::optional<double> budget;
  if (const auto text = options.value("time")) {
    budget = seconds(*text);
    if (!budget) {
      return kCommand.usageError(io, "--time takes a number of seconds above 0");
    }
  }
  if (const auto text = options.value("jobs")) {
    // Values too large for an int are refused inside wholeNumber, so the range test sees only
    // numbers that were really read.
    const auto jobs = wholeNumber<int>(*text);
    if (!jobs || *jobs < 1 || *jobs > 256) {
      return kCommand.usageError(io, "--jobs takes a whole number from 1 to 256");
    }
    placing.jobs = *jobs;
  }
  if (const auto text = options.value("seed")) {
    // The permitted range is the whole of the 64-bit type, so a successful parse needs no further
    // range check.
    const auto seed = wholeNumber<std::uint64_t>(*text);
    if (!seed) {
      return kCommand.usageError(io, "--seed takes a whole number from 0 to 18446744073709551615");
    }
    placing.seed = *seed;
  }
  // The clock, read by this entry point alone and handed to the placer.
  // The starts read it from their threads, one at a time.
  const auto clock = [wall = io.clocks.wallClock, lock = std::make_shared<std::mutex>()] {
    const std::lock_guard<std::mutex> hold(*lock);
    const WallClockReading now = wall();
    return static_cast<double>(now.seconds) + static_cast<double>(now.milliseconds) / 1000;
  };
  // Taken before a design file is opened, so that reading the input counts towards both --time and
  // the time reported.
  const double started = clock();
  if (!options.has("seed")) {
    placing.seed = io.clocks.calendarSeconds();
  }

  const std::string& auxPath = options.positional[0];
  std::string error;
  // A DEF design with its library, or a Bookshelf design.
  std::optional<LefDefDesign> lefdef;
  // One of the two holders owns the design and the pointer below refers into it. They are declared
  // at function level because the pointer is used down to the evaluation; moving or resetting a
  // holder would leave it dangling.
  std::optional<BookshelfDesign> bookshelf;
  const BookshelfDesign* design = nullptr;
  // Giving --lef selects the DEF route even for a file with another extension. A DEF path without
  // --lef also enters, only to be told that the library is missing.
  if (const auto lef = options.value("lef"); lef || isDefPath(auxPath)) {
    if (!lef) {
      return kCommand.usageError(io, "give the cell library of the DEF design with --lef");
    }
    const NamedFile inputs[] = {{"the DEF design", auxPath}, {"the LEF library", *lef}};
    const NamedFile outputs[] = {{"the placement", *output}};
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
    lefdef = readLefDefDesign(auxPath, *lef, error);
    if (!lefdef) {
      return kCommand.failure(io, error);
    }
    design = &lefdef->design;
    // Set in the DEF branch alone; for a Bookshelf design the option keeps its default.
    placing.turning = rowTurning(*lefdef);
  } else {
    // Has to precede the output check, because the .aux file supplies the names of the other five
    // inputs.
    const auto files = filesFromAux(auxPath, error);
    if (!files) {
      return kCommand.failure(io, error);
    }
    const NamedFile inputs[] = {{"the .aux file", auxPath},      {"the .nodes file", files->nodes},
                                {"the .nets file", files->nets}, {"the .wts file", files->wts},
                                {"the .pl file", files->pl},     {"the .scl file", files->scl}};
    const NamedFile outputs[] = {{"the placement", *output}};
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
    bookshelf = readBookshelf(*files, error);
    if (!bookshelf) {
      return kCommand.failure(io, error);
    }
    design = &*bookshelf;
  }
  // Notes go to standard error, which leaves standard output to the JSON object.
  for (const std::string& note : design->notes) {
    io.err << "note: " << note << "\n";
  }
  // Printed before the placing starts, so a run that fails or is interrupted can still be repeated
  // with the same seed.
  io.err << "seed: " << placing.seed << "\n";
  std::mutex progressLock;  // the starts tell of their steps from their threads
  if (options.has("progress")) {
    // The callback borrows the lock and the output stream by reference, so it may be called only
    // while this function is running. Starts count from 0 inside and from 1 in print. The endl
    // flushes, so a line shows when its step ends.
    placing.stepDone = [&io, &progressLock](int start, const PlaceStep& step) {
      const std::lock_guard<std::mutex> hold(progressLock);
      io.err << "progress: start " << start + 1 << ": " << step.name << ", wire length "
             << lengthText(step.wireLength) << ", " << fixedText(step.seconds, 2) << " s"
             << std::endl;
    };
  }
  // The budget runs from the start of the command, so the time already spent is subtracted: with
  // --time 10 and 3 seconds spent reading, 7 are left. The remainder can be zero or negative when
  // reading took longer than the budget.
  const Deadline deadline =
      budget ? Deadline(clock, *budget - (clock() - started)) : Deadline(clock);
  const PlaceResult placed = place(*design, placing, deadline);
  // A result without corners is how the placer reports failure, with the reason in its error text.
  // Past this point corners are indexed by node number.
  if (placed.corners.empty()) {
    return kCommand.failure(io, placed.error);
  }

  // The lines as written, and the placement they read back as.
  std::vector<PlacedNode> lines;
  // Indexed like the design's nodes. The evaluation of a Bookshelf design takes this list, while
  // the lines above become the text of its file.
  std::vector<std::optional<BookshelfDesign::Position>> written(design->nodes.size());
  lines.reserve(design->nodes.size());
  for (std::size_t n = 0; n < design->nodes.size(); ++n) {
    BookshelfDesign::Position at;
    // The list of positions may be shorter than the list of nodes, and a node beyond its end
    // counts as having none. The conditional yields a temporary, which the const reference keeps
    // alive for this pass of the loop.
    const auto& given = n < design->positions.size() ? design->positions[n] : std::nullopt;
    // A fixed node keeps the position it was given, including the text of its coordinates, so its
    // numbers are not reformatted. One without a position is put at the origin.
    if (design->isFixed(n)) {
      at = given ? *given : BookshelfDesign::Position{0, 0, "0", "0", "", ""};
      if (at.fixed.empty()) {
        // Used only when the input had no marker. A terminal that others may overlap gets
        // /FIXED_NI and the remaining fixed nodes /FIXED, so the mark survives into the written
        // file.
        at.fixed =
            design->nodes[n].terminal && design->nodes[n].overlappable ? "/FIXED_NI" : "/FIXED";
      }
    } else {
      // A movable node takes its corner from the placer but keeps an orientation given in the
      // input. The last field is empty because it holds the fixed marker, which must not appear on
      // a node that can move.
      const Point corner = placed.corners[n];
      at = {corner.x,
            corner.y,
            exactNumber(corner.x),
            exactNumber(corner.y),
            given ? given->orientation : "",
            ""};
    }
    // Applies to fixed and movable nodes alike, so each line written has an orientation.
    if (at.orientation.empty()) {
      at.orientation = "N";
    }
    // The same value goes into both lists, which is what makes the measured placement the one that
    // is written.
    written[n] = at;
    lines.push_back({design->nodes[n].name, at});
  }
  Evaluation evaluation;
  std::string pl;
  if (lefdef) {
    // Measured as written: each cell turned as its row turns it.
    const DefDesign def = placedDef(*lefdef, placed.corners, placed.mirroredX);
    std::ostringstream text;
    writeDef(text, def);
    // A string stream takes a failed allocation for the end of its text.
    if (!text) {
      throw std::bad_alloc();
    }
    pl = text.str();
    try {
      // The finished DEF is converted back into a design and measured from its own positions.
      // Turned and mirrored cells have their pins elsewhere than in the design that was placed, so
      // measuring the old design would give another wire length.
      const LefDefDesign again = convertDef(def, lefdef->lef, *output);
      evaluation = evaluatePlacement(again.design, again.design.positions, PlacementNotes{});
    } catch (const FormatError& fault) {
      return kCommand.failure(io, fault.what());
    }
  } else {
    // Bookshelf nodes are not turned by this command, so the original design with the new
    // positions is enough.
    evaluation = evaluatePlacement(*design, written, PlacementNotes{});
    pl =
        formatPlacement("placed by orvalen-kit place, seed " + std::to_string(placing.seed), lines);
  }
  // Read once, after the evaluation, and used for both the summary and the JSON so that the two
  // agree. Writing the output file is not part of the time.
  const double finished = clock();

  std::string summary;
  for (const PlaceStep& step : placed.steps) {
    summary += step.name + ": wire length " + lengthText(step.wireLength) + ", " +
               fixedText(step.seconds, 2) + " s\n";
  }
  const Displacement& moved = placed.displacement;
  summary += "legalisation moved cells " + fixedText(moved.meanSites, 2) + " sites and " +
             fixedText(moved.meanRows, 2) + " rows on average, at most " +
             fixedText(moved.largestSites, 1) + " sites and " + fixedText(moved.largestRows, 1) +
             " rows\n";
  for (const DetailedStep& step : placed.moves) {
    // Kinds of move that kept nothing and saved nothing are left out to keep the summary short.
    if (step.moves > 0 || step.saved > 0) {
      summary += "  " + std::string(step.name) + ": " + std::to_string(step.moves) +
                 " moves kept, " + lengthText(step.saved) + " saved\n";
    }
  }
  if (placed.deadlineReached) {
    summary += "the time ran out before the placement was done\n";
  }
  // The seed in brackets comes from the result, while the seed line printed earlier shows the one
  // the placer was given. The start number is again raised by one.
  summary += "kept start " + std::to_string(placed.start + 1) + " of " +
             std::to_string(placing.jobs) + " (seed " + std::to_string(placed.seed) + ")\n";
  summary +=
      "wire length: " + lengthText(evaluation.wireLength) +
      (evaluation.weightedWireLength ? ", weighted " + lengthText(*evaluation.weightedWireLength)
                                     : std::string()) +
      "\n";
  // A wall clock can be set back during the run, so a negative difference is shown as zero.
  summary += "time: " + fixedText(std::max(0.0, finished - started), 2) + " s\n";
  // Goes out before the legality test, so the figures are there to study even when the placement
  // is refused.
  io.err << summary;
  // Nothing has been prepared for the output path yet, so a refusal here leaves a file already
  // there as it was.
  if (!evaluation.legal()) {
    return kCommand.failure(io, "the placement made is not legal, so it was not written");
  }
  // In place before the figures go out, put back when they cannot.
  OutputFiles outputFiles;
  if (auto problem = outputFiles.prepare(*output, pl)) {
    return kCommand.failure(io, *problem);
  }
  if (auto problem = outputFiles.place()) {
    return kCommand.failure(io, *problem);
  }
  if (options.has("json")) {
    std::string json = "{\"seed\":" + std::to_string(placing.seed);
    json += ",\"jobs\":" + std::to_string(placing.jobs);
    json += ",\"kept_start\":" + std::to_string(placed.start + 1);
    json += ",\"wire_length\":" + jsonLength(evaluation.wireLength);
    // The key is present in each object, with null when the evaluation has no weighted length, so
    // a reader need not test for it.
    json += ",\"weighted_wire_length\":" + (evaluation.weightedWireLength
                                                ? jsonLength(*evaluation.weightedWireLength)
                                                : std::string("null"));
    // The literal true is accurate because an illegal placement has returned above.
    json += ",\"legal\":true,\"steps\":[";
    for (std::size_t i = 0; i < placed.steps.size(); ++i) {
      // The comma comes before each element but the first, which avoids a trailing one that JSON
      // does not allow.
      json += std::string(i > 0 ? "," : "") + "{\"name\":\"" + placed.steps[i].name +
              "\",\"wire_length\":" + jsonLength(placed.steps[i].wireLength) +
              ",\"seconds\":" + fixedText(placed.steps[i].seconds, 3) + "}";
    }
    // Goes through jsonFixed, so a displacement that is not finite is written as null.
    json += "],\"displacement\":{\"mean_sites\":" + jsonFixed(moved.meanSites, 3) +
            ",\"largest_sites\":" + jsonFixed(moved.largestSites, 3) +
            ",\"mean_rows\":" + jsonFixed(moved.meanRows, 3) +
            ",\"largest_rows\":" + jsonFixed(moved.largestRows, 3) + "}";
    json += ",\"deadline_reached\":";
    json += placed.deadlineReached ? "true" : "false";
    json += ",\"seconds\":" + fixedText(std::max(0.0, finished - started), 3) + "}\n";
    if (!kCommand.writeOut(io, json)) {
      return kFailure;
    }
  }
  // Reached with and without --json, and needed in both cases: the early return above skips it,
  // and that is what has the file put back.
  outputFiles.keep();
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
