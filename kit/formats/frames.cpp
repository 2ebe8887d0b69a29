/*
 * Keeps snapshots of an annealing run as text files and reads them back. FrameKeeper is shown each
 * stage in turn, formats the stages to keep and hands them out with an index of their names. On
 * the way back the index gives the files and their order, and parseFrame accepts a frame only if
 * its placement fits the netlist. formatFrame and parseFrame must agree on the order and wording
 * of the lines, and both sides share the header constants and the rule for file names.
 */
#include "kit/formats/frames.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "anneal/final_report.h"
#include "anneal/schedule.h"
#include "design/move_budget.h"
#include "design/report.h"
#include "design/text_input.h"

namespace orvalen::kit {
namespace {

constexpr std::string_view kFrameHeader = "orvalen-kit frame 1";
constexpr std::string_view kIndexHeader = "orvalen-kit frames 1";

// The length test demands at least one digit between prefix and suffix, so frame-.txt is refused.
// As only digits may stand there, a name with a slash cannot pass.
bool isFrameFileName(std::string_view name) {
  constexpr std::string_view prefix = "frame-";
  constexpr std::string_view suffix = ".txt";
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix)) {
    return false;
  }
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// "WORD VALUE" on a header line, the value as its words give it.
std::optional<std::vector<std::string_view>> headerLine(std::string_view line,
                                                        std::string_view word, std::size_t values) {
  // The words are views into the caller's line, so they must be used before the next line is read
  // into it. For "stage 3 of 40" with 3 values the result is 3, of, 40.
  std::vector<std::string_view> words = wordsOf(line);
  if (words.size() != values + 1 || words[0] != word) {
    return std::nullopt;
  }
  words.erase(words.begin());
  return words;
}

std::optional<Frame> parseFrame(const std::string& name, const std::string& text,
                                const Netlist& netlist, std::string& error) {
  TextInput header(name, text);
  std::string line;
  Frame frame;
  const auto fault = [&](std::string_view what) {
    error = header.atLine(what);
    return std::nullopt;
  };
  if (!header.next(line) || line != kFrameHeader) {
    return fault(std::string("a frame begins with \"").append(kFrameHeader).append("\""));
  }
  constexpr std::int64_t kLargest = INT64_MAX;
  if (!header.next(line)) {
    return fault("the stage is missing");
  }
  const auto stage = headerLine(line, "stage", 3);
  const auto number = stage ? parseWholeNumber((*stage)[0], 1, INT32_MAX) : std::nullopt;
  const auto of = stage ? parseWholeNumber((*stage)[2], 1, INT32_MAX) : std::nullopt;
  // A stage beyond the total, such as 5 of 3, is refused along with a malformed line.
  if (!number || !of || (*stage)[1] != "of" || *number > *of) {
    return fault("expected \"stage S of N\"");
  }
  frame.stage = static_cast<std::int32_t>(*number);
  frame.stages = static_cast<std::int32_t>(*of);
  if (!header.next(line)) {
    return fault("the temperature is missing");
  }
  const auto temperature = headerLine(line, "temperature", 1);
  const auto t = temperature ? parseRealNumber((*temperature)[0]) : std::nullopt;
  if (!t) {
    return fault("expected \"temperature T\"");
  }
  frame.temperature = *t;
  // The three lines must come in this order. Moves start at 0, while the two costs may be
  // negative.
  for (const auto& [word, field, low] : {std::tuple{"moves", &frame.moves, std::int64_t{0}},
                                         {"cost", &frame.cost, -kLargest},
                                         {"best", &frame.bestCost, -kLargest}}) {
    const bool read = header.next(line);
    const auto value = read ? headerLine(line, word, 1) : std::nullopt;
    const auto parsed = value ? parseWholeNumber((*value)[0], low, kLargest) : std::nullopt;
    if (!parsed) {
      return fault(std::string("expected \"").append(word).append(" N\""));
    }
    *field = *parsed;
  }
  // The report is read from the start of the same text, so the header lines pass through its
  // reader too and must not look like a part of a report.
  TextInput body(name, text);
  const auto report =
      readFinalReport(body, ReportBounds{netlist.cellCount(), netlist.columnCount()}, error);
  if (!report) {
    return std::nullopt;
  }
  if (auto mismatch = reportMismatch(*report, netlist)) {
    error = name + ": " + *mismatch;
    return std::nullopt;
  }
  // The cost stands twice in a frame, in the header and in the report, and the two must agree.
  if (report->cost != frame.cost) {
    error = name + ": the cost of the placement is not the frame's cost";
    return std::nullopt;
  }
  frame.rows = report->rows;
  return frame;
}

}  // namespace

std::optional<std::int32_t> stageCount(double T0) {
  return Schedule(ScheduleParameters{T0}).stageCount();
}

// With 10 stages and every = 4 this keeps 1, 4, 8 and 10. A zero or negative step keeps just the
// first and last stage, and the test for it also prevents a remainder by zero.
bool keepsStage(std::int32_t stage, std::int32_t stages, std::int32_t every) {
  return stage == 1 || stage == stages || (every > 0 && stage % every == 0);
}

std::vector<std::int32_t> keptStages(std::int32_t stages, std::int32_t every) {
  std::vector<std::int32_t> kept;
  for (std::int32_t s = 1; s <= stages; ++s) {
    if (keepsStage(s, stages, every)) {
      kept.push_back(s);
    }
  }
  return kept;
}

std::string frameFileName(std::int32_t stage) {
  char name[32];
  // Four digits are a minimum width, not a limit: stage 7 gives frame-0007.txt and stage 12345
  // gives frame-12345.txt. The longest 32-bit number fits the buffer.
  std::snprintf(name, sizeof name, "frame-%04d.txt", static_cast<int>(stage));
  return name;
}

