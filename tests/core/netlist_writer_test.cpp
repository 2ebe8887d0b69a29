/*
 * Pins down the exact text netlistText gives for a Netlist and checks that loadNetlistText can
 * read it back. Apart from one default Netlist, the netlists come from net and cell lines passed
 * through NetlistBuilder. One test compares with fixed strings, one runs random lines through
 * build, write, read and write again, and one expects the input text itself back.
 */
#include "netlist/netlist_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/random_source.h"
#include "model/netlist_builder.h"
#include "netlist/netlist_reader.h"
#include "netlist_lines.h"

namespace orvalen {
namespace {

using testing::cell;
using testing::Line;
using testing::net;

// What build prints to err is dropped, so a rejected line shows up only through the netlist that
// results. build is called on an rvalue, so the builder is not used again.
Netlist built(std::int32_t width, const std::vector<Line>& lines) {
  NetlistBuilder builder(width);
  testing::addTo(builder, lines);
  std::ostringstream err;
  return std::move(builder).build(err);
}

Netlist readBack(const std::string& text) {
  std::ostringstream err;
  return loadNetlistText(text, err);
}

TEST(NetlistWriter, WritesTheLinesThatGiveTheNetlist) {
  struct Case {
    const char* what;
    Netlist netlist;
    std::optional<std::int32_t> width;
    std::string text;
  };
  const std::vector<Line> example = {net(1, 2), net(2, 1), cell(1, {1, 2}), cell(2, {2, 1, 1}),
                                     cell(3, {1, 2})};
  const std::string exampleLines = "N1 2\nN2 1\nC1 N1 N2\nC2 N2 N1 N1\nC3 N1 N2\n";
  // The example has 3 columns. Width 15 gives 3 as well and is written as it stands, while 16
  // gives 4, so 4 x 3 = 12 is written instead. Weights follow the order of the net lines, not
  // their numbers: N2 5 then N1 3 comes out as N1 5, N2 3. On pins, {0, 5} and {0, 0, 5} both come
  // out as N0 N5, and {1} is filled up to two nets, N1 N0.
  const Case cases[] = {
      {"the example file", built(12, example), 12, "12\n" + exampleLines},
      {"a width that gives the columns", built(12, example), 15, "15\n" + exampleLines},
      {"one that does not: 4 x columns", built(12, example), 16, "12\n" + exampleLines},
      {"no width: 4 x columns", built(15, example), std::nullopt, "12\n" + exampleLines},
      {"four and five nets, a cell numbered below 0, weights at the ends of the range",
       built(40, {net(1, -2147483647 - 1), net(2, 2147483647), cell(-3, {1, 2, 1, 2}),
                  cell(2, {5, 4, 3, 2, 1})}),
       40, "40\nN1 -2147483648\nN2 2147483647\nC-3 N1 N2 N1 N2\nC2 N5 N4 N3 N2 N1\n"},
      {"nets beyond the last net line: the last names the net count",
       built(40, {net(1, 5), net(2, 6), net(9, 7), cell(1, {1, 9})}), 40,
       "40\nN1 5\nN2 6\nN9 7\nC1 N1 N9\n"},
      {"nets out of order are written in order", built(8, {net(2, 5), net(1, 3), cell(1, {1, 2})}),
       8, "8\nN1 5\nN2 3\nC1 N1 N2\n"},
      {"the cell of the cell count left out of a full lattice: a line that finds no slot",
       built(4, {net(1, 1), cell(1, {1, 1}), cell(1, {1, 1}), cell(2, {1, 1})}), 4,
       "4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N0 N0\n"},
      {"an unusable netlist keeps its counts alone", built(3, {net(2, 1), cell(3, {1, 1})}), 3,
       "3\nN2 0\nC3 N0 N0\n"},
      {"nothing at all", Netlist(), std::nullopt, "0\n"},
      {"net 0 on pins: the fewest nets that give them",
       built(40, {net(1, 1), cell(1, {0, 5}), cell(2, {0, 0, 5}), cell(3, {1}), cell(4, {1, 0, 0}),
                  cell(5, {1, 2, 0, 3}), cell(6, {0, 0, 0, 0, 0})}),
       40, "40\nN1 1\nC1 N0 N5\nC2 N0 N5\nC3 N1 N0\nC4 N1 N0 N0\nC5 N1 N2 N0 N3\nC6 N0 N0\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(netlistText(c.netlist, c.width), c.text) << c.what;
  }
}

// Whatever lines a builder is given, the text written of its netlist reads
// back to every field of it, and writing that again gives the same text.
TEST(NetlistWriter, WhatItWritesReadsBackTheSame) {
  RandomSource random;
  random.seedRandom(1618);
  for (int file = 0; file < 1500; ++file) {
    const testing::NetlistLines lines = testing::randomLines(random);
    const Netlist netlist = built(lines.width, lines.lines);
    const std::string text = netlistText(netlist, lines.width);
    const Netlist again = readBack(text);
    testing::expectSameNetlist(again, netlist, testing::textOf(lines) + "written as\n" + text);
    ASSERT_EQ(netlistText(again, lines.width), text) << text;
  }
}

// Lines such as a program writes, nets numbered 1, 2, 3 in order and each
// cell on nets of those numbers and finding a slot, come out exactly as they
// went in.
TEST(NetlistWriter, LinesInOrderComeOutAsTheyWentIn) {
  RandomSource random;
  random.seedRandom(4669);
  for (int file = 0; file < 500; ++file) {
    testing::NetlistLines lines;
    lines.width = random.randomInRange(4, 50);
    const std::int32_t nets = random.randomInRange(1, 9);
    for (std::int32_t n = 1; n <= nets; ++n) {
      lines.lines.push_back(net(n, random.randomInRange(-3, 9)));
    }
    const std::int32_t cells = random.randomInRange(1, 12);
    std::vector<std::int32_t> numbers;
    for (std::int32_t c = 1; c <= cells; ++c) {
      // With c - 1 numbers held, offset c - 1 is end(), so c can land anywhere, the back included.
      // The shuffle makes the test fail if cells are written by number instead of in line order.
      numbers.insert(numbers.begin() + random.randomInRange(0, c - 1), c);
    }
    for (const std::int32_t number : numbers) {
      Line line = cell(number, {});
      // Two nets at least, and none of them net 0 below, because other lines need not come back as
      // given: {1} gains an N0 and {0, 0, 5} loses one.
      const std::int32_t count = random.randomInRange(2, 5);
      for (std::int32_t k = 0; k < count; ++k) {
        line.nets.push_back(random.randomInRange(1, nets));
      }
      lines.lines.push_back(line);
    }
    const std::string text = testing::textOf(lines);
    ASSERT_EQ(netlistText(built(lines.width, lines.lines), lines.width), text);
  }
}

}  // namespace
}  // namespace orvalen
