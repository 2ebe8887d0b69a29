// orvalen-kit evaluate: the wire length of a Bookshelf placement, worked out
// by hand for a tiny design, and each kind of fault that makes a placement
// illegal, found with its count and its first example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "design/bookshelf.h"
#include "design/evaluation.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// ---- a tiny design in files --------------------------------------------

// Four cells a b c d, a pad p that cells may not cover (14..16 x 0..8, over
// both rows) and a pad q that they may (terminal_NI). Two rows of sites 2
// apart: row 0 at y 0 from x 0 (10 sites, to 20), row 1 at y 4 from x 1
// (8 sites, to 17), so x 8 is a site of row 0 but not of row 1.
const std::string kNodes =
    "UCLA nodes 1.0\n# four cells and two pads\nNumNodes : 6\nNumTerminals : 2\n"
    " a 4 4\n b 2 4\n c 6 4\n d 2 4\n p 2 8 terminal\n q 1 1 terminal_NI\n";
// n1 (weight 2), n2 (0.5), an unnamed net (1) and n4 (3) with a single pin.
const std::string kNets =
    "UCLA nets 1.0\nNumNets : 4\nNumPins : 9\n"
    "NetDegree : 3 n1\n a B : 1 0\n b I : 0 -1\n p O : 0 2\n"
    "NetDegree : 3 n2\n c B : -2 1\n d B\n q I : 0.5 0.5\n"
    "NetDegree : 2\n a B\n d O : 1 1\n"
    "NetDegree : 1 n4\n b B\n";
// zz weighs a net the design does not have.
const std::string kWts = "UCLA wts 1.0\nn1 2\nn2 0.5\nn4 3\nzz 9\n";
const std::string kDesignPl =
    "UCLA pl 1.0\n a 0 0 : N\n b 0 0 : N\n c 0 0 : N\n d 0 0 : N\n"
    " p 14 0 : N /FIXED\n q 5 5 : N /FIXED_NI\n";
const std::string kScl =
    "UCLA scl 1.0\nNumRows : 2\n"
    "CoreRow Horizontal\n Coordinate : 0\n Height : 4\n Sitewidth : 2\n Sitespacing : 2\n"
    " Siteorient : 1\n Sitesymmetry : 1\n SubrowOrigin : 0 NumSites : 10\nEnd\n"
    "CoreRow Horizontal\n Coordinate : 4\n Height : 4\n Sitewidth : 2\n Sitespacing : 2\n"
    " Siteorient : 1\n Sitesymmetry : 1\n SubrowOrigin : 1 NumSites : 8\nEnd\n";

// A legal placement, the pads where the design puts them; c covers q:
//   row 0: a 0..4, b 4..6 (touching), p 14..16
//   row 1: c 1..7, d 7..9, p
// Centres: a (2,2) b (5,2) c (4,6) d (8,6) p (15,4) q (5.5,5.5). Pins:
//   n1: a (3,2) b (5,1) p (15,6)       box 12 + 5 = 17, weighted 34
//   n2: c (2,7) d (8,6) q (6,6)        box  6 + 1 =  7, weighted 3.5
//   -:  a (2,2) d (9,7)                box  7 + 5 = 12, weighted 12
//   n4: b alone                        0
// wire length 36, weighted 49.5. The lines are lines 3 to 8 of the file.
const std::vector<std::pair<std::string, std::string>> kLegal = {
    {"a", "a 0 0 : N"}, {"b", "b 4 0 : N"},         {"c", "c 1 4 : N"},
    {"d", "d 7 4 : N"}, {"p", "p 14 0 : N /FIXED"}, {"q", "q 5 5 : N /FIXED_NI"}};

