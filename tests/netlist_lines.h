#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "anneal/random_source.h"
#include "model/netlist.h"
#include "model/netlist_builder.h"

// The lines of a netlist file as numbers, for the builder, and as the text a
// file holds, for the reader.
namespace orvalen::testing {

struct Line {
  bool isNet = false;
  std::int32_t number = 0;
  std::int32_t weight = 0;         // of a net line
  std::vector<std::int32_t> nets;  // of a cell line
};

inline Line net(std::int32_t number, std::int32_t weight) {
  return Line{true, number, weight, {}};
}
inline Line cell(std::int32_t number, std::initializer_list<std::int32_t> nets) {
  return Line{false, number, 0, nets};
}

inline void addTo(NetlistBuilder& builder, const std::vector<Line>& lines) {
  for (const Line& line : lines) {
    if (line.isNet) {
      builder.addNet(line.number, line.weight);
    } else {
      builder.addCell(line.number, line.nets);
    }
  }
}

struct NetlistLines {
  std::int32_t width = 0;
  std::vector<Line> lines;
};

// The file's text, written plainly.
inline std::string textOf(const NetlistLines& file) {
  std::string text = std::to_string(file.width);
  text += '\n';
  for (const Line& line : file.lines) {
    text += line.isNet ? 'N' : 'C';
    text += std::to_string(line.number);
    if (line.isNet) {
      text += ' ';
      text += std::to_string(line.weight);
    }
    for (const std::int32_t n : line.nets) {
      text += " N";
      text += std::to_string(n);
    }
    text += '\n';
  }
  return text;
}

// Small files of every kind: widths without columns, nets out of order,
// beyond the net count or with no line, cells beyond the slots, numbered 0 or
// below, with fewer than two nets or more than five, and now and then the
// ends of the 32-bit range.
inline NetlistLines randomLines(RandomSource& random) {
  const std::int32_t widths[] = {4, 8, 12, 40, 7, 3, 0, -3, -8};
  const auto number = [&](std::int32_t lo, std::int32_t hi) {
    switch (random.randomInRange(0, 40)) {
      case 0:
        return INT32_MIN;
      case 1:
        return INT32_MAX;
      default:
        return random.randomInRange(lo, hi);
    }
  };
  NetlistLines file;
  file.width = widths[random.randomInRange(0, 8)];
  const std::int32_t count = random.randomInRange(0, 14);
  for (std::int32_t l = 0; l < count; ++l) {
    if (random.randomInRange(0, 4) < 2) {
      file.lines.push_back(net(random.randomInRange(-1, 5), number(-2, 9)));
      continue;
    }
    Line line{false, random.randomInRange(-1, 6), 0, {}};
    const std::int32_t nets = random.randomInRange(0, 6);
    for (std::int32_t k = 0; k < nets; ++k) {
      line.nets.push_back(number(-1, 6));
    }
    file.lines.push_back(line);
  }
  return file;
}

inline std::vector<std::int32_t> weightsOf(const Netlist& netlist) {
  return std::vector<std::int32_t>(netlist.netWeights().begin(), netlist.netWeights().end());
}

// Every field of two netlists.
inline void expectSameNetlist(const Netlist& a, const Netlist& b, const std::string& context) {
  EXPECT_EQ(a.columnCount(), b.columnCount()) << context;
  EXPECT_EQ(a.netCount(), b.netCount()) << context;
  EXPECT_EQ(a.cellCount(), b.cellCount()) << context;
  EXPECT_EQ(weightsOf(a), weightsOf(b)) << context;
  ASSERT_EQ(a.cells().size(), b.cells().size()) << context;
  for (std::size_t c = 0; c < a.cells().size(); ++c) {
    EXPECT_EQ(a.cells()[c].number, b.cells()[c].number) << context;
    EXPECT_EQ(a.cells()[c].pins, b.cells()[c].pins) << context;
  }
}

}  // namespace orvalen::testing
