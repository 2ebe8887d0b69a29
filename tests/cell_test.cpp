/*
 * Checks how a cell spreads its nets over six pin slots, by a pattern that depends on their
 * number, and how findNet searches those slots from the first.
 */
#include "model/cell.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvalen {
namespace {

using Pins = std::array<std::int32_t, Cell::kPinSlots>;

TEST(Cell, NetCountDecidesThePinSlots) {
  struct Case {
    std::vector<std::int32_t> nets;
    Pins pins;
  };
  const Case cases[] = {
      {{8, 9}, {0, 8, 0, 0, 9, 0}},
      {{1, 2, 3}, {1, 0, 2, 0, 3, 0}},
      {{1, 2, 3, 4}, {1, 0, 2, 3, 0, 4}},
      {{1, 2, 3, 4, 5}, {1, 0, 2, 3, 4, 5}},
      // Short lines are padded with net 0, long ones cut after five nets.
      {{7}, {0, 7, 0, 0, 0, 0}},
      {{}, {0, 0, 0, 0, 0, 0}},
      {{1, 2, 3, 4, 5, 6, 7}, {1, 0, 2, 3, 4, 5}},
  };
  // One net is laid out as two: 7 takes slot 1, and slot 4 gets the padding 0.
  for (const Case& c : cases) {
    const Cell cell = Cell::withNets(42, c.nets);
    EXPECT_EQ(cell.number, 42);
    EXPECT_EQ(cell.pins, c.pins) << "with " << c.nets.size() << " nets";
  }
}

TEST(Cell, FindNetGivesTheFirstSlotOrSix) {
  const Cell twoNets(4, 8, 9);
  EXPECT_EQ(twoNets.findNet(8), 1);
  EXPECT_EQ(twoNets.findNet(9), 4);
  EXPECT_EQ(twoNets.findNet(7), Cell::kNoPin);
  EXPECT_EQ(twoNets.findNet(0), 0);  // the first empty slot
  // Three nets go to slots 0, 2 and 4, so net 1 stands in both 2 and 4, and the lower one is
  // given.
  const Cell repeated(2, 2, 1, 1);
  EXPECT_EQ(repeated.findNet(1), 2);
}

}  // namespace
}  // namespace orvalen