// The legal placement with the lines of `changed` nodes replaced (or left
// out, for an empty line), then the `extra` lines.
std::string placement(const std::vector<std::pair<std::string, std::string>>& changed = {},
                      const std::vector<std::string>& extra = {}) {
  std::string pl = "UCLA pl 1.0\n# a placement\n";
  for (const auto& [node, line] : kLegal) {
    const auto found = std::find_if(changed.begin(), changed.end(),
                                    [&](const auto& change) { return change.first == node; });
    const std::string& written = found == changed.end() ? line : found->second;
    if (!written.empty()) {
      pl += written + "\n";
    }
  }
  for (const std::string& line : extra) {
    pl += line + "\n";
  }
  return pl;
}

// The design's files in a folder; the .aux names `named` of them.
class TinyDesign {
 public:
  explicit TinyDesign(const std::string& named = "d.nodes d.nets d.wts d.pl d.scl") {
    folder_.write("d.aux", "RowBasedPlacement : " + named + "\n");
    folder_.write("d.nodes", kNodes);
    folder_.write("d.nets", kNets);
    folder_.write("d.wts", kWts);
    folder_.write("d.pl", kDesignPl);
    folder_.write("d.scl", kScl);
  }
  std::string file(const std::string& name) const { return folder_.file(name); }
  void write(const std::string& name, const std::string& text) const { folder_.write(name, text); }
  Result evaluate(const std::string& pl, const std::vector<std::string>& options = {}) const {
    folder_.write("p.pl", pl);
    std::vector<std::string> arguments = {"evaluate", file("d.aux"), file("p.pl")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return kit(arguments);
  }
  // The first lines of the text output, down to "legal: ".
  std::string head(const std::string& wireLength = "36",
                   const std::string& weighted = "49.5") const {
    return "design: " + file("d.aux") + " (6 nodes: 4 movable, 2 fixed; 4 nets, 9 pins; 2 rows)\n" +
           "placement: " + file("p.pl") + "\nwire length: " + wireLength +
           "\nweighted wire length: " + weighted + "\n";
  }

 private:
  Folder folder_;
};

TEST(KitEvaluate, ALegalPlacementAndItsWireLengths) {
  const TinyDesign design;
  for (const auto& options : {std::vector<std::string>{}, {"--require-legal"}}) {
    const Result result = design.evaluate(placement(), options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, design.head() + "legal: yes\n");
    EXPECT_EQ(result.err, "");
  }
  // Within 1e-6 of their size coordinates count as equal: d still stands on
  // its row and site and touches no one, p stays where it was; the lengths
  // move by less than a millionth and print the same.
  const Result close = design.evaluate(
      placement({{"d", "d 7.0000000004 3.9999999996 : N"}, {"p", "p 14.00000001 0 : N"}}),
      {"--require-legal"});
  EXPECT_EQ(close.status, 0) << close.err;
  EXPECT_EQ(close.out, design.head() + "legal: yes\n");
}

TEST(KitEvaluate, EachKindOfFaultWithItsCountAndFirstExample) {
  struct Case {
    const char* what;
    std::string pl;
    std::vector<std::string> lines;  // after "legal: no"
    std::string json;                // what the JSON object says of the fault
    // Why it is no placement of the design at all, after "... design D: ".
    std::string foreign = "";
  };
  const Case cases[] = {
      {"a cell left out",
       placement({{"d", ""}}),
       {"  nodes missing from the placement: 1 (the first: d)"},
       R"("missing":{"count":1,"first":["d"]})",
       "1 of its 6 nodes is missing (the first: d)"},
      {"two nodes left out, one a pad",
       placement({{"b", ""}, {"p", ""}}),
       {"  nodes missing from the placement: 2 (the first: b)"},
       R"("missing":{"count":2,"first":["b"]})",
       "2 of its 6 nodes are missing (the first: b)"},
      {"names the design does not know",
       placement({}, {"zz 0 0 : N", "yy 2 0 : N"}),
       {"  lines of names the design does not know: 2 (the first: zz on line 9)"},
       R"("unknown":{"count":2,"first":["zz"],"line":9})",
       "2 lines name nodes it does not have (the first: zz on line 9)"},
      {"a placement of another design",
       "UCLA pl 1.0\nx 4 0 : N\n",
       {"  nodes missing from the placement: 6 (the first: a)",
        "  lines of names the design does not know: 1 (the first: x on line 2)"},
       R"("missing":{"count":6,"first":["a"]},"unknown":{"count":1,"first":["x"],"line":2})",
       "6 of its 6 nodes are missing (the first: a), and 1 line names a node it does not have "
       "(the first: x on line 2)"},
      // The first line of c counts: it overlaps nothing.
      {"a node placed twice",
       placement({}, {"c 9 0 : N"}),
       {"  nodes placed twice: 1 (the first: c on line 9)"},
       R"("placed_twice":{"count":1,"first":["c"],"line":9})"},
      // p up, q right; q may be covered, but it is fixed all the same.
      {"pads moved",
       placement({{"p", "p 14 0.5 : N /FIXED"}, {"q", "q 6 5 : N"}}),
       {"  fixed nodes not where the design puts them: 2 (the first: p)"},
       R"("fixed_moved":{"count":2,"first":["p"]})"},
      {"a cell between the rows",
       placement({{"d", "d 7 5 : N"}}),
       {"  movable nodes on no row: 1 (the first: d)"},
       R"("off_row":{"count":1,"first":["d"]})"},
      // x 8 is a site of row 0 (from 0), not of row 1 (from 1).
      {"a cell off its row's sites",
       placement({{"d", "d 8 4 : N"}}),
       {"  movable nodes off their row's sites: 1 (the first: d)"},
       R"("off_site":{"count":1,"first":["d"]})"},
      // 17 is row 1's last site boundary: d would end at 19.
      {"a cell beyond the row's right end",
       placement({{"d", "d 17 4 : N"}}),
       {"  movable nodes beyond the ends of their row: 1 (the first: d)"},
       R"("outside_row":{"count":1,"first":["d"]})"},
      {"a cell left of the row, a site before its first",
       placement({{"d", "d -1 4 : N"}}),
       {"  movable nodes off their row's sites: 1 (the first: d)",
        "  movable nodes beyond the ends of their row: 1 (the first: d)"},
       R"("off_site":{"count":1,"first":["d"]},"outside_row":{"count":1,"first":["d"]})"},
      {"two cells overlapping",
       placement({{"b", "b 2 0 : N"}}),
       {"  overlapping movable nodes: 1 pair (the first: a and b)"},
       R"("overlapping":{"count":1,"first":["a","b"]})"},
      // c 0..6 over a 0..4 and b 4..6, which only touch each other.
      {"a long cell over two",
       placement({{"c", "c 0 0 : N"}}),
       {"  overlapping movable nodes: 2 pairs (the first: a and c)"},
       R"("overlapping":{"count":2,"first":["a","c"]})"},
      // d 13..15 reaches into p in row 1, a 12..16 covers it in row 0.
      {"cells over the pad",
       placement({{"d", "d 13 4 : N"}, {"a", "a 12 0 : N"}}),
       {"  movable nodes over a terminal: 2 (the first: a over p)"},
       R"("over_terminal":{"count":2,"first":["a","p"]})"},
  };
  const TinyDesign design;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result text = design.evaluate(c.pl);
    const std::string foreign = c.foreign.empty()
                                    ? ""
                                    : "orvalen-kit evaluate: " + design.file("p.pl") +
                                          " is no placement of the design " + design.file("d.aux") +
                                          ": " + c.foreign + "\n";
    EXPECT_EQ(text.status, foreign.empty() ? 0 : 1);
    EXPECT_EQ(text.err, foreign);
    std::string expected = "legal: no\n";
    for (const std::string& line : c.lines) {
      expected += line + "\n";
    }
    const std::size_t legal = text.out.find("legal: ");
    ASSERT_NE(legal, std::string::npos) << text.out;
    EXPECT_EQ(text.out.substr(legal), expected);

    const Result required = design.evaluate(c.pl, {"--require-legal"});
    EXPECT_EQ(required.status, 1);
    EXPECT_EQ(required.out, text.out);
    EXPECT_EQ(required.err,
              foreign.empty() ? "orvalen-kit evaluate: the placement is not legal\n" : foreign);

    const Result json = design.evaluate(c.pl, {"--json"});
    EXPECT_EQ(json.status, foreign.empty() ? 0 : 1);
    EXPECT_EQ(json.err, foreign);
    EXPECT_NE(json.out.find(R"("legal":false,"rows_checked":true,"fixed_checked":true,)"
                            R"("problems":{)" +
                            c.json + "}}\n"),
              std::string::npos)
        << json.out;
  }
}

