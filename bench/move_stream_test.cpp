// The replays of a recorded run: each must leave every cell where the run
// left it, having widened every box as the other does, whatever move kinds,
// row changes and undos the stream holds.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "bench/move_stream.h"
#include "bench/netlist_generator.h"
#include "netlist/netlist_reader.h"

namespace orvalen::bench {
namespace {

struct Case {
  const char* what;
  GeneratorShape shape;
  ScheduleParameters parameters;
};

// Every box widened by each slot a carried net's cells stood in after a
// kept move, from the first placement on, worked out from the run itself:
// the slots each cell held after every move the run kept.
std::vector<ReplayBox> widenedBoxes(const Netlist& netlist, const CellLattice& first,
                                    const MoveStream& stream) {
  constexpr std::int32_t kFar = 1 << 30;
  std::vector<ReplayBox> boxes(static_cast<std::size_t>(netlist.netCount()),
                               ReplayBox{kFar, -kFar, kFar, -kFar});
  const auto widen = [&](CellId cell, Slot at) {
    netlist.forEachNetOf(netlist.cells()[static_cast<std::size_t>(cell)], WeightlessNets::kLeftOut,
                         [&](std::int32_t net) {
                           ReplayBox& box = boxes[static_cast<std::size_t>(net - 1)];
                           box.minRow = std::min(box.minRow, at.row);
                           box.maxRow = std::max(box.maxRow, at.row);
                           box.minColumn = std::min(box.minColumn, at.column);
                           box.maxColumn = std::max(box.maxColumn, at.column);
                         });
  };
  for (CellId cell = 0; cell < first.placedCells(); ++cell) {
    widen(cell, first.positionOf(cell));
  }
  for (const RecordedMove& move : stream.moves) {
    if (move.undone) {
      continue;
    }
    for (std::uint32_t s = 0; s < move.shiftCount; ++s) {
      const CellShift& shift = stream.shifts[move.firstShift + s];
      widen(shift.cell, shift.to);
    }
  }
  return boxes;
}

TEST(MoveStreamReplays, LeaveTheRunsCellsAndBoxesAsTheRunDid) {
  const Case cases[] = {
      // Ten columns: many displacements change rows, empty and fill them.
      {"300 cells, width 40", {300, 300, 40, 7}, {65536.0, 20, 1.05}},
      // Long rows: long shifts within and between rows.
      {"2000 cells, width 800", {2000, 2000, 800, 11}, {65536.0, 10, 1.05}},
      // Two columns: the row windows stay wide, a full row refuses cells.
      {"60 cells, width 8", {60, 80, 8, 3}, {1000.0, 50, 1.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Netlist netlist = generateNetlist(c.shape);
    const CellLattice first = placeInFileOrder(netlist);
    MoveStream stream;
    Placement placement(netlist, first);
    CountingRandom random(1735689600);
    RecordingPlacement recorder(placement, random, stream);
    anneal(recorder, random, c.parameters,
           [&](const StageRecord& stage) { recorder.endStage(stage.temperature); });
    recorder.closeMove();

    std::size_t undone = 0;
    std::size_t rowChanges = 0;
    for (const RecordedMove& move : stream.moves) {
      undone += move.undone ? 1 : 0;
      rowChanges +=
          move.change == RecordedMove::Change::kDisplacement && move.from.row != move.to.row;
    }
    // The stream has what the replays must get right.
    ASSERT_GT(undone, 0u);
    ASSERT_GT(rowChanges, 0u);

    InherentReplay present(netlist, first, stream);
    present.run(stream);
    LeanReplay lean(netlist, first, stream);
    ASSERT_TRUE(lean.usable());
    lean.run(stream);
    LeanReplay leanWithoutBounds(netlist, first, stream);
    leanWithoutBounds.runWithoutBounds(stream);

    for (CellId cell = 0; cell < first.placedCells(); ++cell) {
      const Slot ranTo = placement.working().positionOf(cell);
      ASSERT_EQ(present.position(cell), ranTo) << "cell " << cell;
      ASSERT_EQ(lean.position(cell), ranTo) << "cell " << cell;
      ASSERT_EQ(leanWithoutBounds.position(cell), ranTo) << "cell " << cell;
    }
    const std::vector<ReplayBox> boxes = widenedBoxes(netlist, first, stream);
    for (std::size_t net = 0; net < boxes.size(); ++net) {
      if (boxes[net].maxRow < 0) {
        continue;  // no cell carries it
      }
      ASSERT_EQ(present.box(net), boxes[net]) << "net " << net + 1;
      ASSERT_EQ(lean.box(net), boxes[net]) << "net " << net + 1;
    }
  }
}

}  // namespace
}  // namespace orvalen::bench
