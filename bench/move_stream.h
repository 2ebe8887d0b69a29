#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "anneal/cell_index.h"
#include "anneal/moves.h"
#include "anneal/random_source.h"
#include "model/cell_lattice.h"
#include "model/netlist.h"

namespace orvalen::bench {

// One move of a run as the lattice saw it: the cells it shifted (each from its
// old to its new slot), how many draws it took (those whose values it looked
// at, and those it skipped over in one step), whether it drew a fraction for
// the acceptance test and the increase in cost it tested, and whether it was
// undone.
struct RecordedMove {
  // The change the lattice made, by which a replay can shift the cells of
  // its own rows without reading the shifts.
  enum class Change : std::uint8_t { kNone, kDisplacement, kExchange };
  Change change = Change::kNone;
  Slot from;
  Slot to;
  std::uint32_t firstShift = 0;
  std::uint32_t shiftCount = 0;
  std::uint32_t draws = 0;
  std::uint32_t skipped = 0;
  std::int64_t increase = 0;
  bool tested = false;
  bool undone = false;
};

// Where a temperature stage ends in the stream, and its temperature.
struct RecordedStage {
  std::size_t endMove = 0;
  double temperature = 0.0;
};

struct MoveStream {
  std::vector<RecordedMove> moves;
  std::vector<CellShift> shifts;
  std::vector<RecordedStage> stages;
};

// Counts the draws of a random source.
class CountingRandom {
 public:
  explicit CountingRandom(std::uint32_t seed) { random_.seedRandom(seed); }
  std::int32_t randomInRange(std::int32_t lo, std::int32_t hi) {
    draws_ += hi >= lo ? 1 : 0;
    fractionLast_ = false;
    return random_.randomInRange(lo, hi);
  }
  std::int32_t randomInRange(const DrawRange& range) {
    draws_ += range.empty() ? 0 : 1;
    fractionLast_ = false;
    return random_.randomInRange(range);
  }
  double randomFraction() {
    const double fraction = randomInRange(0, 999) * 0.001;
    fractionLast_ = true;
    return fraction;
  }
  void discardInRange(std::int32_t lo, std::int32_t hi, std::uint32_t count) {
    skipped_ += hi >= lo ? count : 0;
    fractionLast_ = false;
    random_.discardInRange(lo, hi, count);
  }
  // Draws looked at, fractions included, and draws skipped over.
  std::uint64_t draws() const { return draws_; }
  std::uint64_t skipped() const { return skipped_; }
  bool fractionLast() const { return fractionLast_; }

 private:
  RandomSource random_;
  std::uint64_t draws_ = 0;
  std::uint64_t skipped_ = 0;
  bool fractionLast_ = false;
};

// A placement that records, move by move, what the one it forwards to does.
template <class Inner>
class RecordingPlacement {
 public:
  RecordingPlacement(Inner& inner, const CountingRandom& random, MoveStream& stream)
      : inner_(inner), random_(random), stream_(stream) {}

  std::int32_t cellCount() const { return inner_.cellCount(); }
  std::int32_t rowCount() const { return inner_.rowCount(); }
  std::int32_t columnCount() const { return inner_.columnCount(); }
  std::int32_t rowOccupancy(std::int32_t r) const { return inner_.rowOccupancy(r); }
  bool holdsCellsAfter(std::int32_t r) const { return inner_.holdsCellsAfter(r); }
  std::optional<Slot> locateCell(std::int32_t number) const { return inner_.locateCell(number); }
  std::int32_t locateRow(std::int32_t number) const { return inner_.locateRow(number); }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const {
    return inner_.locateSwapCells(first, second);
  }
  bool displace(const Move& move) {
    const bool done = inner_.displace(move);
    if (done) {
      keepChanges(RecordedMove::Change::kDisplacement, move.source(), move.target());
    }
    return done;
  }
  void exchange(Slot a, Slot b) {
    inner_.exchange(a, b);
    keepChanges(RecordedMove::Change::kExchange, a, b);
  }
  void exchange(const SwapSlots& slots) {
    inner_.exchange(slots);
    keepChanges(RecordedMove::Change::kExchange, slots.source, slots.target);
  }
  void undo() {
    costBeforeUndo_ = inner_.cost();
    inner_.undo();
    stream_.moves.back().undone = true;
  }
  std::int64_t cost() const { return inner_.cost(); }
  std::int64_t bestCost() const { return inner_.bestCost(); }
  std::int64_t moveCount() const { return inner_.moveCount(); }
  void countMove() {
    closeMove();
    inner_.countMove();
    stream_.moves.emplace_back();
    costAtStart_ = inner_.cost();
    drawsAtStart_ = random_.draws();
    skippedAtStart_ = random_.skipped();
  }
  void saveBest(std::int64_t cost) { inner_.saveBest(cost); }
  void startAnnealing() { inner_.startAnnealing(); }
  std::vector<std::vector<std::int32_t>> bestRows() const { return inner_.bestRows(); }

