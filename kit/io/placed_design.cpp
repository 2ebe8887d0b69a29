/*
 * Tells DEF designs from Bookshelf ones by whether a LEF path was given, and loads either with its
 * placement. designUsageError judges the parsed options and reports through the command, while
 * readDesignAndPlacement returns its failures as text in `error`. In both formats the output check
 * comes before the placement is read, so a clash is found before the long work.
 */
#include "kit/io/placed_design.h"

#include <vector>

#include "design/lefdef_design.h"

namespace orvalen::kit {

std::optional<int> designUsageError(const Command& command, const ParsedOptions& options,
                                    KitIo& io) {
  const auto lef = options.value("lef");
  if (!options.has("output")) {
    return command.usageError(io, lef ? "give DESIGN.def, --lef CELLS.lef and -o FILE"
                                      : "give DESIGN.aux, PLACEMENT.pl and -o FILE");
  }
  // Reads the first positional argument without counting, so the caller must have made sure that
  // there is one.
  if (!lef && isDefPath(options.positional[0])) {
    return command.usageError(io, "give the cell library of the DEF design with --lef");
  }
  return std::nullopt;
}

std::optional<PlacedDesign> readDesignAndPlacement(const std::string& designPath,
                                                   const std::string& placementPath,
                                                   const std::optional<std::string>& lefPath,
                                                   std::span<const NamedFile> outputs,
                                                   int standardOutput, std::string& error) {
  if (lefPath) {
    const std::vector<NamedFile> inputs = {{"the DEF design", designPath},
                                           {"the placement", placementPath},
                                           {"the LEF library", *lefPath}};
    if (auto problem = checkOutputs(inputs, outputs, standardOutput)) {
      error = std::move(*problem);
      return std::nullopt;
    }
    return readPlacedDefDesign(designPath, placementPath, *lefPath, error);
  }
  // The .aux is read ahead of the check because it names the .nodes, .nets and other files that an
  // output must not overwrite.
  const auto files = filesFromAux(designPath, error);
  if (!files) {
    return std::nullopt;
  }
  const std::vector<NamedFile> inputs = designInputs(designPath, placementPath, *files);
  if (auto problem = checkOutputs(inputs, outputs, standardOutput)) {
    error = std::move(*problem);
    return std::nullopt;
  }
  return readPlacedDesign(*files, placementPath, error);
}

}  // namespace orvalen::kit
