/*
 * Turns a gate-level Verilog netlist and a LEF library into a DEF floorplan, as one subcommand of
 * the kit. The command record carries the option table and a pointer to the handler, and the
 * handler goes back to that record to parse arguments and report errors. Numbers are checked
 * first, then file names, then the library is read, since the netlist reader asks it which modules
 * are cells. The DEF is built whole in memory before a byte of it goes out. Its destination
 * decides where the summary goes: beside a DEF file the summary takes standard output, otherwise
 * standard error.
 */
#include <fstream>
#include <sstream>

#include "design/def.h"
#include "design/floorplan.h"
#include "design/lef.h"
#include "design/lefdef_design.h"
#include "design/text_input.h"
#include "design/verilog.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {
namespace {

// Declared ahead because the command record below stores its address, while the body needs that
// record to parse and to report.
int floorplan(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"lef", '\0', "F", "the cell library, a LEF file (required)"},
    {"top", '\0', "NAME", "the top module (default: the one no other instantiates)"},
    {"utilisation", '\0', "U", "the share of the core the cells take, above 0 to 1 (0.6)"},
    {"aspect", '\0', "A", "the core's height over its width, above 0 (1.0)"},
    {"site", '\0', "NAME", "the rows' site (default: the one the cells stand on)"},
    {"output", 'o', "F",
     "write the DEF to F (default: standard output); the summary\n"
     "then goes to standard output, else to standard error"},
    kHelpOption,
};

}  // namespace

// A const object at namespace scope is private to its source file unless marked extern, so the
// word is what lets other files link to the record. With constinit it is ready before any dynamic
// initialisation runs.
extern constinit const Command floorplanCommand{
    .name = "floorplan",
    .summary = "make a DEF floorplan of a gate-level Verilog netlist on a LEF library",
    .description =
        "usage: orvalen-kit floorplan NETLIST.v --lef CELLS.lef [--top NAME]\n"
        "                             [--utilisation U] [--aspect A] [--site NAME]\n"
        "                             [-o FLOORPLAN.def]\n"
        "\n"
        "Reads a structural Verilog netlist of the library's cells (the modules it\n"
        "defines flattened into the top) and writes a DEF floorplan for 'place' and a\n"
        "router: a core of rows of the library's site, every other row flipped (FS), of\n"
        "the area the cells take at the utilisation and of the aspect asked for; a\n"
        "margin of two rows around it, with the top module's pins on the die's edge\n"
        "(inputs on the left and then the bottom, outputs on the right and then the\n"
        "top), each on a track; one line of tracks for each routing layer, the way it\n"
        "runs; every cell a component UNPLACED; a net for each net a pin is on. Pins\n"
        "tied to 1'b0 or 1'b1 go on a net named after the library's ground or power\n"
        "pin (gnd, vdd), of USE GROUND or POWER, for the router to tie to its rails.\n"
        "A cell the library has not, a pin its cell has not, a cell taller than a row\n"
        "or wider than the core, and a library without a site or routing layers are\n"
        "refused.\n",
    .options = kOptions,
    .run = floorplan,
};

namespace {

const Command& kCommand = floorplanCommand;

int floorplan(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  // Past this check positional[0] exists and --lef has a value, which the unguarded reads of both
  // further down depend on.
  if (options.positional.size() != 1 || !options.has("lef")) {
    return kCommand.usageError(io, "give NETLIST.v and --lef CELLS.lef");
  }
  FloorplanOptions plan;
  if (const auto text = options.value("utilisation")) {
    const auto value = parseRealNumber(*text);
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. 1 passes; 0 and 1.2 do not.
    if (!value || !(*value > 0 && *value <= 1)) {
      return kCommand.usageError(io, "--utilisation takes a number above 0 and at most 1");
    }
    plan.utilisation = *value;
  }
  if (const auto text = options.value("aspect")) {
    const auto value = parseRealNumber(*text);
    // The upper bound is exclusive: 999999 is accepted and 1000000 is not.
    if (!value || !(*value > 0 && *value < 1e6)) {
      return kCommand.usageError(io, "--aspect takes a number above 0 and below 1000000");
    }
    plan.aspect = *value;
  }
  plan.site = options.value("site").value_or("");
  const std::string netlistPath = options.positional[0];
  const std::string lefPath = *options.value("lef");
  const auto output = options.value("output");
  {
    const NamedFile inputs[] = {{"the netlist", netlistPath}, {"the LEF file", lefPath}};
    std::vector<NamedFile> outputs;
    if (output) {
      outputs.push_back({"the DEF file", *output});
    }
    // Runs before either input is read, so a clash of names costs no work. Without -o the output
    // list is empty, but the descriptor of standard output is still handed over.
    if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
      return kCommand.failure(io, *problem);
    }
  }
  std::string error;
  const auto lef = readLefFile(lefPath, error);
  if (!lef) {
    return kCommand.failure(io, error);
  }
  auto input = TextInput::open(netlistPath, error);
  if (!input) {
    return kCommand.failure(io, error);
  }
  VerilogOptions read;
  read.top = options.value("top").value_or("");
  // A model of a cell in the netlist's file stays that cell.
  read.isLibraryCell = [&](std::string_view name) {
    // Called while readVerilog runs and borrows the library by reference, so the library has to
    // outlive that call. The view is copied because a string_view does not convert to a string by
    // itself.
    return lef->findMacro(std::string(name)) != nullptr;
  };
  const auto netlist = readVerilog(*input, read, error);
  if (!netlist) {
    return kCommand.failure(io, error);
  }
  // Lives outside the try block because the result is used long after it.
  std::optional<Floorplan> made;
  try {
    // Failure comes in two ways, a FormatError thrown or an empty result with the reason in the
    // error string. Both end as the same kind of command failure.
    made = makeFloorplan(*netlist, netlistPath, floorplanLibraryOf(*lef, lefPath), plan, error);
  } catch (const FormatError& fault) {
    return kCommand.failure(io, fault.what());
  }
  if (!made) {
    return kCommand.failure(io, error);
  }
  std::ostringstream def;
  writeDef(def, made->def);
  // A string stream swallows a failed allocation and only sets its error state. Unchecked, a
  // cut-off DEF would pass for a complete one.
  if (!def) {
    throw std::bad_alloc();
  }
  std::string summary;
  for (const std::string& line : made->summary) {
    summary += line + "\n";
  }
  // Here the DEF itself takes standard output, so the summary must stay off it or a program
  // reading the pipe would find text that is not DEF.
  if (!output) {
    if (!kCommand.writeOut(io, def.str())) {
      return kFailure;
    }
    io.err << summary;
    return 0;
  }
  OutputFiles files;
  if (auto problem = files.prepare(*output, def.str())) {
    return kCommand.failure(io, *problem);
  }
  // Sits between prepare and commit: when standard output cannot take the summary, the return
  // comes before the commit.
  if (!kCommand.writeOut(io, summary + "wrote " + *output + "\n")) {
    return kFailure;
  }
  if (auto problem = files.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