  // Ends the record of the last move (its acceptance draw comes after undo).
  void closeMove() {
    if (!stream_.moves.empty()) {
      RecordedMove& last = stream_.moves.back();
      last.tested = random_.fractionLast();
      // The fraction is replayed by the acceptance test, not as a draw.
      last.draws =
          static_cast<std::uint32_t>(random_.draws() - drawsAtStart_) - (last.tested ? 1 : 0);
      last.skipped = static_cast<std::uint32_t>(random_.skipped() - skippedAtStart_);
      last.increase = (last.undone ? costBeforeUndo_ : inner_.cost()) - costAtStart_;
    }
  }
  // A stage has ended (told by the run's stage observer, after closeMove).
  void endStage(double temperature) {
    closeMove();
    stream_.stages.push_back(RecordedStage{stream_.moves.size(), temperature});
  }

 private:
  void keepChanges(RecordedMove::Change change, Slot from, Slot to) {
    RecordedMove& move = stream_.moves.back();
    move.change = change;
    move.from = from;
    move.to = to;
    move.firstShift = static_cast<std::uint32_t>(stream_.shifts.size());
    const std::span<const CellShift> changes = inner_.lastChanges();
    move.shiftCount = static_cast<std::uint32_t>(changes.size());
    stream_.shifts.insert(stream_.shifts.end(), changes.begin(), changes.end());
  }

  Inner& inner_;
  const CountingRandom& random_;
  MoveStream& stream_;
  std::uint64_t drawsAtStart_ = 0;
  std::uint64_t skippedAtStart_ = 0;
  std::int64_t costAtStart_ = 0;
  std::int64_t costBeforeUndo_ = 0;
};

// The acceptance bounds a replay of a stream works out: for each move, the
// place of its bound among the stream's distinct pairs of stage and increase,
// and whether it is that pair's first test; the increase and temperature of
// each pair in the order first tested.
struct StreamBounds {
  explicit StreamBounds(const MoveStream& stream);

  struct Bound {
    std::uint32_t place;
    bool first;
  };
  struct BoundArguments {
    std::int64_t increase;
    double temperature;
  };
  std::vector<Bound> moveBounds;
  std::vector<BoundArguments> arguments;
  // Place 0 serves moves beyond the last stage told (a run that ended early).
  std::vector<long double> bounds;
};

// A net's box as a replay leaves it, for comparing two replays.
struct ReplayBox {
  std::int32_t minRow, maxRow, minColumn, maxColumn;
  friend bool operator==(const ReplayBox&, const ReplayBox&) = default;
};

// The work no engine can avoid for a recorded stream: each shifted cell
// written to its new slot and its position kept, a read and an update of the
// box of every net each shifted cell carries, all of it taken back for an
// undone move, the draws (each a step of the generator brought into a range;
// the draws a move skips over, one jump), and the fraction and comparison of
// the acceptance test, with its bound: the exponential is worked out the first
// time a stage tests an increase, as no exact rule can know it before. It
// reads the stream's shifts cell by cell.
class InherentReplay {
 public:
  // The slots, positions, nets and boxes as they stand in `first`.
  InherentReplay(const Netlist& netlist, const CellLattice& first, const MoveStream& stream);
  // Replays the stream once; a checksum, so that none of it is optimised away.
  std::int64_t run(const MoveStream& stream);
  // The same with every bound left at a fixed value: the exponential not
  // worked out at all, as a floor below the floor.
  std::int64_t runWithoutBounds(const MoveStream& stream);

