/*
 * Tests what lets a run be watched: the placement observer, the frame files, the progress line,
 * and the view and animate commands that turn a run into a page or a picture. The same small
 * netlist serves most tests, with a first temperature of 100, so stage and move totals are known
 * beforehand. A typical test runs the kit into a Watched folder, reads the frames back with
 * readFrames and compares them with the trace or report of that run. The refusal tests give
 * commands unusable options or files and also check that nothing was written. Frames can be read
 * back only after a run has left its index, frames.txt, in the folder.
 */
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

namespace orvalen::kit {
namespace {

// Eight cells on four nets in rows of five slots.
constexpr const char* kNetlist =
    "20\nN1 3\nN2 1\nN3 2\nN4 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N4\nC4 N4 N1\nC5 N1 N3\n"
    "C6 N2 N4\nC7 N1 N2 N3\nC8 N4 N4\n";
// T0 100 cools through 21 stages: 100 x 0.8^20 = 1.15 is the last above 1.0.
// Their moves from M = 10 and Beta 1.05: 10 to 21, then 23 to 39 by twos.
constexpr std::int32_t kStages = 21;
// 10 to 21 are twelve stages with 186 moves and 23 to 39 by twos are nine stages with 279,
// together 21 stages and 465 moves.
constexpr std::int64_t kMoves = 465;

// Splits as std::getline does: an empty field between two separators is kept, but nothing follows
// a trailing separator. "a,,b" gives three fields, "a," gives one and an empty line gives none.
std::vector<std::string> words(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

// The trace's rows as fields, header left out.
std::vector<std::vector<std::string>> traceRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(csv);
  std::string line;
  // Drops the header. With an empty text this read fails, and so does the first one of the loop,
  // which leaves the result empty.
  std::getline(in, line);
  while (std::getline(in, line)) {
    rows.push_back(words(line, ','));
  }
  return rows;
}

// Names are returned as a set because directory_iterator promises no order. Its entries are taken
// without their folder and without going into subfolders, and a folder that does not exist throws.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The cost of rows of cell numbers, costed anew: cell n is the n-th cell line.
std::int64_t costOf(const Netlist& netlist, const StageRows& rows) {
  std::vector<std::vector<CellId>> ids;
  for (const auto& numbers : rows) {
    auto& row = ids.emplace_back();
    for (const std::int32_t number : numbers) {
      // Rows hold cell numbers from 1, ids count from 0. Subtracting one is right only for a
      // netlist whose cells are numbered without gaps in file order, as C1 to C8 are here.
      row.push_back(number - 1);
    }
  }
  return placementCost(netlist,
                       CellLattice::withRows(netlist.columnCount(), netlist.cellCount(), ids));
}

// The folder has to stay the first member: net and frames are initialised from it, and members are
// initialised in the order they are declared. The constructor creates the frames folder because
// run writes into an existing one and refuses one that is missing.
struct Watched {
  Folder folder;
  std::string net = folder.file("design.net");
  std::string frames = folder.file("frames");
  Watched() {
    folder.write("design.net", kNetlist);
    std::filesystem::create_directories(frames);
  }
};

// The rows the core hands the observer are the working placement at the
// stage's end, and watching them changes no draw of the run.
TEST(KitWatch, TheObserverSeesTheWorkingRowsAndChangesNoDraw) {
  const auto loaded = testing::loadText(kNetlist);
  const ScheduleParameters parameters{100.0, 10, 1.05};
  for (const std::uint32_t seed : {1u, 99u, 4000000000u}) {
    RunOptions plain;
    // Stage records are switched on in both runs, since they are what the two runs are compared
    // by.
    plain.recordStages = true;
    const RunResult unwatched = runPlacement(loaded.netlist, parameters, seed, plain);
    RunOptions watching = plain;
    std::vector<std::pair<std::int32_t, StageRows>> seen;
    // The observer runs inside runPlacement and fills seen by reference, so seen must be declared
    // before it and is complete once the call returns.
    watching.placementObserver = [&](const StageRecord& record, const StageRows& rows) {
      seen.emplace_back(record.stage, rows);
      // Recomputing the cost from the rows ties them to the stage's end. Rows of the best
      // placement so far would give a different cost whenever the run has moved away from its
      // best.
      EXPECT_EQ(costOf(loaded.netlist, rows), record.endCost) << "stage " << record.stage;
      std::set<std::int32_t> cells;
      for (const auto& row : rows) {
        EXPECT_FALSE(row.empty());
        // The netlist's width of 20 gives 20 / 4 = 5 slots to a row.
        EXPECT_LE(row.size(), 5u);
        cells.insert(row.begin(), row.end());
      }
      EXPECT_EQ(cells, (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    };
    const RunResult watched = runPlacement(loaded.netlist, parameters, seed, watching);
    ASSERT_EQ(watched.outcome, RunOutcome::kFinished);
    // One additional random draw would shift the draws after it, so equal results under the same
    // seed show that watching takes none. The stages are compared as well, because two different
    // runs could still end at the same best cost.
    EXPECT_EQ(watched.bestRows, unwatched.bestRows) << "seed " << seed;
    EXPECT_EQ(watched.bestCost, unwatched.bestCost);
    EXPECT_EQ(watched.moveCount, unwatched.moveCount);
    // The loop indexes both lists by the same k, so their sizes must agree first.
    ASSERT_EQ(watched.stages.size(), unwatched.stages.size());
    for (std::size_t k = 0; k < watched.stages.size(); ++k) {
      EXPECT_EQ(watched.stages[k].accepted, unwatched.stages[k].accepted);
      EXPECT_EQ(watched.stages[k].endCost, unwatched.stages[k].endCost);
    }
    // The observer is called once for each stage, the last included.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kStages));
    EXPECT_EQ(seen.back().first, kStages);
    EXPECT_EQ(watched.moveCount, kMoves);
  }
}

TEST(KitWatch, FramesKeepTheFirstTheLastAndEveryKth) {
  // A further stage runs while the temperature times 0.8 is still above 1.0. From 1.3 that gives
  // 1.04, which runs, and then 0.832, which does not: two stages.
  EXPECT_EQ(stageCount(100.0), kStages);
  EXPECT_EQ(stageCount(1.0), 1);  // one stage runs whatever T0
  EXPECT_EQ(stageCount(0.5), 1);
  EXPECT_EQ(stageCount(1.25), 1);  // 1.25 x 0.8 is 1.0, not above it
  EXPECT_EQ(stageCount(1.3), 2);
  // An infinite temperature stays infinite when multiplied by 0.8, so there is no number of stages
  // to give.
  EXPECT_FALSE(stageCount(HUGE_VAL));
  // The first stage is kept although it is no multiple of 5, and so is the last, 21. In the next
  // line the last stage is a multiple itself and must not be listed twice.
  EXPECT_EQ(keptStages(21, 5), (std::vector<std::int32_t>{1, 5, 10, 15, 20, 21}));
  EXPECT_EQ(keptStages(20, 5), (std::vector<std::int32_t>{1, 5, 10, 15, 20}));
  EXPECT_EQ(keptStages(3, 1), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(keptStages(4, 100), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(keptStages(1, 7), (std::vector<std::int32_t>{1}));
  // The number is padded to four digits so that names sort in stage order. Longer numbers are
  // written in full, not cut.
  EXPECT_EQ(frameFileName(7), "frame-0007.txt");
  EXPECT_EQ(frameFileName(12345), "frame-12345.txt");
  // The separator is added only where the folder does not end in one.
  EXPECT_EQ(inFolder("d", "f"), "d/f");
  EXPECT_EQ(inFolder("d/", "f"), "d/f");
}

// The frames of a run through the kit, read back and held against its trace:
// the same stages, temperatures and costs, the moves summed, and placements
// whose cost, costed anew, is the frame's.
TEST(KitWatch, FramesOfARunMatchItsTrace) {
  Watched w;
  const std::string trace = w.folder.file("trace.csv");
  // With --every 5 and 21 stages the frames are stage 1, the multiples of 5 and stage 21: six
  // files, with the index as a seventh.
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
  std::int64_t moves = 0;
  // Index of the next expected stage in kept and, in step with it, of the next frame.
  std::size_t next = 0;
  for (const auto& row : rows) {
    // Summed before the stages without a frame are skipped, because a frame counts the moves since
    // the start of the run. The frame of stage 5 must say 10 + 11 + 12 + 13 + 14 = 60.
    moves += std::stoll(row[3]);
    const std::int32_t stage = std::stoi(row[0]);
    // The end of the list is tested first, since kept[next] would lie outside it once the last
    // frame has been matched.
    if (next == kept.size() || stage != kept[next]) {
      continue;
    }
    const Frame& frame = (*frames)[next++];
    EXPECT_EQ(frame.stage, stage);
    EXPECT_EQ(frame.stages, kStages);
    // Compared exactly, not within a tolerance: both files must write the temperature with enough
    // digits to read back as the same double.
    EXPECT_EQ(frame.temperature, std::stod(row[1])) << "stage " << stage;
    EXPECT_EQ(frame.moves, moves) << "stage " << stage;
    EXPECT_EQ(frame.cost, std::stoll(row[6])) << "stage " << stage;
    EXPECT_EQ(frame.bestCost, std::stoll(row[7])) << "stage " << stage;
    EXPECT_EQ(costOf(*netlist, frame.rows), frame.cost) << "stage " << stage;
  }
  // Fails if a kept stage had no row in the trace, in which case its frame would have gone
  // unchecked.
  EXPECT_EQ(next, kept.size());
  EXPECT_EQ(frames->back().moves, kMoves);
  const auto report = parseFinalReport(run.out);
  ASSERT_TRUE(report);
  EXPECT_EQ(frames->back().bestCost, report->cost);
  // Guards against frames that repeat one placement: a run of 465 moves is expected to end with
  // other rows than it had after stage 1.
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
  // The traces are compared as text, so even a difference in how a number is written would show.
  EXPECT_EQ(readFile(w.folder.file("b.csv")), readFile(w.folder.file("a.csv")));
  // T0 65536 cools through 50 stages, each a frame without --every.
  EXPECT_EQ(filesIn(w.frames).size(), 51u);
  // With the budget choosing M the frames are of the run that budget gave.
  const Result budgeted =
      kit({"run", "--seed", "5", "--moves-per-cell", "3", "--frames", w.frames, w.net, "100"});
  ASSERT_EQ(budgeted.status, 0) << budgeted.err;
  std::string error;
  const auto frames = readFrames(w.frames, *readPlacedNetlist(w.net, error), error);
  ASSERT_TRUE(frames) << error;
  EXPECT_EQ(frames->size(), static_cast<std::size_t>(kStages));
}

TEST(KitWatch, FrameOptionsAreCheckedBeforeTheRun) {
  Watched w;
  const std::string missing = w.folder.file("no-such-folder");
  // The frames folder gets a file that bears a frame's name but holds the netlist, so that one
  // path can serve as the input of a run and as the target of its first frame.
  w.folder.write("frames/frame-0001.txt", kNetlist);
  const std::string inFrames = w.frames + "/frame-0001.txt";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The status tells the two kinds of refusal apart: 2 for options that make no sense on their
  // own, 1 for paths that cannot be written or that clash. Passing the netlist file as the folder
  // fails since no file can be created beneath a file.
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
    // The planted file must still be alone in the folder. A frame or an index beside it would mean
    // that the run had begun writing before its options were checked.
    EXPECT_EQ(filesIn(w.frames), std::set<std::string>{"frame-0001.txt"}) << c.message;
  }
}

// As its trace holds no stage, its index names no frame.
TEST(KitWatch, ARunThatPlacesNothingKeepsNoFrame) {
  Watched w;
  // The netlist has a net but no cell line, so there is nothing to place.
  w.folder.write("empty.net", "20\nN1 3\n");
  const std::string net = w.folder.file("empty.net");
  const Result plain = kit({"run", "--seed", "3", net});
  const Result result = kit({"run", "--seed", "3", "--frames", w.frames, net});
  EXPECT_EQ(result.status, plain.status);
  EXPECT_EQ(result.out, plain.out);
  EXPECT_EQ(filesIn(w.frames), std::set<std::string>{"frames.txt"});
  // The index is written even so, and consists of its first line. That lets a reader tell a run
  // without frames from a folder that was never used for them.
  EXPECT_EQ(readFile(w.frames + "/frames.txt"), "orvalen-kit frames 1\n");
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
  // Expects the fragment to be present, because otherwise a case would write back an intact file
  // and test nothing. If it is absent the text is returned unchanged, as std::string::replace
  // throws when given npos as its position.
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  // "\ncost " is six characters long, so costAt is the first character of the number. The leading
  // line break makes the match begin at the start of a line.
  const std::size_t costAt = first.find("\ncost ") + 6;
  const std::string cost = first.substr(costAt, first.find('\n', costAt) - costAt);
  const std::size_t rowAt = first.find("Row 1:") + 6;
  // Takes the first cell of row 1 together with the padding before it. The search for the space
  // that ends it begins four characters in, past that padding, or it would stop at once.
  const std::string firstCell = first.substr(rowAt, first.find_first_of(' ', rowAt + 4) - rowAt);
  struct Case {
    std::string file;
    std::string content;
    std::string message;
  };
  // Each entry breaks one rule: the version line, plain file names without a folder, rising stage
  // order, files that exist, and within a frame a cost that matches its rows, a stage within the
  // total, a numeric temperature and a move count that is not negative. Putting a 1 before the
  // cost turns 57, say, into 157, so it no longer fits the rows. C9 does not exist in a netlist of
  // eight cells.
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
    // The intact content is kept and put back after the check, so that a refusal comes from the
    // current case and not from an earlier one.
    const std::string before = *readFile(w.frames + "/" + c.file);
    w.folder.write("frames/" + c.file, c.content);
    EXPECT_FALSE(readFrames(w.frames, *netlist, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    w.folder.write("frames/" + c.file, before);
  }
  // The restored folder must be accepted again, which shows that the refusals came from the spoilt
  // content.
  EXPECT_TRUE(readFrames(w.frames, *netlist, error)) << error;
}

TEST(KitWatch, FramesAreThinnedEvenly) {
  using Indices = std::vector<std::size_t>;
  // The first and last frame stay and the others are spread between them: 4 out of 10 are three
  // steps of 9 / 3 = 3.
  EXPECT_EQ(thinnedFrames(10, 4), (Indices{0, 3, 6, 9}));
  EXPECT_EQ(thinnedFrames(3, 400), (Indices{0, 1, 2}));
  // A limit below two still keeps both ends, so the start and the result of a run are not lost.
  EXPECT_EQ(thinnedFrames(7, 0), (Indices{0, 6}));
  EXPECT_EQ(thinnedFrames(101, 3), (Indices{0, 50, 100}));
  EXPECT_EQ(thinnedFrames(0, 5), Indices{});
}

TEST(KitWatch, TheProgressLineFitsTheTerminal) {
  // 1234567 of 9876543 moves is 12.5 % less a trace, shown as 12 because the percentage is rounded
  // down. 65 seconds left are shown as 1:05.
  const ProgressReading reading{12, 50, 1234567, 9876543, 4457256, 1234.5, 65};
  struct Case {
    std::size_t width;
    std::string line;
  };
  // One column is left free, so a width of 40 offers 39. The stage and moves parts need 38 and
  // fit, while at width 38 the moves part is dropped whole. Only the stage part is cut inside, as
  // at width 10 with its nine characters. Widths 1 and 0 both leave no text, so taking one from
  // zero must not wrap around.
  const Case cases[] = {
      {120, "\rstage 12/50  moves 1234567/9876543 12%  best 4457256  left 1:05  T 1234.5\033[K"},
      {40, "\rstage 12/50  moves 1234567/9876543 12%\033[K"},
      {38, "\rstage 12/50\033[K"},  // the moves need 38 of 37 columns
      {10, "\rstage 12/\033[K"},
      {1, "\r\033[K"},
      {0, "\r\033[K"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressLine(reading, c.width), c.line) << "width " << c.width;
  }
  // The four extra bytes are the carriage return and the three-byte sequence that clears the rest
  // of the line. They take up no column.
  for (std::size_t width = 1; width < 130; ++width) {
    EXPECT_LE(progressLine(reading, width).size(), width - 1 + 4) << "width " << width;
  }
  // Hours, no total known yet and no time left yet.
  EXPECT_EQ(progressLine({3, 7, 100, 0, -42, 65536, 3725}, 80),
            "\rstage 3/7  moves 100  best -42  left 1:02:05  T 65536\033[K");
  // Without a value for the time left its part is omitted, and the temperature is shortened to six
  // significant digits.
  EXPECT_EQ(progressLine({7, 7, 465, 465, 52, 1.1529215046068482, std::nullopt}, 80),
            "\rstage 7/7  moves 465/465 100%  best 52  T 1.15292\033[K");
}

TEST(KitWatch, TheTerminalWidthComesFromColumnsThenTheTerminal) {
  EXPECT_EQ(terminalWidth("100", 50), 100u);
  EXPECT_EQ(terminalWidth(nullptr, 50), 50u);
  // Text that is no number falls through to the terminal's own width. A zero counts as unknown
  // from either source, and with neither known the width is 80.
  EXPECT_EQ(terminalWidth("wide", 50), 50u);
  EXPECT_EQ(terminalWidth("0", std::nullopt), 80u);
  EXPECT_EQ(terminalWidth(nullptr, 0), 80u);
  EXPECT_EQ(terminalWidth(nullptr, std::nullopt), 80u);
}

// On a terminal the progress goes to standard error and is wiped at the end;
// the report is that of the same run without it.
TEST(KitWatch, ProgressCountsTheWholeSchedule) {
  Watched w;
  const std::vector<std::string> arguments{"run", "--seed", "5", "--progress", w.net, "100"};
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  std::ostringstream out, err;
  // The last value marks standard error as a terminal, without which --progress shows nothing. The
  // clock's 7 must not matter, as the command line gives seed 5.
  KitIo io{out, err, fixedClocks(7), true};
  // Wide enough for the line to appear whole, so the best cost looked for below is not dropped.
  io.errColumns = 200;
  const int status = kitMain(views, io);
  ASSERT_EQ(status, 0) << err.str();
  const Result plain = kit({"run", "--seed", "5", w.net, "100"});
  const auto report = parseFinalReport(out.str());
  ASSERT_TRUE(report);
  const std::string text = out.str();
  // The report is compared up to its running time, which depends on the clock and not on the
  // placement.
  EXPECT_EQ(text.substr(0, text.find("Running time")),
            plain.out.substr(0, plain.out.find("Running time")));
  const std::string shown = err.str();
  // rfind with position 0 tries the start of the text alone, so this asks whether the output
  // begins with the line. 10 of 465 moves are 2.15 %, shown as 2%.
  EXPECT_EQ(shown.rfind("\rstage 1/21  moves 10/465 2%  best ", 0), 0u) << shown;
  EXPECT_NE(
      shown.find("\rstage 21/21  moves 465/465 100%  best " + std::to_string(report->cost) + "  "),
      std::string::npos)
      << shown;
  // The first sequence ends the last progress line and the second wipes it, leaving an empty line
  // for what follows.
  EXPECT_TRUE(shown.ends_with("\033[K\r\033[K")) << shown;
  // Not a terminal: nothing shown.
  EXPECT_EQ(kit({"run", "--seed", "5", "--progress", w.net, "100"}).err, "");
}

TEST(KitWatch, JsonStringsAreSafeInsideAScript) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Angle brackets are escaped because an HTML parser ends a script element at "</script>"
  // wherever it stands, even within a JSON string. Valid UTF-8 of two, three and four bytes passes
  // unchanged. In the invalid samples each byte that cannot be decoded becomes its own U+FFFD, so
  // the surrogate's three bytes give three.
  const Case cases[] = {
      {"u12", "\"u12\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {std::string("t\x01\n", 3), "\"t\\u0001\\u000a\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"x\xff", "\"x\\ufffd\""},
      {"\xc3", "\"\\ufffd\""},                        // cut short
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.text), c.json);
  }
}

// The data between <script id="data" ...> and </script>.
std::string pageData(const std::string& page) {
  // Returns an empty string when the page has no such element. Stopping at the first closing tag
  // is right because the data has its angle brackets escaped. If no closing tag follows, npos less
  // start is still longer than what remains, and substr returns the rest.
  const std::string open = "<script id=\"data\" type=\"application/json\">";
  const std::size_t from = page.find(open);
  if (from == std::string::npos) {
    return "";
  }
  const std::size_t start = from + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

TEST(KitWatch, TheViewPageHoldsItsDataAndFetchesNothing) {
  Watched w;
  const std::string report = w.folder.file("report.txt");
  const std::string trace = w.folder.file("trace.csv");
  ASSERT_EQ(kit({"run", "--seed", "2", "--trace", trace, "--frames", w.frames, "--every", "10",
                 w.net, "100"})
                .status,
            0);
  // The same seed and temperature as the run above, so this report belongs to the placement whose
  // trace and frames are shown.
  w.folder.write("report.txt", kit({"run", "--seed", "2", w.net, "100"}).out);
  // Cell 2 gets a name that holds markup, which would end the data element early if it reached the
  // page as it stands.
  w.folder.write("design.map",
                 "1 alpha\n2 </script><b>bold</b>\n3 gamma\n4 d4\n5 e5\n6 f6\n"
                 "7 g7\n8 h8\n");
  const std::string page = w.folder.file("page.html");
  const Result result = kit({"view", w.net, report, "--map", w.folder.file("design.map"), "--trace",
                             trace, "--frames", w.frames, "-o", page});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const std::string html = *readFile(page);
  // Ways in which a page can refer to something outside itself. With none of them present it opens
  // without a network.
  for (const std::string outside : {"http:", "https:", " src=", " href=", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  EXPECT_EQ(html.find("<b>bold"), std::string::npos);
  const std::string data = pageData(html);
  EXPECT_EQ(data.find('<'), std::string::npos);
  // The leading null takes index 0, so that a cell number can be used directly as an index into
  // the names. cellNets below begins with an empty array for the same reason.
  EXPECT_NE(data.find("\"names\":[null,\"alpha\",\"\\u003c/script\\u003e\\u003cb\\u003ebold"),
            std::string::npos)
      << data;
  // The report's rows, as arrays of cell numbers.
  std::string rows = "\"rows\":[";
  const auto placed = parseFinalReport(*readFile(report));
  ASSERT_TRUE(placed);
  for (const auto& row : placed->rows) {
    // The text ends in '[' only before the first row, so later rows get a comma in front.
    rows += rows.back() == '[' ? "[" : ",[";
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) {
        rows += ',';
      }
      rows += std::to_string(row[c]);
    }
    rows += "]";
  }
  EXPECT_NE(data.find(rows + "]"), std::string::npos) << rows;
  // Cell 7 is on nets 1, 2 and 3; cell 8 on net 4 twice, which is one net.
  EXPECT_NE(data.find("\"cellNets\":[[],[1,2],[2,3],[3,4],[1,4],[1,3],[2,4],[1,2,3],[4]]"),
            std::string::npos);
  EXPECT_NE(data.find("\"weights\":{\"1\":3,\"2\":1,\"3\":2,\"4\":1}"), std::string::npos);
  EXPECT_EQ(testing::countOf(data, "{\"stage\":"), 4);  // frames 1, 10, 20 and 21
  // The first row is stage 1 at temperature 100. The position is asserted because substr throws
  // when it is given npos.
  const std::size_t traceAt = data.find("\"trace\":[[1,100,");
  ASSERT_NE(traceAt, std::string::npos);
  const std::string traced = data.substr(traceAt, data.find(",\"frames\":") - traceAt);
  // Between 21 rows there are 20 separators.
  EXPECT_EQ(testing::countOf(traced, "],["), kStages - 1);
}

TEST(KitWatch, ViewRefusesInputsThatDoNotFit) {
  Watched w;
  const std::string report = w.folder.file("report.txt");
  w.folder.write("report.txt", kit({"run", "--seed", "2", w.net, "100"}).out);
  w.folder.write("bad.csv", "stage,cost\n1,5\n");
  w.folder.write("short.csv",
                 "stage,temperature,effort,moves,accepted,acceptance_rate,cost,best_cost,"
                 "row_window,column_window4\n1,100,10,10,5,0.5,7\n");
  // Cell 9 is beyond the eight cells of the netlist, so this map belongs to another design.
  w.folder.write("big.map", "1 a\n9 i\n");
  const std::string page = w.folder.file("page.html");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The frames folder exists but no run has written to it, so it has no index. The last case
  // passes the netlist as the report, and the message must name that file.
  const Case cases[] = {
      {{w.net, report}, 2, "give NETLIST, REPORT and -o FILE"},
      {{w.net, "-o", page}, 2, "give NETLIST, REPORT and -o FILE"},
      {{w.net, report, "-o", report}, 1, "are the same file"},
      {{w.net, report, "--trace", w.folder.file("bad.csv"), "-o", page},
       1,
       "the header of a trace"},
      {{w.net, report, "--trace", w.folder.file("short.csv"), "-o", page}, 1, "line 2"},
      {{w.net, report, "--frames", w.frames, "-o", page}, 1, "no frames index"},
      {{w.net, report, "--map", w.folder.file("big.map"), "-o", page}, 1, "big.map"},
      {{w.net, w.net, "-o", page}, 1, "design.net"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"view"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result result = kit(arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The page path is shared by the cases, so a page written by a refused command would show up
    // here.
    EXPECT_FALSE(std::filesystem::exists(page)) << c.message;
  }
}

// A picture or page of a run's frames may not take the place of one of them.
TEST(KitWatch, NoPictureOfFramesReplacesAFrame) {
  Watched w;
  const Result ran = kit({"run", "--seed", "2", "--frames", w.frames, w.net, "100"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  w.folder.write("report.txt", ran.out);
  // The folder's content before the commands, by file name. It is compared at the end to show that
  // a refusal leaves the frames as they were.
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(w.frames)) {
    before[entry.path().filename().string()] = contentOf(entry.path().string());
  }
  ASSERT_GE(before.size(), 3u);  // the index and two frames at least
  std::string last;              // the last frame by name
  // The map runs in name order and frame numbers are padded, so the last match is the last stage.
  // The index is passed over, since "frames.txt" does not begin with "frame-".
  for (const auto& [name, content] : before) {
    last = name.starts_with("frame-") ? name : last;
  }
  ASSERT_FALSE(last.empty());
  // The second command reaches the frame through "/../frames/", so comparing the paths as text
  // would not notice that both name one file.
  const std::vector<std::vector<std::string>> commands = {
      {"animate", w.net, w.frames, "-o", w.frames + "/" + last},
      {"view", w.net, w.folder.file("report.txt"), "--frames", w.frames, "-o",
       w.frames + "/../frames/" + last},
  };
  for (const auto& command : commands) {
    const Result r = kit(command);
    EXPECT_EQ(r.status, 1) << command[0];
    EXPECT_NE(r.err.find("and the frame " + last + " are the same file"), std::string::npos)
        << r.err;
    for (const auto& [name, content] : before) {
      EXPECT_EQ(contentOf(w.frames + "/" + name), content) << command[0] << ": " << name;
    }
  }
}

TEST(KitWatch, AnimateRefusesWhatItCannotDraw) {
  Watched w;
  w.folder.write("empty.net", "20\nN1 3\n");
  std::filesystem::create_directories(w.folder.file("none"));
  // An index without frames, as a run that places nothing leaves behind. It is valid, yet gives
  // animate nothing to draw, and has to be told apart from a folder with no index.
  w.folder.write("none/frames.txt", "orvalen-kit frames 1\n");
  const std::string svg = w.folder.file("run.svg");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{w.net, w.frames}, 2, "give NETLIST, DIR and -o FILE"},
      {{w.net, w.frames, "-o", svg, "--seconds", "0.5"}, 2, "--seconds takes"},
      {{w.net, w.frames, "-o", svg}, 1, "no frames index"},
      {{w.net, w.folder.file("none"), "-o", svg}, 1, "are none"},
      {{w.net, w.frames, "-o", w.net}, 1, "are the same file"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"animate"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Result result = kit(arguments);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // No refusal may leave a picture behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(svg)) << c.message;
  }
}

}  // namespace
}  // namespace orvalen::kit
