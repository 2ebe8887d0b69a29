// The fast engine beside the plain one, on generated netlists: every question
// a move asks gets the same answer from both, after every change the lattices
// match slot for slot and the kept cost equals the full recomputation, and
// whole runs print the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "oracle/plain_placement.h"
#include "test_support.h"

namespace orvalen {
namespace {

// A placement that forwards every call to both engines and checks that they agree.
class Lockstep {
 public:
  // Keeps references only, so the state and both engines must outlive it, and `fast` must be built
  // on this same `state`, because the fast lattice is read straight from there. The check here
  // catches a difference in the starting lattices before any move and already counts as one
  // change.
  Lockstep(PlacementState& state, Placement& fast, oracle::PlainPlacement& plain)
      : state_(state), fast_(fast), plain_(plain) {
    expectSameLattices();
  }

  std::int32_t cellCount() const { return both(&Placement::cellCount, &Plain::cellCount); }
  std::int32_t rowCount() const { return both(&Placement::rowCount, &Plain::rowCount); }
  std::int32_t columnCount() const { return both(&Placement::columnCount, &Plain::columnCount); }
  std::int32_t rowOccupancy(std::int32_t r) const {
    EXPECT_EQ(fast_.rowOccupancy(r), plain_.rowOccupancy(r));
    return fast_.rowOccupancy(r);
  }
  bool holdsCellsAfter(std::int32_t r) const {
    EXPECT_EQ(fast_.holdsCellsAfter(r), plain_.holdsCellsAfter(r)) << "row " << r;
    return fast_.holdsCellsAfter(r);
  }
  std::optional<Slot> locateCell(std::int32_t number) const {
    EXPECT_EQ(fast_.locateCell(number), plain_.locateCell(number)) << "cell " << number;
    return fast_.locateCell(number);
  }
  std::optional<SwapSlots> locateSwapCells(std::int32_t first, std::int32_t second) const {
    const auto fast = fast_.locateSwapCells(first, second);
    const auto plain = plain_.locateSwapCells(first, second);
    EXPECT_EQ(fast.has_value(), plain.has_value());
    // If only one engine finds the cells, the line above has recorded the failure; the slots are
    // compared only when both are there to be dereferenced.
    if (fast && plain) {
      EXPECT_EQ(fast->source, plain->source);
      EXPECT_EQ(fast->target, plain->target);
    }
    return fast;
  }
  // EXPECT_EQ evaluates its arguments exactly once, so the plain engine makes the move once
  // although the call stands inside the macro. The lattices are compared even when the move is
  // refused, so a refusal that still altered one of them shows up.
  bool displace(const Move& move) {
    const bool done = fast_.displace(move);
    EXPECT_EQ(done, plain_.displace(move));
    expectSameLattices();
    return done;
  }
  void undoDisplacement(const Move& move) {
    fast_.undoDisplacement(move);
    plain_.undoDisplacement(move);
    expectSameLattices();
  }
  void undoSwap(const Move& move) {
    fast_.undoSwap(move);
    plain_.undoSwap(move);
    expectSameLattices();
  }
  void exchange(Slot a, Slot b) {
    fast_.exchange(a, b);
    plain_.exchange(a, b);
    expectSameLattices();
  }
  // Taken from the fast engine alone: expectSameLattices has compared it with the plain cost after
  // the latest change.
  std::int64_t cost() const { return fast_.cost(); }
  // A reference into the fast engine, so what the caller writes through it does not reach the
  // plain one.
  std::int64_t& bestCost() { return fast_.bestCost(); }
  std::int64_t& moveCount() { return fast_.moveCount(); }
  void saveBest() {
    fast_.saveBest();
    plain_.saveBest();
    EXPECT_EQ(fast_.bestRows(), plain_.bestRows());
    ++bestCopies;
  }
  std::int32_t bestColumnCount() const { return fast_.bestColumnCount(); }
  void dumpWorking(std::ostream& out) const { fast_.dumpWorking(out); }

  int changes = 0;
  int bestCopies = 0;

 private:
  using Plain = oracle::PlainPlacement;
  // Each engine is its own class, so its member pointer has its own type and needs its own
  // template parameter.
  template <class Fast, class Slow>
  std::int32_t both(Fast fast, Slow slow) const {
    EXPECT_EQ((fast_.*fast)(), (plain_.*slow)());
    return (fast_.*fast)();
  }

  // ASSERT_EQ returns from this function only, at the first differing slot; the caller and the
  // annealing run go on. The test therefore has to ask HasFailure() once the run is over.
  void expectSameLattices() {
    ++changes;
    const oracle::PlainLattice& plain = plain_.working();
    const CellLattice& fast = state_.workingLattice;
    for (std::int32_t r = 0; r < plain.getRows(); ++r) {
      for (std::int32_t c = 0; c < plain.getColumns(); ++c) {
        ASSERT_EQ(fast.cellAt(Slot{r, c}), plain.row(r)[c]) << "slot " << r << "," << c;
      }
    }
    // The kept cost is held against two others: the plain engine's, then a recomputation from the
    // state. The second would catch an error that both engines make alike.
    ASSERT_EQ(fast_.cost(), plain_.cost());
    ASSERT_EQ(fast_.cost(), placementCost(state_));
  }

