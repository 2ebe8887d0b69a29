#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "kit/io/output_files.h"
#include "model/netlist.h"

// The frames of a run: the working placement at the end of some of its
// stages, one file each in a folder, with an index that names them in order.
//
//   DIR/frames.txt        "orvalen-kit frames 1", then one file name a line
//   DIR/frame-0001.txt    orvalen-kit frame 1
//                         stage 1 of 50
//                         temperature 65536
//                         moves 10
//                         cost 4457256
//                         best 4400000
//                         then the placement as orvalen's final report writes
//                         it, at the working cost: so draw and export-pl read
//                         a frame as they read a report
namespace orvalen::kit {

inline constexpr std::string_view kFrameIndexName = "frames.txt";

// The stages of a run that starts at T0, or nothing for a T0 no run finishes
// with.
std::optional<std::int32_t> stageCount(double T0);

// The stages --every keeps: the first, each multiple of `every`, the last.
bool keepsStage(std::int32_t stage, std::int32_t stages, std::int32_t every);
std::vector<std::int32_t> keptStages(std::int32_t stages, std::int32_t every);

// "frame-0001.txt" for stage 1.
std::string frameFileName(std::int32_t stage);

struct Frame {
  std::int32_t stage = 0;
  std::int32_t stages = 0;  // of the whole run
  double temperature = 0.0;
  std::int64_t moves = 0;  // made from the start through this stage
  std::int64_t cost = 0;
  std::int64_t bestCost = 0;
  StageRows rows;  // the working placement, at `cost`
};

std::string formatFrame(const Frame& frame);

// Keeps the frames of a run as its stages end (a StagePlacementObserver).
class FrameKeeper {
 public:
  explicit FrameKeeper(std::int32_t every) : every_(every) {}
  void see(const StageRecord& record, const StageRows& rows);
  // File names and contents, the index last.
  std::vector<std::pair<std::string, std::string>> files() const;

 private:
  std::int32_t every_;
  std::int32_t stages_ = 0;
  std::int64_t moves_ = 0;
  std::vector<std::pair<std::string, std::string>> frames_;
};

// The frames of a folder as its index names them, each checked against the
// netlist (its cells each once, rows that fit, the cost its placement has);
// nothing, with `error` naming the file, when one does not read or fit. A
// run that placed nothing has an index that names no frame.
std::optional<std::vector<Frame>> readFrames(const std::string& folder, const Netlist& netlist,
                                             std::string& error);

// The frames a folder's index names, as inputs: a picture or page made of
// them may not take the place of one. None when the index does not read.
std::vector<NamedFile> frameFilesIn(const std::string& folder);

// At most `limit` of `count` frames (at least 2), spread evenly, the first and
// the last among them: their indices.
std::vector<std::size_t> thinnedFrames(std::size_t count, std::size_t limit);

}  // namespace orvalen::kit
