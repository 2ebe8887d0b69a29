#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/cell_names.h"
#include "design/design.h"
#include "design/evaluation.h"
#include "design/report.h"
#include "kit/formats/frames.h"
#include "kit/formats/json_text.h"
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

std::string viewPage(const ViewContent& content);

// A placement of a Bookshelf design for the page of its own: the nodes in
// the design's units, their nets with pin offsets, and the nodes of each
// kind of fault as `evaluation` found them.
struct DesignViewContent {
  std::string title;
  const BookshelfDesign* design = nullptr;
  const std::vector<std::optional<BookshelfDesign::Position>>* placement = nullptr;
  const Evaluation* evaluation = nullptr;
};

std::string designViewPage(const DesignViewContent& content);

}  // namespace orvalen::kit
