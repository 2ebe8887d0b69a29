#include "kit/pictures/view_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <set>

#include "design/text_input.h"
#include "kit/pictures/design_picture.h"
#include "kit/pictures/page/common.js.h"
#include "kit/pictures/page/design.html.h"
#include "kit/pictures/page/design.js.h"
#include "kit/pictures/page/view.css.h"
#include "kit/pictures/page/view.html.h"
#include "kit/pictures/page/view.js.h"

namespace orvalen::kit {
namespace {

// The page is view.html with its slots filled, in this order: the style
// sheet, the data, the script both forms share and the form's own. The
// scripts read the data from the element "data" and draw on canvases, so
// 12,000 cells are 12,000 rectangles drawn, not as many elements. The mark
// of a file takes its whole line, as the file brings its own line end.
constexpr std::string_view kStyleMark = "@view.css@\n";
constexpr std::string_view kDataMark = "@data@";
constexpr std::string_view kCommonScriptMark = "@common.js@\n";
constexpr std::string_view kScriptMark = "@view.js@\n";

// Whether each mark stands in `html` once, in the order given.
constexpr bool marksOnceInOrder(std::string_view html,
                                std::initializer_list<std::string_view> marks) {
  std::size_t from = 0;
  for (const std::string_view mark : marks) {
    const std::size_t at = html.find(mark, from);
    if (at == std::string_view::npos || html.find(mark, at + 1) != std::string_view::npos) {
      return false;
    }
    from = at + mark.size();
  }
  return true;
}
static_assert(marksOnceInOrder(page::kViewHtml,
                               {kStyleMark, kDataMark, kCommonScriptMark, kScriptMark}),
              "view.html holds each slot once, in the order viewPage fills them");
constexpr std::string_view kDesignScriptMark = "@design.js@\n";
static_assert(marksOnceInOrder(page::kDesignHtml,
                               {kStyleMark, kDataMark, kCommonScriptMark, kDesignScriptMark}),
              "design.html holds each slot once, in the order designViewPage fills them");

// A mark and what takes its place.
struct Slot {
  std::string_view mark;
  std::string_view text;
};

// `html` with each slot's mark, taken in order, replaced by its text.
std::string filled(std::string_view html, std::initializer_list<Slot> slots) {
  std::size_t size = html.size();
  for (const Slot& slot : slots) {
    size = size - slot.mark.size() + slot.text.size();
  }
  std::string out;
  out.reserve(size);
  for (const Slot& slot : slots) {
    const std::size_t at = html.find(slot.mark);
    out.append(html.substr(0, at)).append(slot.text);
    html.remove_prefix(at + slot.mark.size());
  }
  out.append(html);
  return out;
}

std::string jsonNumber(double value) {
  return std::isfinite(value) ? exactNumber(value) : "null";
}

void appendRows(std::string& out, const std::vector<std::vector<std::int32_t>>& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    out += r == 0 ? "[" : ",[";
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) {
        out += ',';
      }
      out += std::to_string(rows[r][c]);
    }
    out += ']';
  }
  out += ']';
}

}  // namespace

std::string viewPage(const ViewContent& content) {
  const Netlist& netlist = *content.netlist;
  std::string json = "{\"title\":";
  json += jsonString(content.title);
  json.append(",\"columns\":").append(std::to_string(netlist.columnCount()));
  json.append(",\"cost\":").append(std::to_string(content.report->cost));
  json += ",\"rows\":";
  appendRows(json, content.report->rows);
  // The nets of each cell by its number (index 0 stands for no cell), and
  // the weight of each net a cell is on.
  std::vector<std::set<std::int32_t>> netsOf(static_cast<std::size_t>(netlist.cellCount()) + 1);
  std::set<std::int32_t> used;
  for (const Cell& cell : netlist.cells()) {
    // Unlike the drawings, the page shows the nets of weight 0 too.
    netlist.forEachNetOf(cell, WeightlessNets::kMet, [&](std::int32_t net) {
      netsOf[static_cast<std::size_t>(cell.number)].insert(net);
      used.insert(net);
    });
  }
  json += ",\"cellNets\":[";
  for (std::size_t n = 0; n < netsOf.size(); ++n) {
    json += n == 0 ? "[" : ",[";
    bool first = true;
    for (const std::int32_t net : netsOf[n]) {
      json.append(first ? "" : ",").append(std::to_string(net));
      first = false;
    }
    json += ']';
  }
  json += "],\"weights\":{";
  bool firstNet = true;
  for (const std::int32_t net : used) {
    json.append(firstNet ? "\"" : ",\"").append(std::to_string(net)).append("\":");
    json.append(std::to_string(netlist.weightOf(net)));
    firstNet = false;
  }
  json += "},\"names\":";
  if (content.names) {
    json += '[';
    for (std::int32_t n = 0; n <= netlist.cellCount(); ++n) {
      json += n == 0 ? "" : ",";
      const auto named = content.names->find(n);
      json += named == content.names->end() ? std::string("null") : jsonString(named->second);
    }
    json += ']';
  } else {
    json += "null";
  }
  json += ",\"trace\":[";
  for (std::size_t k = 0; k < content.trace.size(); ++k) {
    const TracePoint& p = content.trace[k];
    json.append(k == 0 ? "[" : ",[").append(std::to_string(p.stage)).append(",");
    json.append(jsonNumber(p.temperature)).append(",").append(std::to_string(p.cost));
    json.append(",").append(std::to_string(p.bestCost)).append("]");
  }
  json += "],\"frames\":[";
  for (std::size_t k = 0; k < content.frames.size(); ++k) {
    const Frame& f = content.frames[k];
    json.append(k == 0 ? "{" : ",{").append("\"stage\":").append(std::to_string(f.stage));
    json.append(",\"stages\":").append(std::to_string(f.stages));
    json.append(",\"t\":").append(jsonNumber(f.temperature));
    json.append(",\"cost\":").append(std::to_string(f.cost));
    json.append(",\"best\":").append(std::to_string(f.bestCost)).append(",\"rows\":");
    appendRows(json, f.rows);
    json += '}';
  }
  json += "]}";
  return filled(page::kViewHtml, {{kStyleMark, page::kViewCss},
                                  {kDataMark, json},
                                  {kCommonScriptMark, page::kCommonJs},
                                  {kScriptMark, page::kViewJs}});
}

