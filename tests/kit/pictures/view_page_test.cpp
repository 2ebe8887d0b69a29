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
#include "watched_run.h"

namespace orvalen::kit {
namespace {

// The netlist text gives a width of 12, three net lines and three cell lines. C3 names N7 without
// a net line, which the page must still show, with weight 0.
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
  // Entry 0 of cellNets is empty because cells count from 1, so a cell's number is its index. C2
  // names N2 on both pins and gives [2], not [2,2].
  EXPECT_NE(page.find("\"cellNets\":[[],[1,2],[2],[3,7]],\"weights\":{\"1\":2,\"2\":0,\"3\":1,"
                      "\"7\":0}"),
            std::string::npos);
  // The drawing boxes only the nets that add to the cost.
  std::set<std::string> boxed;
  // Boxes are gathered by their data-net into a set, so neither their order nor a repeated box
  // matters. N2 weighs 0 and N7 has no weight line, which leaves 1 and 3.
  for (const Element& box :
       select(elementsOf(drawPlacement(report, netlist, PlacementView{})), "rect", "net")) {
    boxed.insert(box["data-net"]);
  }
  EXPECT_EQ(boxed, (std::set<std::string>{"1", "3"}));
}

TEST(KitWatch, JsonStringsAreSafeInsideAScript) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Angle brackets must be escaped, since a literal closing tag would end the script element that
  // holds the data. Valid UTF-8 passes through unchanged, while bytes that form no character turn
  // into U+FFFD, one for each byte in these cases: the surrogate's three bytes give three. The
  // control-character case passes its length of 3.
  const Case cases[] = {
      {"u12", "\"u12\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {std::string("t\x01\n", 3), "\"t\\u0001\\u000a\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"x\xff", "\"x\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                        // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

TEST(KitWatch, TheViewPageHoldsItsDataAndFetchesNothing) {
  Watched w;
  const std::string report = w.folder.file("report.txt");
  const std::string trace = w.folder.file("trace.csv");
  ASSERT_EQ(kit({"run", "--seed", "2", "--trace", trace, "--frames", w.frames, "--every", "10",
                 w.net, "100"})
                .status,
            0);
  // The report is the standard output of a second run with the same seed, netlist and last
  // argument as the traced one, so report, trace and frames describe one placement run.
  w.folder.write("report.txt", kit({"run", "--seed", "2", w.net, "100"}).out);
  // Cell 2's name would close the script element and open a bold one if it reached the page
  // unescaped.
  w.folder.write("design.map",
                 "1 alpha\n2 </script><b>bold</b>\n3 gamma\n4 d4\n5 e5\n6 f6\n"
                 "7 g7\n8 h8\n");
  const std::string page = w.folder.file("page.html");
  const Result result = kit({"view", w.net, report, "--map", w.folder.file("design.map"), "--trace",
                             trace, "--frames", w.frames, "-o", page});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string html = *readFile(page);
  for (const std::string outside : {"http:", "https:", " src=", " href=", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  EXPECT_EQ(html.find("<b>bold"), std::string::npos);
  const std::string data = pageData(html);
  EXPECT_EQ(data.find('<'), std::string::npos);
  EXPECT_NE(data.find("\"names\":[null,\"alpha\",\"\\u003c/script\\u003e\\u003cb\\u003ebold"),
            std::string::npos)
      << data;
  // The report's rows, as arrays of cell numbers.
  std::string rows = "\"rows\":[";
  const auto placed = parseFinalReport(*readFile(report));
  ASSERT_TRUE(placed);
  for (const auto& row : placed->rows) {
    // The first row follows the opening bracket directly, later ones need a comma: rows 1 2 and 3
    // grow into [[1,2],[3], and the last bracket is added at the search below.
    rows += rows.back() == '[' ? "[" : ",[";
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) {
        rows += ',';
      }
      rows += std::to_string(row[c]);
    }
    rows += "]";
  }
  EXPECT_NE(data.find(rows + "]"), std::string::npos) << rows;
  // Cell 7 is on nets 1, 2 and 3; cell 8 on net 4 twice, which is one net.
  EXPECT_NE(data.find("\"cellNets\":[[],[1,2],[2,3],[3,4],[1,4],[1,3],[2,4],[1,2,3],[4]]"),
            std::string::npos);
  EXPECT_NE(data.find("\"weights\":{\"1\":3,\"2\":1,\"3\":2,\"4\":1}"), std::string::npos);
  EXPECT_EQ(testing::countOf(data, "{\"stage\":"), 4);  // frames 1, 10, 20 and 21
  const std::size_t traceAt = data.find("\"trace\":[[1,100,");
  ASSERT_NE(traceAt, std::string::npos);
  // Cutting the trace out before the frames keeps separators of the frames out of the count. N
  // rows in an array have N - 1 separators between them.
  const std::string traced = data.substr(traceAt, data.find(",\"frames\":") - traceAt);
  EXPECT_EQ(testing::countOf(traced, "],["), kStages - 1);
}

}  // namespace
}  // namespace orvalen::kit