TEST(KitEvaluate, NodesThePlacementMissesLeaveTheirPinsOut) {
  const TinyDesign design;
  // Without d: n2 is c (2,7) and q (6,6), 4 + 1 = 5; the unnamed net keeps a
  // alone. 17 + 5 = 22; weighted 34 + 2.5 = 36.5.
  const Result withoutD = design.evaluate(placement({{"d", ""}}));
  EXPECT_EQ(withoutD.out.substr(0, withoutD.out.find("legal: ")), design.head("22", "36.5"));
  // Without p: n1 is a (3,2) and b (5,1), 2 + 1 = 3. 3 + 7 + 12 = 22;
  // weighted 6 + 3.5 + 12 = 21.5. The pad still stands where the design puts
  // it, so d over it is a fault.
  const Result withoutP = design.evaluate(placement({{"p", ""}, {"d", "d 13 4 : N"}}));
  // d moved to 13: n2 is c (2,7) d (14,6) q (6,6), 12 + 1 = 13; the unnamed
  // net a (2,2) d (15,7), 13 + 5 = 18. 3 + 13 + 18 = 34; weighted
  // 6 + 6.5 + 18 = 30.5.
  EXPECT_EQ(withoutP.out, design.head("34", "30.5") +
                              "legal: no\n"
                              "  nodes missing from the placement: 1 (the first: p)\n"
                              "  movable nodes over a terminal: 1 (the first: d over p)\n");
}