std::string designViewPage(const DesignViewContent& content) {
  const BookshelfDesign& design = *content.design;
  const Evaluation& evaluation = *content.evaluation;
  const std::vector<const BookshelfDesign::Position*> at =
      drawnPositions(design, *content.placement);
  const std::vector<double> shares = wireShares(design, at);
  std::string json = "{\"title\":";
  json += jsonString(content.title);
  json.append(",\"wireLength\":").append(jsonNumber(evaluation.wireLength));
  json.append(",\"legal\":").append(evaluation.legal() ? "true" : "false");
  json += ",\"rows\":[";
  for (std::size_t r = 0; r < design.rows.size(); ++r) {
    const BookshelfDesign::Row& row = design.rows[r];
    json.append(r == 0 ? "[" : ",[").append(jsonNumber(row.x0)).append(",");
    json.append(jsonNumber(row.y)).append(",");
    json.append(jsonNumber(static_cast<double>(row.sites) * row.siteSpacing)).append(",");
    json.append(jsonNumber(row.height)).append("]");
  }
  // Each node: its name, size, where it is drawn (null for nowhere), whether
  // it is fixed (1) or fixed and coverable (2), and its wire share.
  json += "],\"nodes\":[";
  for (std::size_t n = 0; n < design.nodes.size(); ++n) {
    const BookshelfDesign::Node& node = design.nodes[n];
    const int kind = !design.isFixed(n)                                            ? 0
                     : node.overlappable || (at[n] && at[n]->fixed == "/FIXED_NI") ? 2
                                                                                   : 1;
    json.append(n == 0 ? "[" : ",[").append(jsonString(node.name)).append(",");
    json.append(jsonNumber(node.width)).append(",").append(jsonNumber(node.height)).append(",");
    if (at[n] != nullptr) {
      json.append(jsonNumber(at[n]->x)).append(",").append(jsonNumber(at[n]->y));
    } else {
      json.append("null,null");
    }
    json.append(",").append(std::to_string(kind)).append(",");
    json.append(jsonNumber(shares[n])).append("]");
  }
  // Each net: its name, then node, x offset, y offset for each pin.
  json += "],\"nets\":[";
  for (std::size_t k = 0; k < design.nets.size(); ++k) {
    const BookshelfDesign::Net& net = design.nets[k];
    json.append(k == 0 ? "[" : ",[").append(jsonString(net.name));
    for (const BookshelfDesign::Pin& pin : net.pins) {
      json.append(",").append(std::to_string(pin.node)).append(",");
      json.append(jsonNumber(pin.dx)).append(",").append(jsonNumber(pin.dy));
    }
    json += ']';
  }
  // The nodes of each kind of fault, and how many of it there are.
  json += "],\"faults\":[";
  const std::pair<const char*, const PlacementProblem*> kinds[] = {
      {"off every row", &evaluation.offRow},
      {"between sites", &evaluation.offSite},
      {"beyond the rows' ends", &evaluation.outsideRow},
      {"overlapping pairs", &evaluation.overlapping},
      {"over a fixed node", &evaluation.overFixed},
      {"fixed nodes moved", &evaluation.fixedMoved},
      {"not placed", &evaluation.missing}};
  bool first = true;
  for (const auto& [words, problem] : kinds) {
    json.append(first ? "{" : ",{").append("\"kind\":").append(jsonString(words));
    json.append(",\"count\":").append(std::to_string(problem->count)).append(",\"nodes\":[");
    for (std::size_t i = 0; i < problem->nodes.size(); ++i) {
      json.append(i == 0 ? "" : ",").append(std::to_string(problem->nodes[i]));
    }
    json += "]}";
    first = false;
  }
  json += "]}";
  return filled(page::kDesignHtml, {{kStyleMark, page::kViewCss},
                                    {kDataMark, json},
                                    {kCommonScriptMark, page::kCommonJs},
                                    {kDesignScriptMark, page::kDesignJs}});
}

}  // namespace orvalen::kit
