// orvalen-kit animate: what it refuses to draw, and a picture of frames that
// never replaces a frame.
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

// A picture or page of a run's frames may not take the place of one of them.
TEST(KitWatch, NoPictureOfFramesReplacesAFrame) {
  // The run makes real frames, and its standard output is kept as the report that view needs.
  Watched w;
  const Result ran = kit({"run", "--seed", "2", "--frames", w.frames, w.net, "100"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  w.folder.write("report.txt", ran.out);
  // Each file's content is kept by name before the commands run, so that damage to a file other
  // than the target shows as well.
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::directory_iterator(w.frames)) {
    before[entry.path().filename().string()] = contentOf(entry.path().string());
  }
  ASSERT_GE(before.size(), 3u);  // the index and two frames at least
  std::string last;              // the last frame by name
  for (const auto& [name, content] : before) {
    // The map is sorted by name, so the last match is the greatest frame name; files without the
    // prefix leave the choice as it is.
    last = name.starts_with("frame-") ? name : last;
  }
  ASSERT_FALSE(last.empty());
  // The second command reaches the same frame through "/../frames/", so comparing the paths as
  // plain text would miss the clash.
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

// Status 2 goes with faulty arguments, 1 with files that cannot be used. No run is made first, so
// the frames folder has no index.
TEST(KitWatch, AnimateRefusesWhatItCannotDraw) {
  Watched w;
  w.folder.write("empty.net", "20\nN1 3\n");
  std::filesystem::create_directories(w.folder.file("none"));
  // An index with its heading but no entries, to tell "no frames" apart from "no index".
  w.folder.write("none/frames.txt", "orvalen-kit frames 1\n");
  const std::string svg = w.folder.file("run.svg");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  // The last case lacks an index too, yet expects the clash between output and netlist to be
  // reported.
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
    // The cases share this path, so a picture left by one would also fail those after it.
    EXPECT_FALSE(std::filesystem::exists(svg)) << c.message;
  }
}

}  // namespace
}  // namespace orvalen::kit
