/*
 * Replays a recorded annealing run on plain arrays in two ways: one reads every shifted cell from
 * the stream, the other shifts its rows itself from compact steps. Both constructors copy the
 * starting lattice and number the acceptance bounds; a run then takes each move through its draws,
 * its shifts with box updates, the acceptance test and, where recorded, the undoing. The recording
 * alone decides what is undone, while the replay's own draws only feed a checksum. Runs change the
 * tables in place, so a second run on one object starts where the first ended.
 */
#include "bench/move_stream.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "anneal/temperature_stage.h"

namespace orvalen::bench {

// Places run on across stages, but the lookup table is new for each stage, because an increase has
// another bound at another temperature. If one stage tests 5, 3, 5 and the next tests 5, the
// places are 1, 2, 1 and 3.
StreamBounds::StreamBounds(const MoveStream& stream) {
  // Each stage's distinct increases, numbered as they are first tested.
  moveBounds.assign(stream.moves.size(), Bound{0, false});
  // Place 0 has no entry in arguments, so the bound at place p belongs to arguments[p - 1]. It
  // stays at 0.5, since no move is marked first with it.
  bounds.assign(1, 0.5L);
  std::size_t begin = 0;
  for (const RecordedStage& stage : stream.stages) {
    std::unordered_map<std::int64_t, std::uint32_t> places;
    const std::size_t end = std::min(stage.endMove, stream.moves.size());
    for (std::size_t m = begin; m < end; ++m) {
      const RecordedMove& move = stream.moves[m];
      // Moves left out here keep place 0. One tested at temperature zero still draws its fraction
      // in a replay, but compares it with the fixed 0.5 and works out no exponential.
      if (!move.tested || stage.temperature == 0.0) {
        continue;
      }
      const auto [place, added] =
          places.try_emplace(move.increase, static_cast<std::uint32_t>(bounds.size()));
      if (added) {
        bounds.push_back(0.5L);
        arguments.push_back(BoundArguments{move.increase, stage.temperature});
      }
      moveBounds[m] = Bound{place->second, added};
    }
    begin = std::max(begin, end);
  }
}

// The replay writes slots without checking their range, so the tables are sized here for the whole
// run: rows reach the farthest one a shift goes to, and columns come from the lattice, so each
// recorded column must be below that count.
InherentReplay::InherentReplay(const Netlist& netlist, const CellLattice& first,
                               const MoveStream& stream)
    : bounds_(stream) {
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
}

std::int64_t InherentReplay::run(const MoveStream& stream) {
  return runWith<true>(stream);
}

// Tests compare with whatever the bounds hold: 0.5 in a new object, but the worked-out values once
// run has been called on it.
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
  const StreamBounds::Bound* const moveBounds = bounds_.moveBounds.data();
  // The arguments stand in the order of first tests, so a pointer advanced once at each of them
  // replaces a lookup.
  const StreamBounds::BoundArguments* nextArguments = bounds_.arguments.data();
  long double* const bounds = bounds_.bounds.data();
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
        // A box is only widened, never drawn in when a cell leaves its edge. After kept moves it
        // therefore covers the slots its net's cells have passed through, not just their present
        // ones.
        box.minRow = std::min(box.minRow, shift.to.row);
        box.maxRow = std::max(box.maxRow, shift.to.row);
        box.minColumn = std::min(box.minColumn, shift.to.column);
        box.maxColumn = std::max(box.maxColumn, shift.to.column);
        checksum += box.maxRow - box.minRow + box.maxColumn - box.minColumn;
      }
    }
    if (move.tested) {
      const StreamBounds::Bound bound = moveBounds[m];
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
      // Two shifted cells may share a net, which is then saved twice, the second time already
      // widened. Going backwards writes the oldest box last: with minimum columns 4 and then 2
      // saved, the net ends at 4.
      for (auto b = saved.rbegin(); b != saved.rend(); ++b) {
        boxes[b->first] = b->second;
      }
    }
  }
  return checksum;
}

