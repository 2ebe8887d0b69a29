#pragma once

#include <string>
#include <vector>

#include "kit/formats/frames.h"

namespace orvalen::kit {

// The picture animate draws of the frames (at least one): one palette image
// a frame, one pixel a slot, shown in turn over `seconds`, the last one then
// held a while before the play starts again. Each cell keeps the colour of
// the slot it ends in.
std::string animationOf(const std::vector<Frame>& frames, double seconds);

}  // namespace orvalen::kit
