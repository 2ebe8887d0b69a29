#include "model/cell.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/netlist.h"

namespace orvalen {
namespace {

using Pins = std::array<std::int32_t, Cell::kPinSlots>;

// The slots of each count of nets follow the rule of the cell line (two
// groups of three: a group's one net in its middle, two at its ends),
// written out here by hand rather than taken from the constructors.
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
  const Cell repeated(2, 2, 1, 1);
  EXPECT_EQ(repeated.findNet(1), 2);
}

TEST(Cell, EachNetOnceInTheOrderOfItsFirstSlot) {
  struct Case {
    const char* what;
    Pins pins;
    std::int64_t lastNet;
    std::vector<std::int32_t> nets;
  };
  const Case cases[] = {
      {"a net on three pins", {3, 0, 3, 5, 3, 0}, 9, {3, 5}},
      {"nets above the last left out", {3, 0, 3, 5, 3, 0}, 4, {3}},
      {"nets from 1", {-2, 0, 9, 0, 1, 0}, 9, {9, 1}},
      {"six nets", {6, 5, 4, 3, 2, 1}, 6, {6, 5, 4, 3, 2, 1}},
      {"no net", {0, 0, 0, 0, 0, 0}, 9, {}},
  };
  for (const Case& c : cases) {
    Cell cell;
    cell.pins = c.pins;
    std::vector<std::int32_t> met;
    forEachDistinctNet(cell, c.lastNet, [&](std::int32_t net) { met.push_back(net); });
    EXPECT_EQ(met, c.nets) << c.what;
  }
}

TEST(Cell, WeightlessNetsLeftOutOrMet) {
  // Net 2 weighs 0, net 4 has no weight entry, net 9 no net line; in the
  // second netlist net 3 has a weight but lies beyond the net count.
  const Netlist weighed(4, 4, 1, {2, 0, 1}, {Cell(1, 1, 2, 3, 4, 9)});
  const Netlist beyond(4, 2, 1, {1, 1, 1}, {Cell(1, 1, 3)});
  struct Case {
    const Netlist* netlist;
    WeightlessNets weightless;
    std::vector<std::int32_t> nets;
  };
  const Case cases[] = {
      {&weighed, WeightlessNets::kLeftOut, {1, 3}},
      {&weighed, WeightlessNets::kMet, {1, 2, 3, 4, 9}},
      {&beyond, WeightlessNets::kLeftOut, {1}},
      {&beyond, WeightlessNets::kMet, {1, 3}},
  };
  for (const Case& c : cases) {
    std::vector<std::int32_t> met;
    c.netlist->forEachNetOf(c.netlist->cells().front(), c.weightless,
                            [&](std::int32_t net) { met.push_back(net); });
    EXPECT_EQ(met, c.nets) << (c.weightless == WeightlessNets::kMet ? "met" : "left out");
  }
}

}  // namespace
}  // namespace orvalen