LeanReplay::LeanReplay(const Netlist& netlist, const CellLattice& first, const MoveStream& stream)
    : bounds_(stream) {
  // The largest row or column number is then 32765, so it and its negative fit in 16 bits, and
  // kMost itself lies above every real coordinate, as the starting value of a box must.
  constexpr std::int32_t kMost = 32766;
  std::int32_t rows = first.occupiedRows();
  std::int32_t columns = std::max(first.getColumns(), 1);
  std::size_t mostShifts = 0;
  for (const RecordedMove& move : stream.moves) {
    rows = std::max({rows, move.from.row + 1, move.to.row + 1});
    mostShifts = std::max<std::size_t>(mostShifts, move.shiftCount);
  }
  // An unusable object has no steps, so a run goes through no move and returns 0.
  if (rows > kMost || columns > kMost) {
    return;
  }
  usable_ = true;
  columns_ = static_cast<std::size_t>(columns);
  slots_.assign(static_cast<std::size_t>(rows) * columns_, kNoCell);
  // How many leading slots of each row count. A displacement shortens its source row without
  // clearing the last slot, so a cell number there does not mean that the slot is taken.
  lengths_.assign(static_cast<std::size_t>(rows), 0);
  positions_.assign(static_cast<std::size_t>(first.placedCells()), Position{0, 0});
  for (std::int32_t r = 0; r < first.occupiedRows(); ++r) {
    const auto row = first.row(r);
    lengths_[static_cast<std::size_t>(r)] = static_cast<std::int32_t>(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) {
      rowOf(r)[c] = row[c];
      positions_[static_cast<std::size_t>(row[c])] =
          Position{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
    }
  }
  // The last box belongs to no net: unused entries widen it.
  const auto filler = static_cast<std::int32_t>(netlist.netCount());
  nets_.assign(positions_.size(), {});
  boxes_.assign(static_cast<std::size_t>(filler) + 1, Box{kMost, kMost, kMost, kMost});
  for (std::size_t id = 0; id < positions_.size(); ++id) {
    std::array<std::int32_t, Cell::kMaxNets>& nets = nets_[id];
    nets.fill(filler);
    std::size_t count = 0;
    netlist.forEachNetOf(netlist.cells()[id], WeightlessNets::kLeftOut,
                         [&](std::int32_t net) { nets[count++] = net - 1; });
    const Position p = positions_[id];
    // The lanes are row, column, negated row and negated column. Cells at (2, 5) and (4, 3) give
    // {2, 5, -2, -5} and {4, 3, -4, -3}; their lane-wise minimum {2, 3, -4, -5} means rows 2 to 4
    // and columns 3 to 5.
    const Box at{p.row, p.column, static_cast<std::int16_t>(-p.row),
                 static_cast<std::int16_t>(-p.column)};
    for (const std::int32_t net : nets) {
      Box& box = boxes_[static_cast<std::size_t>(net)];
      box = box < at ? box : at;
    }
  }
  drawRange_ = std::max(netlist.cellCount(), 1);
  // Room for the move with the most shifts: each touched cell saves kMaxNets boxes, filler
  // included, and touch stores them without checking the size.
  saved_.resize(mostShifts * Cell::kMaxNets + 1);
  // Where the tables outgrow a core's second-level cache, fetching ahead pays.
  const std::size_t tableBytes = nets_.size() * sizeof(nets_[0]) + boxes_.size() * sizeof(Box) +
                                 positions_.size() * sizeof(Position);
  fetchAhead_ = tableBytes > (std::size_t{512} << 10);

  steps_.reserve(stream.moves.size());
  for (std::size_t m = 0; m < stream.moves.size(); ++m) {
    const RecordedMove& move = stream.moves[m];
    const StreamBounds::Bound bound = bounds_.moveBounds[m];
    std::uint8_t flags = 0;
    flags |= move.undone ? kUndone : 0;
    flags |= move.tested ? kTested : 0;
    flags |= bound.first ? kFirstBound : 0;
    // The replay reads the skip counts in order from their own list, so each flagged step must
    // have exactly one entry there.
    if (move.skipped != 0) {
      flags |= kSkips;
      skips_.push_back(move.skipped);
    }
    steps_.push_back(Step{move.draws, bound.place, static_cast<std::int16_t>(move.from.row),
                          static_cast<std::int16_t>(move.from.column),
                          static_cast<std::int16_t>(move.to.row),
                          static_cast<std::int16_t>(move.to.column), move.change, flags});
  }
}

ReplayBox LeanReplay::box(std::size_t net) const {
  const Box b = boxes_[net];
  return ReplayBox{b[0], -b[2], b[1], -b[3]};
}

// The stream is not read again, as the constructor has packed it into steps_. The checksum adds
// box lanes where InherentReplay adds box extents, so the two replays can be compared by positions
// and boxes, but not by checksum.
std::int64_t LeanReplay::run(const MoveStream&) {
  return runWith<true>();
}

std::int64_t LeanReplay::runWithoutBounds(const MoveStream&) {
  return runWith<false>();
}

// The loop has no branch for unused entries, so the filler box is widened, saved and summed like a
// real one. The lanes are summed as unsigned numbers so that they may wrap.
template <bool kSave>
inline LeanReplay::Lanes LeanReplay::touch(CellId cell, std::int32_t row, std::int32_t column) {
  const auto id = static_cast<std::size_t>(cell);
  const auto r = static_cast<std::int16_t>(row);
  const auto c = static_cast<std::int16_t>(column);
  positions_[id] = Position{r, c};
  const Box at{r, c, static_cast<std::int16_t>(-r), static_cast<std::int16_t>(-c)};
  const std::array<std::int32_t, Cell::kMaxNets>& nets = nets_[id];
  Box* const boxes = boxes_.data();
  Lanes seen{};
  for (std::size_t k = 0; k < Cell::kMaxNets; ++k) {
    const std::int32_t net = nets[k];
    Box& box = boxes[net];
    const Box before = box;
    if constexpr (kSave) {
      saved_[savedCount_++] = SavedBox{net, before};
    }
    box = before < at ? before : at;
    seen += reinterpret_cast<const Lanes&>(box);
  }
  return seen;
}

// The row must already be in its new order, since each cell is read from the slot it takes. Boxes
// are fetched later than memberships because their addresses come from them: at column 10 the
// memberships of the cell at 18 and the boxes of the cell at 14 are asked for.
template <bool kSave>
LeanReplay::Lanes LeanReplay::touchRange(std::int32_t row, std::int32_t first, std::int32_t last) {
  const CellId* const cells = rowOf(row);
  Lanes seen{};
  constexpr std::int32_t kMembershipsAhead = 8;
  constexpr std::int32_t kNetsAhead = 4;
  for (std::int32_t c = first; c < last; ++c) {
    if (fetchAhead_) {
      if (c + kMembershipsAhead < last) {
        __builtin_prefetch(&nets_[static_cast<std::size_t>(cells[c + kMembershipsAhead])]);
      }
      if (c + kNetsAhead < last) {
        for (const std::int32_t net : nets_[static_cast<std::size_t>(cells[c + kNetsAhead])]) {
          __builtin_prefetch(&boxes_[static_cast<std::size_t>(net)]);
        }
      }
    }
    seen += touch<kSave>(cells[c], row, c);
  }
  return seen;
}

// Boxes are left alone, because the saved ones are already back when takeBack runs and widening
// them here would spoil them.
void LeanReplay::placeRange(std::int32_t row, std::int32_t first, std::int32_t last) {
  const CellId* const cells = rowOf(row);
  for (std::int32_t c = first; c < last; ++c) {
    positions_[static_cast<std::size_t>(cells[c])] =
        Position{static_cast<std::int16_t>(row), static_cast<std::int16_t>(c)};
  }
}

// The cells a change shifts, found from the rows as the lattice finds them.
template <bool kSave>
LeanReplay::Lanes LeanReplay::apply(Slot from, Slot to, RecordedMove::Change change) {
  if (change == RecordedMove::Change::kExchange) {
    if (from == to) {
      return Lanes{};
    }
    CellId& a = rowOf(from.row)[from.column];
    CellId& b = rowOf(to.row)[to.column];
    std::swap(a, b);
    return touch<kSave>(a, from.row, from.column) + touch<kSave>(b, to.row, to.column);
  }
  if (change != RecordedMove::Change::kDisplacement) {
    return Lanes{};
  }
  const std::int32_t s = from.column;
  const std::int32_t g = to.column;
  CellId* const source = rowOf(from.row);
  if (from.row != to.row) {
    CellId* const target = rowOf(to.row);
    std::int32_t& targetLength = lengths_[static_cast<std::size_t>(to.row)];
    std::int32_t& sourceLength = lengths_[static_cast<std::size_t>(from.row)];
    // The cell is inserted before column g of the target, which needs a free slot at its end. With
    // target A B C, source P X Q and g = s = 1, the rows become A X B C and P Q, and columns 1 to
    // 3 of the one and column 1 of the other are touched.
    const CellId moved = source[s];
    std::memmove(target + g + 1, target + g,
                 sizeof(CellId) * static_cast<std::size_t>(targetLength - g));
    target[g] = moved;
    ++targetLength;
    std::memmove(source + s, source + s + 1,
                 sizeof(CellId) * static_cast<std::size_t>(sourceLength - s - 1));
    --sourceLength;
    return touchRange<kSave>(to.row, g, targetLength) +
           touchRange<kSave>(from.row, s, sourceLength);
  }
  // Here g counts slots with the cell still in the row, so the cell lands at g - 1: A B C D with s
  // = 0 and g = 3 becomes B C A D. With g = s + 1 it would land where it stands, so nothing is
  // done.
  if (g >= s + 2) {
    std::rotate(source + s, source + s + 1, source + g);
    return touchRange<kSave>(from.row, s, g);
  }
  if (g + 2 <= s) {
    std::rotate(source + g, source + s - 1, source + s);
    return touchRange<kSave>(from.row, g, s);
  }
  return Lanes{};
}

// The change taken back: slots and positions; the boxes come back saved.
void LeanReplay::takeBack(Slot from, Slot to, RecordedMove::Change change) {
  if (change == RecordedMove::Change::kExchange) {
    if (from == to) {
      return;
    }
    CellId& a = rowOf(from.row)[from.column];
    CellId& b = rowOf(to.row)[to.column];
    std::swap(a, b);
    positions_[static_cast<std::size_t>(a)] =
        Position{static_cast<std::int16_t>(from.row), static_cast<std::int16_t>(from.column)};
    positions_[static_cast<std::size_t>(b)] =
        Position{static_cast<std::int16_t>(to.row), static_cast<std::int16_t>(to.column)};
    return;
  }
  if (change != RecordedMove::Change::kDisplacement) {
    return;
  }
  const std::int32_t s = from.column;
  const std::int32_t g = to.column;
  CellId* const source = rowOf(from.row);
  if (from.row != to.row) {
    CellId* const target = rowOf(to.row);
    std::int32_t& targetLength = lengths_[static_cast<std::size_t>(to.row)];
    std::int32_t& sourceLength = lengths_[static_cast<std::size_t>(from.row)];
    // The lengths are those apply left. From A X B C and P Q with g = s = 1, two cells move left
    // and one moves right, giving A B C and P X Q. The moved cell must be read before the first
    // memmove overwrites it.
    const CellId moved = target[g];
    std::memmove(target + g, target + g + 1,
                 sizeof(CellId) * static_cast<std::size_t>(targetLength - g - 1));
    --targetLength;
    std::memmove(source + s + 1, source + s,
                 sizeof(CellId) * static_cast<std::size_t>(sourceLength - s));
    source[s] = moved;
    ++sourceLength;
    placeRange(to.row, g, targetLength);
    placeRange(from.row, s, sourceLength);
  } else if (g >= s + 2) {
    std::rotate(source + s, source + g - 1, source + g);
    placeRange(from.row, s, g);
  } else if (g + 2 <= s) {
    std::rotate(source + g, source + g + 1, source + s);
    placeRange(from.row, g, s);
  }
}

template <bool kWorkOutBounds>
std::int64_t LeanReplay::runWith() {
  RandomSource random;
  random.seedRandom(1);
  const DrawRange drawRange(1, drawRange_);
  std::int64_t checksum = 0;
  const std::uint32_t* skips = skips_.data();
  const StreamBounds::BoundArguments* nextArguments = bounds_.arguments.data();
  long double* const bounds = bounds_.bounds.data();
  Lanes seen{};
  for (const Step& step : steps_) {
    for (std::uint32_t d = 0; d < step.draws; ++d) {
      checksum += random.randomInRange(drawRange);
    }
    if ((step.flags & kSkips) != 0) {
      random.discardInRange(0, 1, *skips++);
    }
    const Slot from{step.fromRow, step.fromColumn};
    const Slot to{step.toRow, step.toColumn};
    const bool undone = (step.flags & kUndone) != 0;
    if (undone) {
      // touch appends from here, so the reset has to come before apply; otherwise boxes of an
      // earlier undone move would be restored too.
      savedCount_ = 0;
      seen += apply<true>(from, to, step.change);
    } else {
      seen += apply<false>(from, to, step.change);
    }
    if ((step.flags & kTested) != 0) {
      if (kWorkOutBounds && (step.flags & kFirstBound) != 0) {
        bounds[step.boundPlace] =
            acceptanceBound(nextArguments->increase, nextArguments->temperature);
        ++nextArguments;
      }
      checksum += random.randomFraction() < bounds[step.boundPlace] ? 1 : 0;
    }
    if (undone) {
      // The filler, or a net shared by two cells, may be saved more than once, so the boxes go
      // back newest first and the oldest one stands.
      for (std::size_t k = savedCount_; k-- > 0;) {
        boxes_[static_cast<std::size_t>(saved_[k].net)] = saved_[k].box;
      }
      takeBack(from, to, step.change);
    }
  }
  for (std::size_t k = 0; k < 4; ++k) {
    checksum += seen[k];
  }
  return checksum;
}

}  // namespace orvalen::bench
