/*
 * Converts a DEF design and its LEF library into the six files of a Bookshelf design. The six
 * paths are worked out from one stem and checked against the inputs before anything is read; then
 * the design is read, formatted into six texts in memory, and the texts are prepared as files one
 * by one. A single commit at the end puts them in place, so an error in reading or preparing ends
 * the command before that point.
 */
#include <filesystem>
#include <string>

#include "design/bookshelf_writer.h"
#include "design/lefdef_design.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {
namespace {

int exportBookshelf(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"lef", '\0', "F", "the LEF cell library of the design (required)"},
    {"output", 'o', "F",
     "the .aux file to write (default: DESIGN.aux); the other\n"
     "files go beside it, named as it is"},
    kHelpOption,
};

}  // namespace

extern constinit const Command exportBookshelfCommand{
    .name = "export-bookshelf",
    .summary = "convert a DEF design and its LEF library into a Bookshelf design",
    .description =
        "usage: orvalen-kit export-bookshelf DESIGN.def --lef CELLS.lef [-o DESIGN.aux]\n"
        "\n"
        "Writes the DEF design as a Bookshelf design, in the DEF's database units: an\n"
        ".aux file and beside it the .nodes (each component with its macro's size, each\n"
        "pin of the design a terminal_NI of no size), the .nets (each pin offset from\n"
        "its node's centre to its LEF shapes' centre, turned as the component is; nets\n"
        "of USE POWER or GROUND left out), a .wts giving each net weight 1, the .pl\n"
        "(placed components where the DEF puts them, FIXED ones /FIXED, the pins\n"
        "/FIXED_NI, unplaced ones at 0 0) and the .scl (a row for each DEF row, its\n"
        "site's size). All six are written, or none.\n",
    .options = kOptions,
    .run = exportBookshelf,
};

namespace {

const Command& kCommand = exportBookshelfCommand;

int exportBookshelf(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 1) {
    return kCommand.usageError(io, "give one DESIGN.def");
  }
  const auto lef = options.value("lef");
  if (!lef) {
    return kCommand.usageError(io, "give the cell library of the DEF design with --lef");
  }
  const std::string& defPath = options.positional[0];
  // The default keeps the file name of the DEF design but drops its folder, so 'designs/a.def'
  // gives 'a.aux' in the current directory and not beside the input.
  const std::filesystem::path aux = options.value("output").value_or(
      std::filesystem::path(defPath).filename().replace_extension(".aux").string());
  const std::string stem = aux.stem().string();
  // A path that ends in a separator, such as 'out/', has no file name and so no stem to name the
  // other files by.
  if (stem.empty()) {
    return kCommand.usageError(io, "-o takes the path of an .aux file");
  }
  // Gives the path of a companion file: for 'out/a.aux' and '.nets' it is 'out/a.nets'. Only the
  // last extension is dropped, so 'a.b.aux' leads to 'a.b.nets'.
  const auto beside = [&aux, &stem](std::string_view extension) {
    return (aux.parent_path() / (stem + std::string(extension))).string();
  };
  const NamedFile inputs[] = {{"the DEF design", defPath}, {"the LEF library", *lef}};
  // The order here is repeated in the contents below, and the two are paired by index.
  const NamedFile outputs[] = {
      {"the .aux file", aux.string()},     {"the .nodes file", beside(".nodes")},
      {"the .nets file", beside(".nets")}, {"the .wts file", beside(".wts")},
      {"the .pl file", beside(".pl")},     {"the .scl file", beside(".scl")}};
  // All six paths are checked, not just the one the user typed, since the others are derived and
  // could meet an existing input unnoticed. Standard output is included in the check.
  if (const auto problem = checkOutputs(inputs, outputs, io.outDescriptor)) {
    return kCommand.failure(io, *problem);
  }
  std::string error;
  const auto design = readLefDefDesign(defPath, *lef, error);
  if (!design) {
    return kCommand.failure(io, error);
  }
  for (const std::string& note : design->design.notes) {
    io.err << "note: " << note << "\n";
  }
  // The stem passed here is the one the paths were built from, which keeps the texts and the file
  // names in step.
  const BookshelfTexts texts =
      formatBookshelf(design->design, stem, design->directions, design->rowOrientations,
                      "from " + std::filesystem::path(defPath).filename().string() +
                          " by orvalen-kit export-bookshelf, in database units");
  OutputFiles written;
  // Must follow the order of the outputs above: index 1 is the nodes in both. A further file needs
  // an entry in each array, as the loop runs over the outputs and reads the contents at the same
  // index.
  const std::string* const contents[] = {&texts.aux, &texts.nodes, &texts.nets,
                                         &texts.wts, &texts.pl,    &texts.scl};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    // Preparing stops at the first problem and returns before the commit, so a bad fourth file
    // keeps the first three from being committed.
    if (auto problem = written.prepare(outputs[i].path, *contents[i])) {
      return kCommand.failure(io, *problem);
    }
  }
  if (auto problem = written.commit()) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