  PlacementState& state_;
  Placement& fast_;
  oracle::PlainPlacement& plain_;
};

struct Shape {
  int cells;
  int columns;
  int netLines;
  int highestNet;  // highest net named on cell lines, may pass the net lines
  bool duplicates;
  bool gap;
};

// The same generator state gives the same text, so the order of the draws matters: adding or
// moving one changes every later netlist of the test. The first line is 4 * columns plus 0 to 3; 3
// columns give 12 to 15, all of which divide by 4 to 3.
std::string generateNetlist(const Shape& shape, RandomSource& random) {
  std::string text = std::to_string(4 * shape.columns + random.randomInRange(0, 3)) + "\n";
  for (int n = 1; n <= shape.netLines; ++n) {
    text += 'N';
    // Weights run from -2 to 6, so nets of zero and negative weight occur too.
    text += std::to_string(n) + " " + std::to_string(random.randomInRange(-2, 6)) + "\n";
  }
  std::vector<int> numbers;
  for (int c = 1; c <= shape.cells; ++c) {
    numbers.push_back(c);
  }
  if (shape.gap && shape.cells > 2) {
    // The range stops at the second last index, so the highest number always stays and the removed
    // one leaves a real hole: of 1 to 5, any but 5 may go.
    numbers.erase(numbers.begin() + random.randomInRange(0, shape.cells - 2));
  }
  if (shape.duplicates) {
    for (int i = 0; i < 3; ++i) {
      // Drawn from the full range, so together with a gap this may name the removed cell again
      // instead of repeating one.
      numbers.push_back(random.randomInRange(1, shape.cells));
    }
  }
  // A Fisher-Yates shuffle from the back, so cell lines do not come in number order. With 5
  // numbers, i = 5 swaps index 4 with one of 0 to 4, and the loop ends after i = 2.
  for (std::size_t i = numbers.size(); i > 1; --i) {
    std::swap(numbers[i - 1], numbers[static_cast<std::size_t>(
                                  random.randomInRange(0, static_cast<std::int32_t>(i) - 1))]);
  }
  for (int number : numbers) {
    text += 'C';
    text += std::to_string(number);
    const int nets = random.randomInRange(2, 5);
    for (int n = 0; n < nets; ++n) {
      // Net 0 and the nets above netLines have no weight line of their own, and one cell may name
      // the same net twice.
      text += " N" + std::to_string(random.randomInRange(0, shape.highestNet));
    }
    text += "\n";
  }
  return text;
}

Shape randomShape(RandomSource& random) {
  Shape shape;
  // One draw in four gives a tiny netlist of 1 to 3 cells, where a move has few or no partners to
  // choose from.
  shape.cells =
      random.randomInRange(1, 4) == 1 ? random.randomInRange(1, 3) : random.randomInRange(4, 24);
  shape.columns = random.randomInRange(1, 6);
  shape.netLines = random.randomInRange(1, 8);
  shape.highestNet = shape.netLines + random.randomInRange(0, 3);
  shape.duplicates = random.randomInRange(0, 4) == 0;
  shape.gap = random.randomInRange(0, 6) == 0;
  return shape;
}

TEST(Differential, FastEngineMatchesThePlainOneMoveByMove) {
  RandomSource generator;
  generator.seedRandom(31337);
  int runs = 0;
  int failedRuns = 0;
  int changes = 0;
  for (int trial = 0; trial < 120; ++trial) {
    // The shape is an argument, so its draws are finished before the text takes its own from the
    // same generator.
    const std::string netlist = generateNetlist(randomShape(generator), generator);
    auto loaded = testing::loadText(netlist);
    if (!isUsable(loaded.state)) {
      continue;
    }
    Placement fast(loaded.state);
    oracle::PlainPlacement plain(loaded.state);
    Lockstep lockstep(loaded.state, fast, plain);
    RandomSource random;
    // Moves have a source of their own, seeded from the trial number alone (trial 2 gives 15838),
    // so how many moves one trial draws does not shift the netlists of the next.
    random.seedRandom(static_cast<std::uint32_t>(trial) * 7919u);
    std::ostringstream out, err;
    // Brace initialisation evaluates from left to right, so the two draws come in a fixed order.
    const ScheduleParameters parameters{generator.randomInRange(1, 3) == 1 ? 0.5 : 40.0,
                                        generator.randomInRange(1, 30), 1.1};
    const bool finished = anneal(lockstep, random, parameters, out, err);
    // Stops at the first trial that diverges and prints its netlist, since the checks inside
    // Lockstep do not end the run themselves.
    ASSERT_FALSE(HasFailure()) << "netlist:\n" << netlist;
    ++runs;
    failedRuns += finished ? 0 : 1;
    changes += lockstep.changes;
  }
  // The generated netlists reach both endings, and the moves change things.
  EXPECT_GT(runs, 80);
  EXPECT_GT(failedRuns, 0);
  EXPECT_LT(failedRuns, runs);
  // Each run adds one for the check in the Lockstep constructor, at most 120 in all, so the rest
  // must come from moves, their undoing and exchanges.
  EXPECT_GT(changes, 10000);
}

TEST(Differential, WholeRunsPrintTheSame) {
  RandomSource generator;
  generator.seedRandom(4242);
  for (int trial = 0; trial < 60; ++trial) {
    const std::string netlist = generateNetlist(randomShape(generator), generator);
    testing::TempFile file(netlist);
    // The second parameter starts at -2, so zero and negative values are run through both programs
    // as well.
    const ScheduleParameters parameters{30.0, generator.randomInRange(-2, 20), 1.2};
    const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(trial);
    std::ostringstream fastOut, fastErr, plainOut, plainErr;
    // The fast side asks a function for its seed and the plain side takes the number; both get the
    // same one, without which the outputs could not be compared.
    const RunOutcome fast = runPlacement(
        file.path(), parameters, [&] { return seed; }, fastOut, fastErr);
    const RunOutcome plain =
        oracle::runPlainPlacement(file.path(), parameters, seed, plainOut, plainErr);
    EXPECT_EQ(fast, plain) << netlist;
    EXPECT_EQ(fastOut.str(), plainOut.str()) << netlist;
    EXPECT_EQ(fastErr.str(), plainErr.str()) << netlist;
  }
}

}  // namespace
}  // namespace orvalen
