#include "kit/io/placed_design.h"

#include <vector>

#include "design/lefdef_design.h"

namespace orvalen::kit {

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
