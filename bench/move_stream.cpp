#include "bench/move_stream.h"

#include <algorithm>
#include <unordered_map>

#include "anneal/temperature_stage.h"

namespace orvalen::bench {

InherentReplay::InherentReplay(const Netlist& netlist, const CellLattice& first,
                               const MoveStream& stream) {
  // Rows as fixed arrays of slots, positions by cell, the nets of each cell.
  const auto columns = static_cast<std::size_t>(std::max(first.getColumns(), 1));
  columns_ = columns;
  std::int32_t rows = first.occupiedRows();
  for (const CellShift& shift : stream.shifts) {
    rows = std::max(rows, shift.to.row + 1);
  }
  std::vector<CellId> slots(static_cast<std::size_t>(rows) * columns, kNoCell);
  std::vector<Slot> positions(static_cast<std::size_t>(first.placedCells()));
  for (std::int32_t r = 0; r < first.occupiedRows(); ++r) {
    const auto row = first.row(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      slots[static_cast<std::size_t>(r) * columns + c] = row[c];
      positions[static_cast<std::size_t>(row[c])] = Slot{r, static_cast<std::int32_t>(c)};
    }
  }
  std::vector<std::int32_t> netsBegin(positions.size() + 1, 0);
  std::vector<std::int32_t> nets;
  for (std::size_t id = 0; id < positions.size(); ++id) {
    netlist.forEachNetOf(netlist.cells()[id], WeightlessNets::kLeftOut,
                         [&](std::int32_t net) { nets.push_back(net - 1); });
    netsBegin[id + 1] = static_cast<std::int32_t>(nets.size());
  }
  std::vector<Box> boxes(static_cast<std::size_t>(netlist.netCount()),
                         Box{1 << 30, -1, 1 << 30, -1});
  for (std::size_t id = 0; id < positions.size(); ++id) {
    for (auto n = netsBegin[id]; n < netsBegin[id + 1]; ++n) {
      Box& box = boxes[static_cast<std::size_t>(nets[static_cast<std::size_t>(n)])];
      box.minRow = std::min(box.minRow, positions[id].row);
      box.maxRow = std::max(box.maxRow, positions[id].row);
      box.minColumn = std::min(box.minColumn, positions[id].column);
      box.maxColumn = std::max(box.maxColumn, positions[id].column);
    }
  }
  // The range most draws take (a cell number), as a value the compiler cannot
  // see: the draw is brought into it as the engine brings its draws.
  drawRange_ = std::max(netlist.cellCount(), 1);
  slots_ = std::move(slots);
  positions_ = std::move(positions);
  netsBegin_ = std::move(netsBegin);
  nets_ = std::move(nets);
  boxes_ = std::move(boxes);

  // Each stage's distinct increases, numbered as they are first tested. Place
  // 0 serves moves beyond the last stage told (a run that ended early).
  moveBounds_.assign(stream.moves.size(), Bound{0, false});
  bounds_.assign(1, 0.5L);
  std::size_t begin = 0;
  for (const RecordedStage& stage : stream.stages) {
    std::unordered_map<std::int64_t, std::uint32_t> places;
    const std::size_t end = std::min(stage.endMove, stream.moves.size());
    for (std::size_t m = begin; m < end; ++m) {
      const RecordedMove& move = stream.moves[m];
      if (!move.tested || stage.temperature == 0.0) {
        continue;
      }
      const auto [place, added] =
          places.try_emplace(move.increase, static_cast<std::uint32_t>(bounds_.size()));
      if (added) {
        bounds_.push_back(0.5L);
        boundArguments_.push_back(BoundArguments{move.increase, stage.temperature});
      }
      moveBounds_[m] = Bound{place->second, added};
    }
    begin = std::max(begin, end);
  }
}

std::int64_t InherentReplay::run(const MoveStream& stream) {
  return runWith<true>(stream);
}

std::int64_t InherentReplay::runWithoutBounds(const MoveStream& stream) {
  return runWith<false>(stream);
}

template <bool kWorkOutBounds>
std::int64_t InherentReplay::runWith(const MoveStream& stream) {
  std::vector<CellId>& slots = slots_;
  std::vector<Slot>& positions = positions_;
  const std::vector<std::int32_t>& netsBegin = netsBegin_;
  const std::vector<std::int32_t>& nets = nets_;
  std::vector<Box>& boxes = boxes_;
  const std::size_t columns = columns_;
  const auto slotIndex = [&](Slot s) {
    return static_cast<std::size_t>(s.row) * columns + static_cast<std::size_t>(s.column);
  };

  RandomSource random;
  random.seedRandom(1);
  // Prepared once, as the engine prepares the ranges of its moves.
  const DrawRange drawRange(1, drawRange_);
  std::vector<std::pair<std::size_t, Box>> saved;
  std::int64_t checksum = 0;
  const Bound* const moveBounds = moveBounds_.data();
  const BoundArguments* nextArguments = boundArguments_.data();
  long double* const bounds = bounds_.data();
  for (std::size_t m = 0; m < stream.moves.size(); ++m) {
    const RecordedMove& move = stream.moves[m];
    for (std::uint32_t d = 0; d < move.draws; ++d) {
      checksum += random.randomInRange(drawRange);
    }
    if (move.skipped != 0) {
      random.discardInRange(0, 1, move.skipped);
    }
    const auto shifts =
        std::span<const CellShift>(stream.shifts).subspan(move.firstShift, move.shiftCount);
    saved.clear();
    for (const CellShift& shift : shifts) {
      const auto id = static_cast<std::size_t>(shift.cell);
      slots[slotIndex(shift.to)] = shift.cell;
      positions[id] = shift.to;
      for (auto n = netsBegin[id]; n < netsBegin[id + 1]; ++n) {
        const auto net = static_cast<std::size_t>(nets[static_cast<std::size_t>(n)]);
        Box& box = boxes[net];
        if (move.undone) {
          saved.emplace_back(net, box);
        }
        box.minRow = std::min(box.minRow, shift.to.row);
        box.maxRow = std::max(box.maxRow, shift.to.row);
        box.minColumn = std::min(box.minColumn, shift.to.column);
        box.maxColumn = std::max(box.maxColumn, shift.to.column);
        checksum += box.maxRow - box.minRow + box.maxColumn - box.minColumn;
      }
    }
    if (move.tested) {
      const Bound bound = moveBounds[m];
      if (kWorkOutBounds && bound.first) {
        bounds[bound.place] = acceptanceBound(nextArguments->increase, nextArguments->temperature);
        ++nextArguments;
      }
      checksum += random.randomFraction() < bounds[bound.place] ? 1 : 0;
    }
    if (move.undone) {
      for (auto s = shifts.rbegin(); s != shifts.rend(); ++s) {
        slots[slotIndex(s->from)] = s->cell;
        positions[static_cast<std::size_t>(s->cell)] = s->from;
      }
      for (auto b = saved.rbegin(); b != saved.rend(); ++b) {
        boxes[b->first] = b->second;
      }
    }
  }
  return checksum;
}

}  // namespace orvalen::bench
