// A signal that ends a command leaves no temporary file, and puts back the
// files the command had already placed; a closed pipe is a failure that is
// told, not a death by SIGPIPE.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "kit_support.h"

namespace orvalen::kit {
namespace {

// Enough cells that the report outgrows a pipe of 4 KiB.
std::string manyCells() {
  std::ostringstream text;
  text << "60\n";
  for (int n = 1; n <= 40; ++n) {
    text << 'N' << n << ' ' << 1 + n % 3 << '\n';
  }
  for (int c = 1; c <= 1500; ++c) {
    text << 'C' << c << " N" << 1 + c % 40 << " N" << 1 + (c * 7) % 40 << '\n';
  }
  return text.str();
}

std::string text(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

TEST(KitSignals, ASignalUndoesTheOutputsUnderWay) {
  const auto kit = builtKit();
  if (!kit) {
    GTEST_SKIP() << "no orvalen-kit executable beside the test executable's folder";
  }
  struct Case {
    int signal;
    bool placed;  // the files in place and the report stuck in a full pipe; else temporary
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false},
                        {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true}};
  for (const Case& c : cases) {
    const std::string what = std::string(strsignal(c.signal)) + (c.placed ? ", placed" : "");
    Folder folder;
    folder.write("n.net", manyCells());
    folder.write("t.csv", "old trace\n");
    const std::string dir = std::filesystem::path(folder.file("n.net")).parent_path().string();
    std::vector<std::string> arguments = {
        "run", "--seed", "1", "--trace", folder.file("t.csv"), "--svg", folder.file("s.svg")};
    if (!c.placed) {
      // A pipe no one reads is written before any rename, and waits there.
      ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0644), 0);
      arguments.insert(arguments.end(), {"--curve", folder.file("fifo")});
    }
    arguments.insert(arguments.end(), {folder.file("n.net"), "10", "2", "1.1"});
    Child child = startKit(*kit, arguments, folder.file("err"), false, 4096);
    ASSERT_GT(child.pid, 0);
    // The report on its way (it comes once the files are placed), or both
    // temporary files made.
    const bool reached = waitUntil([&] {
      pollfd report{child.out, POLLIN, 0};
      return c.placed ? ::poll(&report, 1, 0) == 1 : hiddenFiles(dir).size() == 2;
    });
    ::kill(child.pid, c.signal);
    EXPECT_TRUE(reached) << what;
    EXPECT_EQ(waitForKit(child), 128 + c.signal) << what << ": " << text(folder.file("err"));
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{}) << what;
    EXPECT_EQ(text(folder.file("t.csv")), "old trace\n") << what;
    EXPECT_FALSE(exists(folder.file("s.svg"))) << what;
  }
}

TEST(KitSignals, AClosedStandardOutputIsAFailureThatLeavesTheFilesThatWere) {
  const auto kit = builtKit();
  if (!kit) {
    GTEST_SKIP() << "no orvalen-kit executable beside the test executable's folder";
  }
  Folder folder;
  folder.write("n.net", manyCells());
  folder.write("t.csv", "old trace\n");
  folder.write("p.pl", "old placement\n");
  std::string map;
  for (int c = 1; c <= 1500; ++c) {
    map += std::to_string(c) + " C" + std::to_string(c) + "\n";
  }
  folder.write("n.map", map);
  const Result report = orvalen::kit::kit({"run", "--seed", "1", folder.file("n.net"), "10", "2"});
  ASSERT_EQ(report.status, 0) << report.err;
  folder.write("n.report", report.out);
  const std::string dir = std::filesystem::path(folder.file("n.net")).parent_path().string();
  struct Case {
    std::vector<std::string> arguments;
    std::string command;
  };
  const Case cases[] = {
      {{"run", "--seed", "1", "--trace", folder.file("t.csv"), "--svg", folder.file("s.svg"),
        folder.file("n.net"), "10", "2"},
       "run"},
      {{"export-pl", folder.file("n.net"), folder.file("n.report"), "--map", folder.file("n.map"),
        "-o", folder.file("p.pl")},
       "export-pl"},
  };
  for (const Case& c : cases) {
    Child child = startKit(*kit, c.arguments, folder.file("err"), true);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(waitForKit(child), 1) << c.command;
    EXPECT_EQ(text(folder.file("err")),
              "orvalen-kit " + c.command + ": cannot write standard output: Broken pipe\n");
    EXPECT_EQ(hiddenFiles(dir), std::vector<std::string>{}) << c.command;
    EXPECT_EQ(text(folder.file("t.csv")), "old trace\n");
    EXPECT_EQ(text(folder.file("p.pl")), "old placement\n");
    EXPECT_FALSE(exists(folder.file("s.svg")));
  }
}

}  // namespace
}  // namespace orvalen::kit
