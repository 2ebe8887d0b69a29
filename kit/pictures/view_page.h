#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/cell_names.h"
#include "design/report.h"
#include "kit/formats/frames.h"
#include "model/netlist.h"

// The page `orvalen-kit view` writes: one HTML file holding its script and
// its data, to explore a placement in a browser with nothing fetched.
namespace orvalen::kit {

// One row of a stage trace, as the curve needs it.
struct TracePoint {
  std::int32_t stage = 0;
  double temperature = 0.0;
  std::int64_t cost = 0;
  std::int64_t bestCost = 0;
};

struct ViewContent {
  std::string title;
  const Netlist* netlist = nullptr;
  const FinalReport* report = nullptr;
  const CellNames* names = nullptr;  // none without a map
  std::vector<TracePoint> trace;
  std::vector<Frame> frames;
};

// `text` as a JSON string, quotes included: valid UTF-8 whatever the bytes
// (a byte that starts no sequence becomes U+FFFD), and no "<" so that it
// cannot end the script element it stands in.
std::string jsonString(std::string_view text);

std::string viewPage(const ViewContent& content);

}  // namespace orvalen::kit