TEST(KitEvaluate, JsonHoldsTheSameFacts) {
  const TinyDesign design;
  const Result legal = design.evaluate(placement(), {"--json"});
  EXPECT_EQ(legal.status, 0) << legal.err;
  EXPECT_EQ(legal.out, R"({"design":")" + design.file("d.aux") + R"(","placement":")" +
                           design.file("p.pl") +
                           R"(","nodes":6,"movable":4,"fixed":2,"nets":4,"pins":9,"rows":2,)"
                           R"("wire_length":36,"weighted_wire_length":49.5,"legal":true,)"
                           R"("rows_checked":true,"fixed_checked":true,"problems":{}})"
                           "\n");
  // Faults of several kinds, in the order the text shows them.
  const Result faults =
      design.evaluate(placement({{"a", ""}, {"b", "b 3 1 : N"}}, {"zz 0 0 : N"}), {"--json"});
  EXPECT_NE(faults.out.find(R"("problems":{"missing":{"count":1,"first":["a"]},)"
                            R"("unknown":{"count":1,"first":["zz"],"line":8},)"
                            R"("off_row":{"count":1,"first":["b"]}}})"),
            std::string::npos)
      << faults.out;
}

TEST(KitEvaluate, JsonEscapesNamesAndFileNames) {
  // Names may hold any byte but blanks: quotes, backslashes, control bytes.
  Folder folder;
  folder.write("q\"d.nodes", "UCLA nodes 1.0\nx\"y\\z 1 1\n\x01w 1 1\n");
  folder.write("q\"d.nets", "UCLA nets 1.0\nNetDegree : 2\nx\"y\\z B\n\x01w B\n");
  folder.write("q\"d.aux", "RowBasedPlacement : q\"d.nodes q\"d.nets\n");
  folder.write("p.pl", "UCLA pl 1.0\n");
  const Result result = kit({"evaluate", folder.file("q\"d.aux"), folder.file("p.pl"), "--json"});
  EXPECT_EQ(result.status, 1) << result.err;  // it places no node of the design
  EXPECT_NE(result.out.find(R"({"design":")" + folder.file("q\\\"d.aux") + "\","),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find(R"("missing":{"count":2,"first":["x\"y\\z"]})"), std::string::npos)
      << result.out;
  folder.write("p.pl", "UCLA pl 1.0\nx\"y\\z 0 0\n");
  const Result control = kit({"evaluate", folder.file("q\"d.aux"), folder.file("p.pl"), "--json"});
  EXPECT_NE(control.out.find(R"("missing":{"count":1,"first":["\u0001w"]})"), std::string::npos)
      << control.out;
  EXPECT_NE(control.out.find(R"("weighted_wire_length":null,"legal":false,"rows_checked":false,)"
                             R"("fixed_checked":false,)"),
            std::string::npos)
      << control.out;
}

