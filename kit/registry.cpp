#include "kit/commands.h"

namespace orvalen::kit {

// Each defined in its command's own file.
extern const Command importBookshelfCommand;
extern const Command exportBookshelfCommand;
extern const Command exportPlCommand;
extern const Command drawCommand;
extern const Command runCommand;
extern const Command sweepCommand;
extern const Command sweepMergeCommand;
extern const Command evaluateCommand;
extern const Command viewCommand;
extern const Command animateCommand;
extern const Command placeCommand;
extern const Command floorplanCommand;

namespace {

// In the order of the kit's help. The definitions are constants, so this
// table and what it points to are complete before any code runs.
constexpr const Command* kCommands[] = {
    &importBookshelfCommand,
    &exportBookshelfCommand,
    &exportPlCommand,
    &drawCommand,
    &runCommand,
    &sweepCommand,
    &sweepMergeCommand,
    &evaluateCommand,
    &viewCommand,
    &animateCommand,
    &placeCommand,
    &floorplanCommand,
};

}  // namespace

std::span<const Command* const> registeredCommands() {
  return kCommands;
}

}  // namespace orvalen::kit