  Slot position(CellId cell) const { return positions_[static_cast<std::size_t>(cell)]; }
  ReplayBox box(std::size_t net) const {
    const Box& b = boxes_[net];
    return ReplayBox{b.minRow, b.maxRow, b.minColumn, b.maxColumn};
  }

 private:
  template <bool kWorkOutBounds>
  std::int64_t runWith(const MoveStream& stream);

  struct Box {
    std::int32_t minRow, maxRow, minColumn, maxColumn;
  };
  std::size_t columns_ = 1;
  std::int32_t drawRange_ = 1;
  std::vector<CellId> slots_;
  std::vector<Slot> positions_;
  std::vector<std::int32_t> netsBegin_;
  std::vector<std::int32_t> nets_;
  std::vector<Box> boxes_;
  StreamBounds bounds_;
};

// The same work done as leanly as it allows: each move's cells are shifted
// in rows of fixed arrays, as the move's one recorded change says, so no
// stream of shifts is read; each cell has five membership entries, a net
// that no box is read from filling those it does not use, so the loop over
// them has a fixed count; a box is four 16-bit numbers (the maxima negated,
// so widening it is one vector minimum); positions are 16-bit pairs; and the
// memberships and boxes of the cells a row shift comes to are fetched ahead.
// It needs every row and column that the run reaches below 32767.
class LeanReplay {
 public:
  LeanReplay(const Netlist& netlist, const CellLattice& first, const MoveStream& stream);
  // False when the run reaches a row or column beyond 16 bits: nothing to run.
  bool usable() const { return usable_; }
  std::int64_t run(const MoveStream& stream);
  std::int64_t runWithoutBounds(const MoveStream& stream);

  Slot position(CellId cell) const {
    const Position p = positions_[static_cast<std::size_t>(cell)];
    return Slot{p.row, p.column};
  }
  ReplayBox box(std::size_t net) const;

 private:
  using Box = std::int16_t __attribute__((vector_size(8)));
  // Every box widened, summed lane by lane (wrapping), into the checksum:
  // the widening is used.
  using Lanes = std::uint16_t __attribute__((vector_size(8)));
  template <bool kWorkOutBounds>
  std::int64_t runWith();
  // The cells of `row` from column `first` to before `last` take their slots:
  // positions written, nets' boxes widened (and, kSave, kept for undo first).
  template <bool kSave>
  Lanes touchRange(std::int32_t row, std::int32_t first, std::int32_t last);
  template <bool kSave>
  Lanes touch(CellId cell, std::int32_t row, std::int32_t column);
  template <bool kSave>
  Lanes apply(Slot from, Slot to, RecordedMove::Change change);
  void takeBack(Slot from, Slot to, RecordedMove::Change change);
  void placeRange(std::int32_t row, std::int32_t first, std::int32_t last);
  CellId* rowOf(std::int32_t row) {
    return slots_.data() + static_cast<std::size_t>(row) * columns_;
  }

  struct Position {
    std::int16_t row, column;
  };
  struct Step {
    std::uint32_t draws;
    std::uint32_t boundPlace;
    std::int16_t fromRow, fromColumn, toRow, toColumn;
    RecordedMove::Change change;
    std::uint8_t flags;
  };
  static constexpr std::uint8_t kUndone = 1;
  static constexpr std::uint8_t kTested = 2;
  static constexpr std::uint8_t kFirstBound = 4;
  static constexpr std::uint8_t kSkips = 8;
  struct SavedBox {
    std::int32_t net;
    Box box;
  };

  bool usable_ = false;
  std::size_t columns_ = 1;
  std::int32_t drawRange_ = 1;
  bool fetchAhead_ = false;
  std::vector<CellId> slots_;
  std::vector<std::int32_t> lengths_;
  std::vector<Position> positions_;
  std::vector<std::array<std::int32_t, Cell::kMaxNets>> nets_;
  std::vector<Box> boxes_;
  std::vector<Step> steps_;
  std::vector<std::uint32_t> skips_;
  std::vector<SavedBox> saved_;
  std::size_t savedCount_ = 0;
  StreamBounds bounds_;
};

}  // namespace orvalen::bench