// Names are bytes, not always UTF-8, and JSON is UTF-8: a byte that starts
// no sequence is U+FFFD, a whole sequence stays as it is (by the UTF-8
// definition: C3 A9 is e acute; FF, a lone C3, an overlong C0 AF and the
// surrogate ED A0 80 are none).
TEST(KitEvaluate, JsonNamesAreUtf8WhateverTheirBytes) {
  struct Case {
    std::string name;
    std::string json;
  };
  const Case cases[] = {
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xffn", "\"\\ufffdn\""},
      {"n\xc3", "\"n\\ufffd\""},
      {"\xc0\xafn", "\"\\ufffd\\ufffdn\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
  };
  for (const Case& c : cases) {
    Folder folder;
    folder.write("d.nodes", "UCLA nodes 1.0\n" + c.name + " 1 1\nother 1 1\n");
    folder.write("d.nets", "UCLA nets 1.0\nNetDegree : 2\n" + c.name + " B\nother B\n");
    folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets\n");
    folder.write("p.pl", "UCLA pl 1.0\nother 0 0\n");
    // The node the placement leaves out makes it no placement of the design
    // (status 1), and its name is reported all the same.
    const Result result = kit({"evaluate", folder.file("d.aux"), folder.file("p.pl"), "--json"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find(R"("missing":{"count":1,"first":[)" + c.json + "]}"),
              std::string::npos)
        << result.out;
  }
}

TEST(KitEvaluate, WithoutRowsTheRowChecksAreNotMade) {
  const TinyDesign design("d.nodes d.nets d.wts d.pl");
  // b overlapping a, d between the rows: nothing to check them against.
  // b (2,0): n1 is a (3,2) b (3,1) p (15,6), 12 + 5 = 17. d (7,5): n2 is
  // c (2,7) d (8,7) q (6,6), 6 + 1 = 7; the unnamed net a (2,2) d (9,8),
  // 7 + 6 = 13. 17 + 7 + 13 = 37; weighted 34 + 3.5 + 13 = 50.5.
  const std::string unchecked = placement({{"b", "b 2 0 : N"}, {"d", "d 7 5 : N"}});
  const Result result = design.evaluate(unchecked);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "design: " + design.file("d.aux") +
                            " (6 nodes: 4 movable, 2 fixed; 4 nets, 9 pins; no rows)\n"
                            "placement: " +
                            design.file("p.pl") +
                            "\nwire length: 37\nweighted wire length: 50.5\n"
                            "legal: not checked (the design has no rows)\n");
  const Result required = design.evaluate(unchecked, {"--require-legal"});
  EXPECT_EQ(required.status, 1);
  EXPECT_EQ(required.err,
            "orvalen-kit evaluate: the design has no rows, so the placement is not known to be "
            "legal\n");
  const Result json = design.evaluate(placement(), {"--json"});
  EXPECT_NE(json.out.find(R"("rows":0,"wire_length":36,"weighted_wire_length":49.5,"legal":null,)"
                          R"("rows_checked":false,"fixed_checked":true,"problems":{}})"),
            std::string::npos)
      << json.out;
  // The checks that need no rows still count.
  const Result missing = design.evaluate(placement({{"c", ""}}), {"--require-legal"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("legal: no\n"
                             "  nodes missing from the placement: 1 (the first: c)\n"
                             "  not checked: rows, sites and overlaps (the design has no rows)\n"),
            std::string::npos)
      << missing.out;
}

TEST(KitEvaluate, FixedNodesNeedTheDesignsOwnPlacement) {
  const std::string moved = placement({{"p", "p 15 0 : N"}});
  {
    // The .aux names no .pl: p (a terminal) is fixed all the same, but
    // there is no position to hold it to.
    const TinyDesign design("d.nodes d.nets d.wts d.scl");
    const Result result = design.evaluate(moved, {"--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "note: the design has no .pl file, so its fixed nodes could not be "
              "checked\n");
    EXPECT_NE(result.out.find(R"("fixed":2,)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(R"("legal":true,"rows_checked":true,"fixed_checked":false,)"),
              std::string::npos)
        << result.out;
  }
  {
    // The .pl it names is not there: a note from the reading as well.
    const TinyDesign design("d.nodes d.nets d.wts gone.pl d.scl");
    const Result result = design.evaluate(moved);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("note: the .aux file names " + design.file("gone.pl") +
                              ", which is not there"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("legal: yes\n"), std::string::npos) << result.out;
  }
  {
    // The design's .pl leaves q out: q cannot be checked, p can.
    const TinyDesign design;
    design.write("d.pl", "UCLA pl 1.0\n p 14 0 : N /FIXED\n");
    const Result result = design.evaluate(placement({{"p", "p 15 0 : N"}, {"q", "q 0 0 : N"}}));
    EXPECT_EQ(result.err,
              "note: the design's .pl gives no position for 1 fixed node (the first: "
              "q), which could not be checked\n");
    EXPECT_NE(result.out.find("legal: no\n"
                              "  fixed nodes not where the design puts them: 1 (the first: p)\n"),
              std::string::npos)
        << result.out;
  }
}

TEST(KitEvaluate, FilesThatCannotBeReadAndWrongArguments) {
  const TinyDesign design;
  design.write("p.pl", placement());
  design.write("bad.pl", "UCLA pl 1.0\na 0 zero : N\n");
  design.write("bad.aux", "RowBasedPlacement : d.nodes d.nets bad.scl\n");
  design.write("bad.scl", "UCLA scl 1.0\nCoreRow Horizontal\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // how it starts
  };
  const std::string p = design.file("p.pl");
  const Case cases[] = {
      {{"evaluate", design.file("none.aux"), p},
       1,
       "orvalen-kit evaluate: cannot read " + design.file("none.aux") + ": "},
      {{"evaluate", design.file("d.aux"), design.file("none.pl")},
       1,
       "orvalen-kit evaluate: cannot read " + design.file("none.pl") + ": "},
      {{"evaluate", design.file("d.aux"), design.file("bad.pl")},
       1,
       "orvalen-kit evaluate: " + design.file("bad.pl") + " line 2: "},
      {{"evaluate", design.file("bad.aux"), p},
       1,
       "orvalen-kit evaluate: " + design.file("bad.scl") + " ends inside the row"},
      {{"evaluate", design.file("d.aux")}, 2, "orvalen-kit evaluate: give DESIGN.aux and "},
      {{"evaluate", design.file("d.aux"), p, p}, 2, "orvalen-kit evaluate: give DESIGN.aux and "},
      {{"evaluate", design.file("d.aux"), p, "--legal"}, 2, "orvalen-kit evaluate: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Result result = kit(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
    if (c.status == 2) {
      EXPECT_TRUE(result.err.ends_with("see 'orvalen-kit evaluate --help'\n")) << result.err;
    }
  }
  const Result help = kit({"evaluate", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: orvalen-kit evaluate DESIGN.aux PLACEMENT.pl"))
      << help.out;
  EXPECT_NE(kit({"--help"}).out.find("\n  evaluate "), std::string::npos);
}

TEST(KitEvaluate, TheExampleDesignWithoutRows) {
  const std::string folder = std::string(ORVALEN_EXAMPLES_DIR) + "/bbb";
  const Result result = kit({"evaluate", folder + "/bbb.aux", folder + "/bbb.pl"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The length summed with awk over the three files, apart from the kit.
  // Its nets have no names, so the .wts file weighs none of them.
  EXPECT_EQ(result.out, "design: " + folder +
                            "/bbb.aux (275 nodes: 275 movable, 0 fixed; 272 nets, 1216 pins; no "
                            "rows)\nplacement: " +
                            folder +
                            "/bbb.pl\nwire length: 9028.795934\nweighted wire length: "
                            "9028.795934\nlegal: not checked (the design has no rows)\n");
  EXPECT_EQ(result.err, "note: NumNets says 273, the file has 272\n");
}

TEST(KitEvaluate, TheExampleDesignWithRows) {
  const std::string folder = std::string(ORVALEN_EXAMPLES_DIR) + "/rows240";
  if (!std::filesystem::exists(folder + "/rows240.aux")) {
    GTEST_SKIP() << "no rows240 example";
  }
  const std::string aux = folder + "/rows240.aux";
  const std::string head =
      "design: " + aux + " (260 nodes: 240 movable, 20 fixed; 257 nets, 879 pins; 12 rows)\n";
  // Its own .pl leaves every cell at 0 0: each cell after the first starts
  // inside the widest so far. The lengths summed apart from the kit, by a
  // short script over the files.
  const Result unplaced = kit({"evaluate", aux, folder + "/rows240.pl"});
  EXPECT_EQ(unplaced.status, 0) << unplaced.err;
  EXPECT_EQ(unplaced.out, head + "placement: " + folder +
                              "/rows240.pl\nwire length: 5234\nweighted wire length: 7562.5\n"
                              "legal: no\n  overlapping movable nodes: 239 pairs (the first: c0 "
                              "and c1)\n");
  EXPECT_EQ(unplaced.err, "");

  // The cells packed from the left, row by row (rows 16 high, 120 sites of
  // 1), the pads where the design puts them, outside the rows.
  std::ifstream nodes(folder + "/rows240.nodes");
  std::string pl = "UCLA pl 1.0\n";
  double x = 0, y = 0;
  for (std::string line; std::getline(nodes, line);) {
    std::istringstream words(line);
    std::string name, kind;
    double width = 0, height = 0;
    if (!(words >> name >> width >> height) || name.starts_with('#') || (words >> kind)) {
      continue;
    }
    if (x + width > 120) {
      x = 0;
      y += 16;
    }
    pl += name + " " + std::to_string(x) + " " + std::to_string(y) + " : N\n";
    x += width;
  }
  std::ifstream own(folder + "/rows240.pl");
  for (std::string line; std::getline(own, line);) {
    pl += line.find("/FIXED") != std::string::npos ? line + "\n" : "";
  }
  ASSERT_LT(y, 192);
  const Folder placed;
  placed.write("packed.pl", pl);
  const Result packed = kit({"evaluate", aux, placed.file("packed.pl"), "--require-legal"});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_TRUE(packed.out.starts_with(head)) << packed.out;
  EXPECT_TRUE(packed.out.ends_with("\nlegal: yes\n")) << packed.out;
}

}  // namespace
}  // namespace orvalen::kit
