// What the page of `view` holds of a netlist's nets, beside what the
// drawing of the same placement boxes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "design/report.h"
#include "kit/pictures/placement_picture.h"
#include "kit/pictures/view_page.h"
#include "netlist/netlist_reader.h"
#include "svg_reader.h"

namespace orvalen::kit {
namespace {

TEST(ViewPage, EveryNetOfACellOnceThoseOfWeightZeroToo) {
  // N2 weighs 0 and C2 holds it on both pins; N7 has no net line.
  std::ostringstream warnings;
  const Netlist netlist =
      loadNetlistText("12\nN1 2\nN2 0\nN3 1\nC1 N1 N2\nC2 N2 N2\nC3 N3 N7\n", warnings);
  const FinalReport report{{{1, 2, 3}}, 0};
  ViewContent content;
  content.title = "three cells";
  content.netlist = &netlist;
  content.report = &report;
  const std::string page = viewPage(content);
  EXPECT_NE(page.find("\"cellNets\":[[],[1,2],[2],[3,7]],\"weights\":{\"1\":2,\"2\":0,\"3\":1,"
                      "\"7\":0}"),
            std::string::npos);
  // The drawing boxes only the nets that add to the cost.
  std::set<std::string> boxed;
  for (const Element& box :
       select(elementsOf(drawPlacement(report, netlist, PlacementView{})), "rect", "net")) {
    boxed.insert(box["data-net"]);
  }
  EXPECT_EQ(boxed, (std::set<std::string>{"1", "3"}));
}

}  // namespace
}  // namespace orvalen::kit