std::string formatFrame(const Frame& frame) {
  std::ostringstream text;
  // A stream that breaks throws instead of letting a shortened frame be returned as whole.
  text.exceptions(std::ios::badbit);
  text << kFrameHeader << "\nstage " << frame.stage << " of " << frame.stages << "\ntemperature "
       << exactNumber(frame.temperature) << "\nmoves " << frame.moves << "\ncost " << frame.cost
       << "\nbest " << frame.bestCost << "\n";
  writeFinalReport(text, frame.rows, frame.cost);
  return text.str();
}

void FrameKeeper::see(const StageRecord& record, const StageRows& rows) {
  // Stage 1 starts the record afresh, so a keeper shown a second run holds only that one.
  if (record.stage == 1) {
    // Stage 1 runs at T0, so the run's length is known from its first stage.
    stages_ = stageCount(record.temperature).value_or(1);
    moves_ = 0;
    frames_.clear();
  }
  // Added before the test, so that skipped stages count as well: with 100 moves a stage, the frame
  // of stage 3 says 300 even if stage 2 was not kept.
  moves_ += record.moves;
  if (!keepsStage(record.stage, stages_, every_)) {
    return;
  }
  // If the length is not known, stages_ is 1; the larger of the two then keeps the stage from
  // exceeding the total, which parseFrame would refuse. The rows are turned into text at once.
  const Frame frame{record.stage,
                    std::max(stages_, record.stage),
                    record.temperature,
                    moves_,
                    record.endCost,
                    record.bestCost,
                    rows};
  frames_.emplace_back(frameFileName(record.stage), formatFrame(frame));
}

// Works on a copy, so the keeper can go on afterwards. The index comes last and lists the frames
// in the order they were seen, which is the order readFrames demands.
std::vector<std::pair<std::string, std::string>> FrameKeeper::files() const {
  std::vector<std::pair<std::string, std::string>> files = frames_;
  std::string index = std::string(kIndexHeader) + "\n";
  for (const auto& frame : frames_) {
    index.append(frame.first).append("\n");
  }
  files.emplace_back(std::string(kFrameIndexName), std::move(index));
  return files;
}

namespace {

// The frame files a folder's index names, in its order; nothing, with
// `error`, when the index does not read.
std::optional<std::vector<std::string>> indexedFrames(const std::string& folder,
                                                      std::string& error) {
  const std::string indexPath = inFolder(folder, kFrameIndexName);
  const auto index = readFile(indexPath);
  if (!index) {
    error = "cannot read " + indexPath + ": no frames index there, or it is too large";
    return std::nullopt;
  }
  TextInput lines(indexPath, *index);
  std::string line;
  if (!lines.next(line) || line != kIndexHeader) {
    error = lines.atLine(std::string("a frames index begins with \"").append(kIndexHeader) + "\"");
    return std::nullopt;
  }
  std::vector<std::string> paths;
  // Blank lines are passed over, and an index with nothing after its header gives an empty list,
  // not an error.
  while (lines.next(line)) {
    const std::string_view name = trimmed(line);
    if (name.empty()) {
      continue;
    }
    // Only names in the folder itself: an index cannot reach elsewhere.
    if (!isFrameFileName(name)) {
      error = lines.atLine("expected a frame file name, such as frame-0001.txt");
      return std::nullopt;
    }
    paths.push_back(inFolder(folder, name));
  }
  // The loop also ends when reading fails; without this test a broken index would pass for a
  // shorter one.
  if (lines.failed()) {
    error = lines.error();
    return std::nullopt;
  }
  return paths;
}

}  // namespace

std::vector<NamedFile> frameFilesIn(const std::string& folder) {
  std::vector<NamedFile> files;
  std::string error;  // reading the frames tells of it
  // An index that does not read yields an empty list here, as this list only serves the check of
  // the output paths.
  if (const auto paths = indexedFrames(folder, error)) {
    for (const std::string& path : *paths) {
      files.push_back({"the frame " + std::filesystem::path(path).filename().string(), path});
    }
  }
  return files;
}

std::optional<std::vector<Frame>> readFrames(const std::string& folder, const Netlist& netlist,
                                             std::string& error) {
  const auto paths = indexedFrames(folder, error);
  if (!paths) {
    return std::nullopt;
  }
  std::vector<Frame> frames;
  for (const std::string& path : *paths) {
    const auto text = readFile(path);
    if (!text) {
      error = "cannot read " + path;
      return std::nullopt;
    }
    auto frame = parseFrame(path, *text, netlist, error);
    if (!frame) {
      return std::nullopt;
    }
    // Stages must rise strictly, so a frame listed twice is refused too.
    if (!frames.empty() && frame->stage <= frames.back().stage) {
      error = path + ": the frames must come in the order of their stages";
      return std::nullopt;
    }
    frames.push_back(std::move(*frame));
  }
  return frames;
}

// Returns indexes into the frames, in rising order and without repeats.
std::vector<std::size_t> thinnedFrames(std::size_t count, std::size_t limit) {
  std::vector<std::size_t> kept;
  // At least 2, since the spacing divides by limit - 1 and both ends are to be kept.
  limit = std::max<std::size_t>(limit, 2);
  if (count <= limit) {
    for (std::size_t i = 0; i < count; ++i) {
      kept.push_back(i);
    }
    return kept;
  }
  for (std::size_t i = 0; i < limit; ++i) {
    // Multiplying before dividing spreads the rounding and hits both ends: 11 frames with a limit
    // of 4 give 0, 3, 6 and 10.
    kept.push_back(i * (count - 1) / (limit - 1));
  }
  return kept;
}

}  // namespace orvalen::kit
