// The frames of a run: which are kept, that they match the run's trace and
// leave the run as it was, and frames that do not fit their netlist.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/placement_cost.h"
#include "design/report.h"
#include "kit/formats/frames.h"
#include "kit/io/progress_line.h"
#include "kit/pictures/view_page.h"
#include "kit_support.h"
#include "test_support.h"
#include "watched_run.h"

namespace orvalen::kit {
namespace {

// The rows the core hands the observer are the working placement at the
// stage's end, and watching them changes no draw of the run.
TEST(KitWatch, TheObserverSeesTheWorkingRowsAndChangesNoDraw) {
  const auto loaded = testing::loadText(kNetlist);
  const ScheduleParameters parameters{100.0, 10, 1.05};
  for (const std::uint32_t seed : {1u, 99u, 4000000000u}) {
    RunOptions plain;
    plain.recordStages = true;
    const RunResult unwatched = runPlacement(loaded.netlist, parameters, seed, plain);
    RunOptions watching = plain;
    std::vector<std::pair<std::int32_t, StageRows>> seen;
    watching.placementObserver = [&](const StageRecord& record, const StageRows& rows) {
      seen.emplace_back(record.stage, rows);
      // Costing the rows anew must give the stage's end cost. Rows of the best placement so far
      // would fail here at a stage that ends above its best.
      EXPECT_EQ(costOf(loaded.netlist, rows), record.endCost) << "stage " << record.stage;
      std::set<std::int32_t> cells;
      for (const auto& row : rows) {
        EXPECT_FALSE(row.empty());
        EXPECT_LE(row.size(), 5u);
        cells.insert(row.begin(), row.end());
      }
      EXPECT_EQ(cells, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    };
    const RunResult watched = runPlacement(loaded.netlist, parameters, seed, watching);
    ASSERT_EQ(watched.outcome, RunOutcome::kFinished);
    // Moves are drawn from the seed, so a single extra draw in the watched run would turn the
    // moves after it and show in the rows, the costs or the accepted counts.
    EXPECT_EQ(watched.bestRows, unwatched.bestRows) << "seed " << seed;
    EXPECT_EQ(watched.bestCost, unwatched.bestCost);
    EXPECT_EQ(watched.moveCount, unwatched.moveCount);
    ASSERT_EQ(watched.stages.size(), unwatched.stages.size());
    for (std::size_t k = 0; k < watched.stages.size(); ++k) {
      EXPECT_EQ(watched.stages[k].accepted, unwatched.stages[k].accepted);
      EXPECT_EQ(watched.stages[k].endCost, unwatched.stages[k].endCost);
    }
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kStages));
    EXPECT_EQ(seen.back().first, kStages);
    EXPECT_EQ(watched.moveCount, kMoves);
  }
}

TEST(KitWatch, FramesKeepTheFirstTheLastAndEveryKth) {
  // The temperature falls by a factor of 0.8 a stage for as long as it is above 1: 100 x 0.8^20 is
  // about 1.15 and still runs, the next would be 0.92, so T0 100 gives 21 stages.
  EXPECT_EQ(stageCount(100.0), kStages);
  EXPECT_EQ(stageCount(1.0), 1);  // one stage runs whatever T0
  EXPECT_EQ(stageCount(0.5), 1);
  EXPECT_EQ(stageCount(1.25), 1);  // 1.25 x 0.8 is 1.0, not above it
  EXPECT_EQ(stageCount(1.3), 2);
  // An infinite temperature stays infinite however often it is cooled, so there is no number of
  // stages to give.
  EXPECT_FALSE(stageCount(HUGE_VAL));
  EXPECT_EQ(keptStages(21, 5), (std::vector<std::int32_t>{1, 5, 10, 15, 20, 21}));
  EXPECT_EQ(keptStages(20, 5), (std::vector<std::int32_t>{1, 5, 10, 15, 20}));
  EXPECT_EQ(keptStages(3, 1), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(keptStages(4, 100), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(keptStages(1, 7), (std::vector<std::int32_t>{1}));
  // The number is padded to four digits, so names sort by stage up to 9999; a longer number is
  // written in full, not cut.
  EXPECT_EQ(frameFileName(7), "frame-0007.txt");
  EXPECT_EQ(frameFileName(12345), "frame-12345.txt");
  EXPECT_EQ(inFolder("d", "f"), "d/f");
  EXPECT_EQ(inFolder("d/", "f"), "d/f");
}

// The frames of a run through the kit, read back and held against its trace:
// the same stages, temperatures and costs, the moves summed, and placements
// whose cost, costed anew, is the frame's.
TEST(KitWatch, FramesOfARunMatchItsTrace) {
  Watched w;
  const std::string trace = w.folder.file("trace.csv");
  const Result run = kit({"run", "--seed", "11", "--trace", trace, "--frames", w.frames, "--every",
                          "5", w.net, "100"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      filesIn(w.frames),
      (std::set<std::string>{"frames.txt", "frame-0001.txt", "frame-0005.txt", "frame-0010.txt",
                             "frame-0015.txt", "frame-0020.txt", "frame-0021.txt"}));
  std::string error;
  const auto netlist = readPlacedNetlist(w.net, error);
  ASSERT_TRUE(netlist) << error;
  const auto frames = readFrames(w.frames, *netlist, error);
  ASSERT_TRUE(frames) << error;
  const auto rows = traceRows(*readFile(trace));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kStages));
  const std::vector<std::int32_t> kept{1, 5, 10, 15, 20, 21};
  ASSERT_EQ(frames->size(), kept.size());
  // The trace gives the moves of one stage, a frame the moves up to its stage. The sum is
  // therefore taken before the skip below, so that it includes stages that are not kept: the frame
  // of stage 5 holds the moves of stages 1 to 5.
  std::int64_t moves = 0;
  std::size_t next = 0;
  for (const auto& row : rows) {
    moves += std::stoll(row[3]);
    const std::int32_t stage = std::stoi(row[0]);
    // The kept stage awaited is kept[next]. Rows 2 to 4 are passed over while it is 5; the size is
    // tested first so that kept is not read past its end once stage 21 has matched.
    if (next == kept.size() || stage != kept[next]) {
      continue;
    }
    const Frame& frame = (*frames)[next++];
    EXPECT_EQ(frame.stage, stage);
    EXPECT_EQ(frame.stages, kStages);
    // Compared without a tolerance: trace and frame must both write enough digits to give back the
    // same double.
    EXPECT_EQ(frame.temperature, std::stod(row[1])) << "stage " << stage;
    EXPECT_EQ(frame.moves, moves) << "stage " << stage;
    EXPECT_EQ(frame.cost, std::stoll(row[6])) << "stage " << stage;
    EXPECT_EQ(frame.bestCost, std::stoll(row[7])) << "stage " << stage;
    EXPECT_EQ(costOf(*netlist, frame.rows), frame.cost) << "stage " << stage;
  }
  // Rows that match no awaited stage are skipped in silence, so this count proves that the six
  // frames were in fact compared.
  EXPECT_EQ(next, kept.size());
  EXPECT_EQ(frames->back().moves, kMoves);
  const auto report = parseFinalReport(run.out);
  ASSERT_TRUE(report);
  EXPECT_EQ(frames->back().bestCost, report->cost);
  EXPECT_NE(frames->front().rows, frames->back().rows);
  // A frame reads as a report does, so draw takes one.
  const Result drawn =
      kit({"draw", w.net, w.frames + "/frame-0005.txt", "-o", w.folder.file("frame.svg")});
  EXPECT_EQ(drawn.status, 0) << drawn.err;
}

// Standard output and the files beside it are those of the same run unwatched.
TEST(KitWatch, FramesLeaveTheRunAsItWas) {
  Watched w;
  const Result plain = kit({"run", "--seed", "5", "--trace", w.folder.file("a.csv"), w.net});
  const Result watched =
      kit({"run", "--seed", "5", "--trace", w.folder.file("b.csv"), "--frames", w.frames, w.net});
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(watched.status, 0);
  EXPECT_EQ(watched.out, plain.out);
  EXPECT_EQ(watched.err, plain.err);
  EXPECT_EQ(readFile(w.folder.file("b.csv")), readFile(w.folder.file("a.csv")));
  // T0 65536 cools through 50 stages, each a frame without --every.
  EXPECT_EQ(filesIn(w.frames).size(), 51u);
  // With the budget choosing M the frames are of the run that budget gave.
  const Result budgeted =
      kit({"run", "--seed", "5", "--moves-per-cell", "3", "--frames", w.frames, w.net, "100"});
  ASSERT_EQ(budgeted.status, 0) << budgeted.err;
  std::string error;
  // The folder has already served the 50-stage run above, so the reader must give the 21 frames of
  // this run and none of the longer one.
  const auto frames = readFrames(w.frames, *readPlacedNetlist(w.net, error), error);
  ASSERT_TRUE(frames) << error;
  EXPECT_EQ(frames->size(), static_cast<std::size_t>(kStages));
}

TEST(KitWatch, FrameOptionsAreCheckedBeforeTheRun) {
  Watched w;
  const std::string missing = w.folder.file("no-such-folder");
  // A netlist planted under the name of the first frame, for the case that runs from it. It is
  // also the one file the folder may hold after each case.
  w.folder.write("frames/frame-0001.txt", kNetlist);
  const std::string inFrames = w.frames + "/frame-0001.txt";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // Status 2 answers options that are wrong in themselves, status 1 paths that cannot be used. The
  // fifth case names a file as the folder. With T0 100 and --every 9 the frames would be 1, 9, 18
  // and 21, so the sixth case collides at the first and the seventh at the last.
  const Case cases[] = {
      {{"--every", "3", w.net}, 2, "--every goes with --frames"},
      {{"--frames", w.frames, "--every", "0", w.net}, 2, "--every takes a whole number"},
      {{"--frames", w.frames, "--every", "2.5", w.net}, 2, "--every takes a whole number"},
      {{"--frames", missing, w.net}, 1, "cannot write " + missing + "/frame-0001.txt"},
      {{"--frames", w.net, w.net}, 1, "cannot write " + w.net + "/frame-0001.txt"},
      // A frame to come would replace the netlist.
      {{"--frames", w.frames, "--every", "9", inFrames, "100"}, 1, "are the same file"},
      // Stage 21 is the last of T0 100 and so a frame.
      {{"--frames", w.frames, "--every", "9", "--trace", w.frames + "/frame-0021.txt", w.net,
        "100"},
       1,
       "are the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"run", "--seed", "3"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result result = kit(arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(filesIn(w.frames), std::set<std::string>{"frame-0001.txt"}) << c.message;
  }
}

// As its trace holds no stage, its index names no frame.
// Frames asked of a run that places nothing cannot be kept: a failure, and
// not even an empty index.
TEST(KitWatch, ARunThatPlacesNothingKeepsNoFrame) {
  Watched w;
  w.folder.write("empty.net", "20\nN1 3\n");
  const std::string net = w.folder.file("empty.net");
  const Result plain = kit({"run", "--seed", "3", net});
  const Result result = kit({"run", "--seed", "3", "--frames", w.frames, net});
  // Without --frames such a run succeeds; asking for frames turns it into a failure, while its
  // standard output stays the same and its error text gains one line at the end.
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, plain.out);
  EXPECT_EQ(result.err, plain.err + "orvalen-kit run: cannot keep the frames in " + w.frames +
                            ": the netlist " + net + " gave no placement\n");
  EXPECT_EQ(filesIn(w.frames), std::set<std::string>{});
}

// A folder of frames made by a run, then spoilt one way at a time.
TEST(KitWatch, FramesThatDoNotFitTheNetlistAreRefused) {
  Watched w;
  ASSERT_EQ(kit({"run", "--seed", "8", "--frames", w.frames, "--every", "10", w.net, "100"}).status,
            0);
  std::string error;
  const auto netlist = readPlacedNetlist(w.net, error);
  ASSERT_TRUE(netlist);
  const std::string index = *readFile(w.frames + "/frames.txt");
  ASSERT_EQ(index,
            "orvalen-kit frames 1\nframe-0001.txt\nframe-0010.txt\nframe-0020.txt\n"
            "frame-0021.txt\n");
  const std::string first = *readFile(w.frames + "/frame-0001.txt");
  // Changes the first occurrence of from in a copy of text. If from is missing the test fails
  // there, so a case cannot pass with a frame that was not spoilt.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // The newline ties the match to the start of a line. Newline, word and blank make 6 characters,
  // so costAt is where the number begins.
  const std::size_t costAt = first.find("\ncost ") + 6;
  const std::string cost = first.substr(costAt, first.find('\n', costAt) - costAt);
  const std::size_t rowAt = first.find("Row 1:") + 6;
  // The cell is taken with the blanks before it. The search for its end starts four characters on,
  // since a search from rowAt would stop at the first of those blanks.
  const std::string firstCell = first.substr(rowAt, first.find_first_of(' ', rowAt + 4) - rowAt);
  struct Case {
    std::string file;
    std::string content;
    std::string message;
  };
  // The first four cases spoil the index, the others the frame of stage 1. A 1 put before the
  // cost, say 42 to 142, still leaves a well-formed number, so it takes the comparison with the
  // cost of the rows to refuse it. frame-0002.txt is well named but was not kept by this run.
  const Case cases[] = {
      {"frames.txt", "orvalen-kit frames 2\nframe-0001.txt\n", "a frames index begins with"},
      {"frames.txt", "orvalen-kit frames 1\n../frame-0001.txt\n", "expected a frame file name"},
      {"frames.txt", "orvalen-kit frames 1\nframe-0010.txt\nframe-0001.txt\n", "in the order"},
      {"frames.txt", "orvalen-kit frames 1\nframe-0002.txt\n", "cannot read"},
      {"frame-0001.txt", replaced(first, "\ncost " + cost + "\n", "\ncost 1" + cost + "\n"),
       "not the frame's cost"},
      {"frame-0001.txt", replaced(first, "stage 1 of 21", "stage 22 of 21"), "stage S of N"},
      {"frame-0001.txt", replaced(first, "temperature 100", "temperature hot"), "temperature T"},
      {"frame-0001.txt", replaced(first, "\nmoves 10\n", "\nmoves -1\n"), "moves N"},
      {"frame-0001.txt", replaced(first, "Row 1:" + firstCell, "Row 1:    C9"), "frame-0001.txt"},
  };
  for (const Case& c : cases) {
    const std::string before = *readFile(w.frames + "/" + c.file);
    w.folder.write("frames/" + c.file, c.content);
    EXPECT_FALSE(readFrames(w.frames, *netlist, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    w.folder.write("frames/" + c.file, before);
  }
  EXPECT_TRUE(readFrames(w.frames, *netlist, error)) << error;
}

TEST(KitWatch, FramesAreThinnedEvenly) {
  using Indices = std::vector<std::size_t>;
  // Nine steps from first to last split into three gaps of 3. A limit above the number of frames
  // keeps them all, and a limit of 0 still keeps the two ends.
  EXPECT_EQ(thinnedFrames(10, 4), (Indices{0, 3, 6, 9}));
  EXPECT_EQ(thinnedFrames(3, 400), (Indices{0, 1, 2}));
  EXPECT_EQ(thinnedFrames(7, 0), (Indices{0, 6}));
  EXPECT_EQ(thinnedFrames(101, 3), (Indices{0, 50, 100}));
  EXPECT_EQ(thinnedFrames(0, 5), Indices{});
}

}  // namespace
}  // namespace orvalen::kit
