#pragma once

#include <optional>
#include <span>
#include <string>

#include "design/bookshelf.h"
#include "kit/commands.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {

// A design and a placement of it as evaluate and draw read them: a
// Bookshelf .aux and a .pl, or with `lefPath` a DEF design and a placed DEF
// (the same file when it places itself). The outputs are checked against
// every input first, as checkOutputs checks them; nothing, with `error`
// saying why, when they clash or a file cannot be read.
// The usage errors of a command that draws a design and its placement: no
// output named, or a DEF design without its cell library; nothing when
// neither, else the status to end with.
std::optional<int> designUsageError(const Command& command, const ParsedOptions& options,
                                    KitIo& io);

std::optional<PlacedDesign> readDesignAndPlacement(const std::string& designPath,
                                                   const std::string& placementPath,
                                                   const std::optional<std::string>& lefPath,
                                                   std::span<const NamedFile> outputs,
                                                   int standardOutput, std::string& error);

}  // namespace orvalen::kit
