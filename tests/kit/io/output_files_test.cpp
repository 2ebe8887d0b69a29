// The files orvalen-kit writes: whole or not at all, never over an input or
// over one another, and every failure told with the file and the reason;
// standard output is one of those files.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "child_process.h"
#include "kit/commands.h"
#include "kit/io/output_files.h"
#include "kit_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVALEN_KIT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVALEN_KIT_SANITIZED 1
#endif
#endif

#if !defined(ORVALEN_KIT_SANITIZED)
// Allocations that fail on demand. The sanitizers bring allocators of their
// own, so there the tests that need this are skipped.
namespace {
// Below 0 every allocation succeeds; at n, n more succeed and the next fails,
// then either all after it (a memory that stays short) or none.
std::atomic<long> allocationsLeft{-1};
std::atomic<bool> failuresStick{false};
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  const long left = allocationsLeft.load(std::memory_order_relaxed);
  if (left == 0) {
    if (!failuresStick.load(std::memory_order_relaxed)) {
      allocationsLeft.store(-1, std::memory_order_relaxed);
    }
    throw std::bad_alloc();
  }
  if (left > 0) {
    allocationsLeft.store(left - 1, std::memory_order_relaxed);
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
// Out of line, so that the compiler sees no free() of what new gave.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#endif

namespace orvalen::kit {
namespace {

// Everything a descriptor gives until its end, then closes it.
std::string readAllAndClose(int descriptor) {
  std::string text;
  char block[4096];
  for (ssize_t n; (n = ::read(descriptor, block, sizeof block)) > 0;) {
    text.append(block, static_cast<std::size_t>(n));
  }
  ::close(descriptor);
  return text;
}

void putFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ASSERT_EQ(contentOf(path), content) << path;
}

// Every entry below a folder: a file by its content, a link by where it
// points, a folder or a pipe by what it is. One comparison of two snapshots
// shows that no file changed and that no temporary file was left behind.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      entries[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else if (entry.is_fifo()) {
      entries[name] = "pipe";
    } else {
      entries[name] = contentOf(entry.path().string());
    }
  }
  return entries;
}

mode_t modeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode;
}

// A stream buffer over a fixed array: a message written to it needs no
// allocation, so it survives a memory that has run out.
class FixedBuffer : public std::streambuf {
 public:
  FixedBuffer() { setp(text_.data(), text_.data() + text_.size()); }
  std::string text() const { return std::string(view()); }
  std::string_view view() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }

 private:
  std::array<char, 8192> text_{};
};

// Takes `room` bytes, then refuses the rest as a full disk does.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    static_cast<void>(text);
    const auto fits =
        std::min<std::streamsize>(count, static_cast<std::streamsize>(room_ - taken_));
    taken_ += static_cast<std::size_t>(fits);
    if (fits < count) {
      errno = ENOSPC;
    }
    return fits;
  }

 private:
  std::size_t room_;
  std::size_t taken_ = 0;
};

Result kitWith(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  KitIo io{out, err, fixedClocks(7), false};
  return {kitMain(views, io), "", ""};
}

// A design of four nodes on three nets, its import, a run of it and the
// run's report: the inputs the commands below read, in a folder of their own.
class Design {
 public:
  Design() {
    folder_.write("tiny.aux", "RowBasedPlacement : tiny.nodes tiny.nets\n");
    folder_.write("tiny.nodes",
                  "UCLA nodes 1.0\nNumNodes : 4\nNumTerminals : 0\n a 1 1\n b 1 1\n c 1 1\n"
                  " d 1 1\n");
    folder_.write("tiny.nets",
                  "UCLA nets 1.0\nNumNets : 3\nNumPins : 6\nNetDegree : 2 n1\n a B\n b B\n"
                  "NetDegree : 2 n2\n b B\n c B\nNetDegree : 2 n3\n c B\n d B\n");
    const Result imported =
        kit({"import-bookshelf", at("tiny.aux"), "-o", at("p.net"), "--map", at("p.map")});
    EXPECT_EQ(imported.status, 0) << imported.err;
    const Result ran = kit({"run", "--seed", "5", at("p.net"), "10", "2"});
    EXPECT_EQ(ran.status, 0) << ran.err;
    folder_.write("p.report", ran.out);
  }
  std::string at(const std::string& name) const { return folder_.file(name); }
  std::string path() const { return std::filesystem::path(at("x")).parent_path().string(); }
  void write(const std::string& name, const std::string& content) const {
    folder_.write(name, content);
  }

 private:
  Folder folder_;
};

// ---------------------------------------------------------------------------
// Outputs checked before the work: no input, no other output, a folder that
// takes them.

TEST(KitFiles, OutputsThatWouldReplaceAnInputOrEachOtherOrCannotBeWritten) {
  const Design d;
  d.write("old.net", "old netlist\n");
  d.write("plain", "a file, no folder\n");
  std::filesystem::create_directory(d.at("sub"));
  ASSERT_EQ(::link(d.at("p.report").c_str(), d.at("hard.report").c_str()), 0);
  ASSERT_EQ(::link(d.at("tiny.nets").c_str(), d.at("hard.nets").c_str()), 0);
  std::filesystem::create_symlink("p.report", d.at("soft.report"));
  std::filesystem::create_symlink("t.csv", d.at("dangling"));
  const std::string D = d.path();
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string import = "orvalen-kit import-bookshelf: ";
  const std::string draw = "orvalen-kit draw: ";
  const std::string run = "orvalen-kit run: ";
  const std::vector<std::string> drawn = {"draw", D + "/p.net", D + "/p.report", "-o"};
  auto drawTo = [&](const std::string& output) {
    std::vector<std::string> arguments = drawn;
    arguments.push_back(output);
    return arguments;
  };
  const Case cases[] = {
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/X", "--map", D + "/X"},
       import + "the netlist and the map are the same file: " + D + "/X"},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/tiny.nodes", "--map", D + "/m"},
       import + "the netlist and the .nodes file are the same file: " + D + "/tiny.nodes"},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/n", "--map", D + "/./tiny.aux"},
       import + "the map and the .aux file are the same file: " + D + "/./tiny.aux and " + D +
           "/tiny.aux"},
      {{"import-bookshelf", "--nodes", D + "/tiny.nodes", "--nets", D + "/tiny.nets", "-o",
        D + "/hard.nets", "--map", D + "/m"},
       import + "the netlist and the .nets file are the same file: " + D + "/hard.nets and " + D +
           "/tiny.nets"},
      {drawTo(D + "/p.report"),
       draw + "the SVG and the report are the same file: " + D + "/p.report"},
      {drawTo(D + "/p.net"), draw + "the SVG and the netlist are the same file: " + D + "/p.net"},
      {drawTo(D + "/hard.report"), draw + "the SVG and the report are the same file: " + D +
                                       "/hard.report and " + D + "/p.report"},
      {drawTo(D + "/soft.report"), draw + "the SVG and the report are the same file: " + D +
                                       "/soft.report and " + D + "/p.report"},
      {drawTo(D + "/sub/../p.report"), draw + "the SVG and the report are the same file: " + D +
                                           "/sub/../p.report and " + D + "/p.report"},
      {{"run", D + "/p.net", "--trace", D + "/p.net"},
       run + "the trace and the netlist are the same file: " + D + "/p.net"},
      {{"run", D + "/p.net", "--trace", D + "/t.csv", "--svg", D + "/t.csv"},
       run + "the trace and the SVG are the same file: " + D + "/t.csv"},
      {{"run", D + "/p.net", "--trace", D + "/t.csv", "--curve", D + "/sub/.././t.csv"},
       run + "the trace and the curve are the same file: " + D + "/t.csv and " + D +
           "/sub/.././t.csv"},
      {{"run", D + "/p.net", "--trace", D + "/dangling", "--svg", D + "/t.csv"},
       run + "the trace and the SVG are the same file: " + D + "/dangling and " + D + "/t.csv"},
      // One file that is there, under two names.
      {{"run", D + "/p.net", "--trace", D + "/p.report", "--curve", D + "/hard.report"},
       run + "the trace and the curve are the same file: " + D + "/p.report and " + D +
           "/hard.report"},
      {{"run", D + "/p.net", "--trace", D + "/soft.report", "--svg", D + "/p.report"},
       run + "the trace and the SVG are the same file: " + D + "/soft.report and " + D +
           "/p.report"},
      {drawTo(D + "/missing/p.svg"),
       draw + "cannot write " + D + "/missing/p.svg: No such file or directory"},
      {drawTo(D + "/plain/p.svg"), draw + "cannot write " + D + "/plain/p.svg: Not a directory"},
      {drawTo(D + "/sub"), draw + "cannot write " + D + "/sub: Is a directory"},
      {drawTo(D + "/sub/"), draw + "cannot write " + D + "/sub/: Is a directory"},
      {drawTo(""), draw + "cannot write : No such file or directory"},
      // Without --seed a run that started would write its seed first.
      {{"run", D + "/p.net", "--svg", D + "/p.svg", "--trace", D + "/missing/t.csv"},
       run + "cannot write " + D + "/missing/t.csv: No such file or directory"},
      // The netlist would be complete, and no map beside it.
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/new.net", "--map", D + "/missing/m"},
       import + "cannot write " + D + "/missing/m: No such file or directory"},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/old.net", "--map", D + "/plain/m"},
       import + "cannot write " + D + "/plain/m: Not a directory"},
  };
  const Snapshot before = snapshot(D);
  for (const Case& c : cases) {
    const Result r = kit(c.arguments);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(snapshot(D), before) << c.err;
  }
}

TEST(KitFiles, FoldersThatTakeNoNewFile) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes into a folder whatever its mode says; a read-only file system "
                    "stands in for it in KitFilesMounted.ReadOnlyFolder";
  }
  const Design d;
  const std::string D = d.path();
  std::filesystem::create_directory(d.at("locked"));
  d.write("locked/old.svg", "old picture\n");
  d.write("readonly.svg", "old picture\n");
  ::chmod(d.at("readonly.svg").c_str(), 0444);
  ::chmod(d.at("locked").c_str(), 0555);
  const Snapshot before = snapshot(D);
  for (const std::string output : {"locked/new.svg", "locked/old.svg", "readonly.svg"}) {
    const Result r = kit({"draw", d.at("p.net"), d.at("p.report"), "-o", d.at(output)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvalen-kit draw: cannot write " + d.at(output) + ": Permission denied\n");
    EXPECT_EQ(snapshot(D), before) << output;
  }
  ::chmod(d.at("locked").c_str(), 0755);
}

// ---------------------------------------------------------------------------
// Outputs that succeed: complete, where they were asked for, nothing beside.

TEST(KitFiles, ReplacedFilesKeepTheirLinksAndModesAndNothingIsLeftBeside) {
  const Design d;
  const std::string D = d.path();
  std::filesystem::create_directory(d.at("sub"));
  d.write("sub/real.svg", "old picture\n");
  ::chmod(d.at("sub/real.svg").c_str(), 0640);
  std::filesystem::create_symlink("sub/real.svg", d.at("link.svg"));
  d.write("old.net", "old netlist\n");
  d.write("old.map", "old map\n");
  ::chmod(d.at("old.net").c_str(), 0604);

  const Result drawn = kit({"draw", d.at("p.net"), d.at("p.report"), "-o", d.at("link.svg")});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(std::filesystem::read_symlink(d.at("link.svg")), "sub/real.svg");
  const std::string svg = contentOf(d.at("sub/real.svg"));
  EXPECT_TRUE(svg.starts_with("<?xml ") && svg.ends_with("</svg>\n")) << svg;
  EXPECT_EQ(modeOf(d.at("sub/real.svg")) & 0777, 0640u);

  const Result imported =
      kit({"import-bookshelf", d.at("tiny.aux"), "-o", d.at("old.net"), "--map", d.at("old.map")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(contentOf(d.at("old.net")), contentOf(d.at("p.net")));
  EXPECT_EQ(contentOf(d.at("old.map")), contentOf(d.at("p.map")));
  EXPECT_EQ(modeOf(d.at("old.net")) & 0777, 0604u);

  const mode_t mask = ::umask(0);
  ::umask(mask);
  const Result ran =
      kit({"run", "--seed", "5", "--trace", d.at("t.csv"), d.at("p.net"), "10", "2"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(modeOf(d.at("t.csv")) & 0777, 0666u & ~mask);

  // Only what was asked for is there: no temporary file beside any of them.
  std::vector<std::string> names;
  for (const auto& [name, content] : snapshot(D)) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"link.svg", "old.map", "old.net", "p.map", "p.net",
                                             "p.report", "sub", "sub/real.svg", "t.csv", "tiny.aux",
                                             "tiny.nets", "tiny.nodes"}));
}

TEST(KitFiles, APipeIsWrittenStraightAndStaysAPipe) {
  const Design d;
  ASSERT_EQ(::mkfifo(d.at("pipe").c_str(), 0600), 0);
  // Opened first, so that the kit's writer finds a reader; the trace fits
  // the pipe's buffer, so the kit never waits for it.
  const int reader = ::open(d.at("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Result ran = kit({"run", "--seed", "5", "--trace", d.at("pipe"), d.at("p.net"), "10", "2"});
  EXPECT_EQ(ran.status, 0) << ran.err;
  std::string trace = readAllAndClose(reader);
  EXPECT_TRUE(S_ISFIFO(modeOf(d.at("pipe"))));
  EXPECT_TRUE(
      trace.starts_with("stage,temperature,effort,moves,accepted,acceptance_rate,cost,"
                        "best_cost,row_window,column_window4\n1,10,"))
      << trace;

  // A link no path can follow, as /dev/stdout is to a pipe: written through.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string through = "/proc/self/fd/" + std::to_string(ends[1]);
  const Result drawn = kit({"draw", d.at("p.net"), d.at("p.report"), "-o", through});
  ::close(ends[1]);
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  const std::string svg = readAllAndClose(ends[0]);
  EXPECT_TRUE(svg.starts_with("<?xml ") && svg.ends_with("</svg>\n")) << svg;
}

// ---------------------------------------------------------------------------
// All or none.

TEST(KitFiles, ARenameThatFailsPutsBackThoseMadeBeforeIt) {
  Folder folder;
  folder.write("a", "old a\n");
  folder.write("b", "old b\n");
  const std::string D = std::filesystem::path(folder.file("a")).parent_path().string();
  {
    OutputFiles files;
    ASSERT_EQ(files.prepare(folder.file("a"), "new a\n"), std::nullopt);
    ASSERT_EQ(files.prepare(folder.file("c"), "new c\n"), std::nullopt);
    ASSERT_EQ(files.prepare(folder.file("b"), "new b\n"), std::nullopt);
    // b turns into a folder with a file in it, which no rename replaces.
    std::filesystem::remove(folder.file("b"));
    std::filesystem::create_directory(folder.file("b"));
    folder.write("b/kept", "kept\n");
    EXPECT_EQ(files.commit(), "cannot write " + folder.file("b") + ": Is a directory");
  }
  EXPECT_EQ(snapshot(D), (Snapshot{{"a", "old a\n"}, {"b", "folder"}, {"b/kept", "kept\n"}}));
}

// Where no second link can be made (a file system without hard links, a file
// at its limit of links), a failure still leaves every old file standing.
TEST(KitFiles, WithOrWithoutHardLinksAFailureLeavesTheFilesThatWere) {
  struct Case {
    const char* name;
    bool links;           // whether link() works
    std::string failing;  // the name whose first rename fails; empty for none
  };
  const Case cases[] = {
      {"no links, the second output's rename fails", false, "b"},
      {"no links, the second old file cannot step aside", false, "b-aside"},
      {"links, the second output's rename fails", true, "b"},
      {"no links, nothing fails", false, ""},
  };
  for (const Case& c : cases) {
    Folder folder;
    folder.write("a", "old a\n");
    folder.write("b", "old b\n");
    const std::string D = std::filesystem::path(folder.file("a")).parent_path().string();
    const Snapshot before = snapshot(D);
    OutputFiles::Calls calls;
    if (!c.links) {
      calls.link = [](int, const char*, const char*) {
        errno = EPERM;
        return -1;
      };
    }
    bool failed = false;
    const auto nameOf = [](const char* path) {
      return std::filesystem::path(path).filename().string();
    };
    calls.rename = [&](int at, const char* from, const char* to) {
      const bool aside = nameOf(from) == "b";
      if (!failed &&
          ((c.failing == "b" && nameOf(to) == "b") || (c.failing == "b-aside" && aside))) {
        failed = true;
        errno = EIO;
        return -1;
      }
      return ::renameat(at, from, at, to);
    };
    {
      OutputFiles files(calls);
      ASSERT_EQ(files.prepare(folder.file("a"), "new a\n"), std::nullopt);
      ASSERT_EQ(files.prepare(folder.file("c"), "new c\n"), std::nullopt);
      ASSERT_EQ(files.prepare(folder.file("b"), "new b\n"), std::nullopt);
      const auto problem = files.commit();
      if (c.failing.empty()) {
        EXPECT_EQ(problem, std::nullopt) << c.name;
      } else {
        EXPECT_EQ(problem, "cannot write " + folder.file("b") + ": Input/output error") << c.name;
      }
    }
    const Snapshot placed{{"a", "new a\n"}, {"b", "new b\n"}, {"c", "new c\n"}};
    EXPECT_EQ(snapshot(D), c.failing.empty() ? placed : before) << c.name;
  }
}

TEST(KitFiles, AnOutputThatCannotBePreparedLeavesTheOthersUnwritten) {
  Folder folder;
  folder.write("a", "old a\n");
  std::filesystem::create_directory(folder.file("gone"));
  const std::string D = std::filesystem::path(folder.file("a")).parent_path().string();
  {
    OutputFiles files;
    ASSERT_EQ(files.prepare(folder.file("a"), "new a\n"), std::nullopt);
    std::filesystem::remove(folder.file("gone"));
    EXPECT_EQ(files.prepare(folder.file("gone/b"), "new b\n"),
              "cannot write " + folder.file("gone/b") + ": No such file or directory");
  }
  EXPECT_EQ(snapshot(D), (Snapshot{{"a", "old a\n"}}));
}

TEST(KitFiles, AnUnusableNetlistLeavesNothingToDraw) {
  const Design d;
  d.write("empty.net", "");
  d.write("old.csv", "old trace\n");
  const Snapshot before = snapshot(d.path());
  const Result viaKit = kit({"run", "--seed", "3", "--svg", d.at("p.svg"), "--trace",
                             d.at("old.csv"), d.at("empty.net")});
  const std::string empty = d.at("empty.net");
  const std::vector<std::string_view> arguments = {empty};
  std::ostringstream out, err;
  EXPECT_EQ(runCommandLine(arguments, fixedClocks(3), out, err), 0);
  EXPECT_EQ(viaKit.status, 1);
  EXPECT_EQ(viaKit.out, out.str());
  EXPECT_EQ(viaKit.err, err.str() + "orvalen-kit run: cannot draw " + d.at("p.svg") +
                            ": the netlist " + d.at("empty.net") + " gave no placement\n");
  EXPECT_EQ(snapshot(d.path()), before);
}

// ---------------------------------------------------------------------------
// Standard output that takes nothing, or part.

TEST(KitFiles, StandardOutputThatFailsIsAFailureAndLeavesTheFilesAsTheyWere) {
  const Design d;
  const std::string D = d.path();
  d.write("old.net", "old netlist\n");
  d.write("old.map", "old map\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string prefix;  // of the message
  };
  const Case cases[] = {
      {{"run", "--seed", "5", "--trace", D + "/t.csv", D + "/p.net", "10", "2"},
       "orvalen-kit run: "},
      {{"export-pl", D + "/p.net", D + "/p.report", "--map", D + "/p.map"},
       "orvalen-kit export-pl: "},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/old.net", "--map", D + "/old.map"},
       "orvalen-kit import-bookshelf: "},
      {{"--version"}, "orvalen-kit: "},
      {{"draw", "--help"}, "orvalen-kit draw: "},
  };
  const Snapshot before = snapshot(D);
  for (const Case& c : cases) {
    // Nothing taken, then a part: a line or two, or a line cut short.
    for (const std::size_t room : {0, 12}) {
      FullBuffer full(room);
      std::ostream out(&full);
      std::ostringstream err;
      const Result r = kitWith(c.arguments, out, err);
      EXPECT_EQ(r.status, 1) << c.prefix << room;
      EXPECT_EQ(err.str(), c.prefix + "cannot write standard output: No space left on device\n");
      EXPECT_EQ(snapshot(D), before) << c.prefix << room;
    }
  }
}

// A device that fails (/dev/full) fails before the report or summary goes
// out: standard output holds nothing, and the command's other files stay.
TEST(KitFiles, AFailingDeviceKeepsTheReportFromStandardOutput) {
  const Design d;
  const std::string D = d.path();
  d.write("t.csv", "old trace\n");
  d.write("old.map", "old map\n");
  const std::string full = "/dev/full";
  const std::vector<std::vector<std::string>> cases = {
      {"run", "--seed", "5", "--trace", full, "--svg", D + "/s.svg", D + "/p.net", "10", "2"},
      {"run", "--seed", "5", "--trace", D + "/t.csv", "--svg", full, D + "/p.net", "10", "2"},
      {"run", "--seed", "5", "--trace", D + "/t.csv", "--curve", full, D + "/p.net", "10", "2"},
      {"export-pl", D + "/p.net", D + "/p.report", "--map", D + "/p.map", "-o", full},
      {"import-bookshelf", D + "/tiny.aux", "-o", full, "--map", D + "/old.map"},
  };
  const Snapshot before = snapshot(D);
  for (const auto& arguments : cases) {
    const Result r = kit(arguments);
    EXPECT_EQ(r.status, 1) << arguments[0];
    EXPECT_EQ(r.out, "") << arguments[0];
    EXPECT_EQ(r.err, "orvalen-kit " + arguments[0] +
                         ": cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(snapshot(D), before) << arguments[0];
  }
}

// The executable beside the tests, or nothing when it was not built there.
std::optional<std::string> kitExecutable() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  const auto kit = self.parent_path().parent_path() / "orvalen-kit";
  if (error || ::access(kit.c_str(), X_OK) != 0) {
    return std::nullopt;
  }
  return kit.string();
}

// The executable on `arguments` with standard output on `stdoutPath` (opened
// to append, so that it keeps what it holds), or closed when that is empty.
Result runExecutable(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::string& stdoutPath) {
  int errPipe[2];
  EXPECT_EQ(::pipe(errPipe), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(errPipe[1], STDERR_FILENO);
    ::close(errPipe[0]);
    ::close(errPipe[1]);
    ::close(STDOUT_FILENO);
    if (!stdoutPath.empty()) {
      const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_APPEND);
      if (out != STDOUT_FILENO) {
        ::_exit(99);
      }
    }
    execKit(executable, arguments, 98);
  }
  ::close(errPipe[1]);
  std::string err = readAllAndClose(errPipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}

TEST(KitFiles, TheExecutableOnAFullOrClosedStandardOutput) {
  const auto executable = kitExecutable();
  if (!executable) {
    GTEST_SKIP() << "no orvalen-kit executable beside the test executable's folder";
  }
  const Design d;
  const std::string D = d.path();
  d.write("old.net", "old netlist\n");
  d.write("old.map", "old map\n");
  d.write("r.txt", "kept\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string stdoutPath;
    std::string err;
  };
  const std::string full = ": cannot write standard output: No space left on device\n";
  const Case cases[] = {
      {{"run", "--seed", "5", "--trace", D + "/t.csv", D + "/p.net", "10", "2"},
       "/dev/full",
       "orvalen-kit run" + full},
      {{"export-pl", D + "/p.net", D + "/p.report", "--map", D + "/p.map"},
       "/dev/full",
       "orvalen-kit export-pl" + full},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/old.net", "--map", D + "/old.map"},
       "/dev/full",
       "orvalen-kit import-bookshelf" + full},
      {{"--version"}, "/dev/full", "orvalen-kit" + full},
      {{"run", "--seed", "5", D + "/p.net", "10", "2"},
       "",
       "orvalen-kit run: cannot write standard output: Bad file descriptor\n"},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/old.net", "--map", D + "/old.map"},
       "",
       "orvalen-kit import-bookshelf: cannot write standard output: Bad file descriptor\n"},
      {{"run", "--seed", "5", "--trace", D + "/r.txt", D + "/p.net", "10", "2"},
       D + "/r.txt",
       "orvalen-kit run: the trace and standard output are the same file: " + D + "/r.txt\n"},
  };
  const Snapshot before = snapshot(D);
  for (const Case& c : cases) {
    const Result r = runExecutable(*executable, c.arguments, c.stdoutPath);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(D), before) << c.err;
  }
}

// Standard output appended to an input (>>) would change it as the command
// writes: refused before anything is written, the input as it was.
TEST(KitFiles, StandardOutputAppendedToAnInput) {
  const auto executable = kitExecutable();
  if (!executable) {
    GTEST_SKIP() << "no orvalen-kit executable beside the test executable's folder";
  }
  const Design d;
  const std::string D = d.path();
  ASSERT_EQ(
      kit({"export-pl", D + "/p.net", D + "/p.report", "--map", D + "/p.map", "-o", D + "/p.pl"})
          .status,
      0);
  ASSERT_EQ(
      kit({"sweep", D + "/p.net", "10", "2", "--seeds", "1,2", "--table", D + "/t.csv"}).status, 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string stdoutPath;
    std::string err;
  };
  const std::string same = ": standard output and ";
  const Case cases[] = {
      {{"run", "--seed", "5", D + "/p.net", "10", "2"},
       D + "/p.net",
       "orvalen-kit run" + same + "the netlist are the same file: " + D + "/p.net"},
      {{"export-pl", D + "/p.net", D + "/p.report", "--map", D + "/p.map"},
       D + "/p.map",
       "orvalen-kit export-pl" + same + "the map are the same file: " + D + "/p.map"},
      {{"import-bookshelf", D + "/tiny.aux", "-o", D + "/new.net", "--map", D + "/new.map"},
       D + "/tiny.nodes",
       "orvalen-kit import-bookshelf" + same + "the .nodes file are the same file: " + D +
           "/tiny.nodes"},
      {{"evaluate", D + "/tiny.aux", D + "/p.pl"},
       D + "/p.pl",
       "orvalen-kit evaluate" + same + "the placement are the same file: " + D + "/p.pl"},
      {{"sweep", D + "/p.net", "10", "2", "--seeds", "1-3"},
       D + "/p.net",
       "orvalen-kit sweep" + same + "the netlist are the same file: " + D + "/p.net"},
      {{"sweep-merge", D + "/t.csv"},
       D + "/t.csv",
       "orvalen-kit sweep-merge" + same + "a table are the same file: " + D + "/t.csv"},
  };
  const Snapshot before = snapshot(D);
  for (const Case& c : cases) {
    const Result r = runExecutable(*executable, c.arguments, c.stdoutPath);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err + "\n");
    EXPECT_EQ(snapshot(D), before) << c.err;
  }
}

// ---------------------------------------------------------------------------
// A disk that is full and a folder that is read-only, on a file system
// mounted by a child process in a mount namespace of its own: the mount goes
// with the child.

// Runs `body` in a child process and answers what it reports.
std::string inChild(const std::function<std::string()>& body) {
  int reportPipe[2];
  EXPECT_EQ(::pipe(reportPipe), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(reportPipe[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& failure) {
      report = std::string("exception: ") + failure.what();
    }
    for (std::string_view rest = report; !rest.empty();) {
      const ssize_t n = ::write(reportPipe[1], rest.data(), rest.size());
      if (n <= 0) {
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::_exit(0);
  }
  ::close(reportPipe[1]);
  std::string report = readAllAndClose(reportPipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) {
    report += "child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return report;
}

bool writeText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return static_cast<bool>(file);
}

// In a child: a tmpfs on `folder` seen by this process alone. Why not, when
// it cannot be had.
std::optional<std::string> mountScratch(const std::string& folder, const std::string& options) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("no mount namespace: ") + std::strerror(errno);
    }
  } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
             !writeText("/proc/self/setgroups", "deny") ||
             !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
             !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    return std::string("no user and mount namespace: ") + std::strerror(errno);
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("no tmpfs: ") + std::strerror(errno);
  }
  return std::nullopt;
}

// What a command did, for a report from a child: its status and messages.
std::string outcome(const std::vector<std::string>& arguments) {
  const Result r = kit(arguments);
  return std::to_string(r.status) + " [" + r.out + "] " + r.err;
}

std::string listing(const std::string& folder) {
  std::string text;
  for (const auto& [name, content] : snapshot(folder)) {
    text += name + (name == "filler" ? "" : "=" + content) + ";";
  }
  return text + "\n";
}

TEST(KitFilesMounted, FullDisk) {
  const Design d;
  const std::string D = d.path();
  d.write("old.net", "old netlist\n");
  const std::string M = D + "/full";
  std::filesystem::create_directory(M);
  const Snapshot before = snapshot(D);
  const std::string report = inChild([&]() -> std::string {
    if (const auto why = mountScratch(M, "size=64k")) {
      return "skip " + *why;
    }
    putFile(M + "/old.svg", "old picture\n");
    // Every page the file system has goes to a filler file.
    const int filler = ::open((M + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ::close(filler);
    return outcome({"draw", D + "/p.net", D + "/p.report", "-o", M + "/old.svg"}) +
           outcome({"run", "--seed", "5", "--trace", M + "/t.csv", D + "/p.net", "10", "2"}) +
           outcome({"import-bookshelf", D + "/tiny.aux", "-o", D + "/old.net", "--map",
                    M + "/new.map"}) +
           listing(M);
  });
  if (report.starts_with("skip ")) {
    GTEST_SKIP() << report.substr(5);
  }
  const std::string full = ": No space left on device\n";
  EXPECT_EQ(report, "1 [] orvalen-kit draw: cannot write " + M + "/old.svg" + full +
                        "1 [] orvalen-kit run: cannot write " + M + "/t.csv" + full +
                        "1 [] orvalen-kit import-bookshelf: cannot write " + M + "/new.map" + full +
                        "filler;old.svg=old picture\n;\n");
  EXPECT_EQ(snapshot(D), before);
}

// A folder mounted at a second place too is one folder: two outputs still
// to come there under one name are one file.
TEST(KitFilesMounted, OneFolderUnderTwoNames) {
  const Design d;
  const std::string D = d.path();
  const std::string A = D + "/a";
  const std::string B = D + "/b";
  std::filesystem::create_directory(A);
  std::filesystem::create_directory(B);
  const std::string report = inChild([&]() -> std::string {
    if (const auto why = mountScratch(A, "size=1m")) {
      return "skip " + *why;
    }
    if (::mount(A.c_str(), B.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return std::string("skip no bind mount: ") + std::strerror(errno);
    }
    return outcome({"run", "--seed", "5", "--trace", A + "/y", "--svg", B + "/y", D + "/p.net",
                    "10", "2"}) +
           outcome({"import-bookshelf", D + "/tiny.aux", "-o", A + "/n", "--map", B + "/n"}) +
           listing(A);
  });
  if (report.starts_with("skip ")) {
    GTEST_SKIP() << report.substr(5);
  }
  EXPECT_EQ(report, "1 [] orvalen-kit run: the trace and the SVG are the same file: " + A +
                        "/y and " + B + "/y\n" +
                        "1 [] orvalen-kit import-bookshelf: the netlist and the map are the same "
                        "file: " +
                        A + "/n and " + B + "/n\n\n");  // and nothing written there
}

TEST(KitFilesMounted, ReadOnlyFolder) {
  const Design d;
  const std::string D = d.path();
  const std::string M = D + "/readonly";
  std::filesystem::create_directory(M);
  const Snapshot before = snapshot(D);
  const std::string report = inChild([&]() -> std::string {
    if (const auto why = mountScratch(M, "size=64k")) {
      return "skip " + *why;
    }
    putFile(M + "/old.svg", "old picture\n");
    if (::mount(nullptr, M.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return std::string("skip no read-only remount: ") + std::strerror(errno);
    }
    // Without --seed a run that started would write its seed first.
    return outcome({"draw", D + "/p.net", D + "/p.report", "-o", M + "/old.svg"}) +
           outcome({"draw", D + "/p.net", D + "/p.report", "-o", M + "/new.svg"}) +
           outcome({"run", "--trace", M + "/t.csv", D + "/p.net", "10", "2"}) + listing(M);
  });
  if (report.starts_with("skip ")) {
    GTEST_SKIP() << report.substr(5);
  }
  const std::string readOnly = ": Read-only file system\n";
  EXPECT_EQ(report, "1 [] orvalen-kit draw: cannot write " + M + "/old.svg" + readOnly +
                        "1 [] orvalen-kit draw: cannot write " + M + "/new.svg" + readOnly +
                        "1 [] orvalen-kit run: cannot write " + M + "/t.csv" + readOnly +
                        "old.svg=old picture\n;\n");
  EXPECT_EQ(snapshot(D), before);
}

// ---------------------------------------------------------------------------
// Memory that runs out.

#if !defined(ORVALEN_KIT_SANITIZED)
// What a command that failed for want of memory says last: the kit's
// message, a file it could not write for that reason, or orvalen's.
bool outOfMemoryMessage(const std::string& err) {
  return err.ends_with(": out of memory\n") || err.ends_with(": Cannot allocate memory\n") ||
         err.ends_with("Unable to obtain storage for the netlist and its placement\n");
}
#endif

// A command run once for each allocation it makes, that one failing (or, when
// `sticky`, every one from it on): either the command still did all it does,
// or it failed with a message and left every file as it was.
struct AllocationCase {
  std::string name;
  std::vector<std::string> arguments;  // "D" stands for the design's folder
  std::vector<std::string> outputs;
  bool sticky = false;
};

void PrintTo(const AllocationCase& c, std::ostream* out) {
  *out << c.name;
}

class KitFilesAllocation : public ::testing::TestWithParam<AllocationCase> {};

// Folders made while it lives go into memory (/dev/shm) where there is one:
// each run syncs its files to the disk, which takes milliseconds on a busy
// one, and these tests run a command hundreds of times.
class FoldersInMemory {
 public:
  FoldersInMemory() {
    if (const char* old = std::getenv("TMPDIR")) {
      old_ = old;
    }
    if (::access("/dev/shm", W_OK | X_OK) == 0) {
      ::setenv("TMPDIR", "/dev/shm", 1);
    }
  }
  FoldersInMemory(const FoldersInMemory&) = delete;
  FoldersInMemory& operator=(const FoldersInMemory&) = delete;
  ~FoldersInMemory() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST_P(KitFilesAllocation, EachOneThatFailsIsAFailureWithAMessage) {
#if defined(ORVALEN_KIT_SANITIZED)
  GTEST_SKIP() << "the sanitizers' allocators cannot be made to fail on demand";
#else
  const AllocationCase& c = GetParam();
  const FoldersInMemory inMemory;
  const Design d;
  const std::string D = d.path();
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument.starts_with("D/") ? D + argument.substr(1) : argument);
  }
  for (const std::string& output : c.outputs) {
    d.write(output, "old\n");
  }
  const Snapshot old = snapshot(D);
  const Result reference = kit(arguments);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Snapshot complete = snapshot(D);
  int failures = 0;
  for (long allowed = 0;; ++allowed) {
    for (const std::string& output : c.outputs) {
      d.write(output, "old\n");
    }
    std::ostringstream out;
    FixedBuffer errBuffer;
    std::ostream err(&errBuffer);
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    KitIo io{out, err, fixedClocks(7), false};
    failuresStick = c.sticky;
    allocationsLeft = allowed;
    bool failed = false;
    int status = 0;
    {
      // Memory comes back even when kitMain lets an exception out, so that
      // the test can tell of it.
      struct Restored {
        bool& failed;
        ~Restored() {
          failed = allocationsLeft.load() <= 0;
          allocationsLeft = -1;
        }
      } restored{failed};
      status = kitMain(views, io);
    }
    const std::string where = "allocation " + std::to_string(allowed) + ": " + errBuffer.text();
    if (!failed) {
      EXPECT_EQ(status, 0) << where;
      break;
    }
    ++failures;
    if (status == 0) {
      EXPECT_EQ(out.str(), reference.out) << where;
      EXPECT_EQ(errBuffer.text(), reference.err) << where;
      EXPECT_EQ(snapshot(D), complete) << where;
    } else {
      EXPECT_TRUE(outOfMemoryMessage(errBuffer.text())) << where;
      EXPECT_EQ(snapshot(D), old) << where;
    }
    if (HasFailure()) {
      return;  // one allocation is enough to show it
    }
  }
  EXPECT_GT(failures, 50);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Commands, KitFilesAllocation,
    ::testing::Values(
        AllocationCase{"Draw", {"draw", "D/p.net", "D/p.report", "-o", "D/o.svg"}, {"o.svg"}},
        AllocationCase{"DrawShortOfMemory",
                       {"draw", "D/p.net", "D/p.report", "-o", "D/o.svg"},
                       {"o.svg"},
                       true},
        AllocationCase{"Import",
                       {"import-bookshelf", "D/tiny.aux", "-o", "D/o.net", "--map", "D/o.map"},
                       {"o.net", "o.map"}},
        AllocationCase{"ExportPl", {"export-pl", "D/p.net", "D/p.report", "--map", "D/p.map"}, {}},
        AllocationCase{"Run",
                       {"run", "--seed", "5", "--trace", "D/o.csv", "--svg", "D/o.svg", "--curve",
                        "D/o-curve.svg", "D/p.net", "10", "2"},
                       {"o.csv", "o.svg", "o-curve.svg"}}),
    [](const ::testing::TestParamInfo<AllocationCase>& test) { return test.param.name; });

// The kit names the command whose allocation failed, whichever it is.
TEST(KitFilesMemory, TheMessageNamesTheCommand) {
#if defined(ORVALEN_KIT_SANITIZED)
  GTEST_SKIP() << "the sanitizers' allocators cannot be made to fail on demand";
#else
  for (const Command* command : registeredCommands()) {
    // Parsing --help asks for memory before anything is written.
    const std::vector<std::string_view> arguments = {command->name, "--help"};
    std::ostringstream out;
    FixedBuffer errBuffer;
    std::ostream err(&errBuffer);
    KitIo io{out, err, fixedClocks(7), false};
    failuresStick = false;
    allocationsLeft = 0;
    const int status = kitMain(arguments, io);
    allocationsLeft = -1;
    EXPECT_EQ(status, 1) << command->name;
    EXPECT_EQ(errBuffer.text(), "orvalen-kit " + std::string(command->name) + ": out of memory\n");
    EXPECT_EQ(out.str(), "");
  }
#endif
}

#if !defined(ORVALEN_KIT_SANITIZED)
// The address space a process has mapped, in bytes.
std::size_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Stack pages touched now stay mapped, so a limit set after this cannot stop
// the stack from growing.
[[gnu::noinline]] void touchStack() {
  volatile char stack[1 << 20];
  for (std::size_t i = 0; i < sizeof stack; i += 512) {
    stack[i] = 1;
  }
}

// The kit on `arguments` in a child process left `headroom` bytes of address
// space beyond what it has mapped; its status (128 + the signal when one
// ended it) and its messages.
Result underAddressLimit(const std::vector<std::string>& arguments, std::size_t headroom) {
  int errPipe[2];
  EXPECT_EQ(::pipe(errPipe), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(errPipe[0]);
    touchStack();
    std::ostringstream out;
    FixedBuffer errBuffer;
    std::ostream err(&errBuffer);
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    KitIo io{out, err, fixedClocks(7), false};
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = mappedBytes() + headroom;
    ::setrlimit(RLIMIT_AS, &limit);
    const int status = kitMain(views, io);
    const std::string_view message = errBuffer.view();
    if (::write(errPipe[1], message.data(), message.size()) < 0) {
      ::_exit(97);
    }
    ::_exit(status);
  }
  ::close(errPipe[1]);
  std::string err = readAllAndClose(errPipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), "", err};
}
#endif

// A string stream that fails to grow keeps the text it had and says nothing
// the drawing sees: a picture cut at its start or end is taken for that
// failure, whichever allocation it was, and never written.
TEST(KitFilesMemory, APictureCutShortIsAFailedAllocation) {
  const std::string whole =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg width=\"4\" height=\"4\">\n</svg>\n";
  EXPECT_NO_THROW(requireWholeSvg(whole));
  const std::string cut[] = {"",
                             whole.substr(0, whole.size() - 1),
                             whole.substr(0, whole.size() - 7),
                             whole.substr(0, 20),
                             whole.substr(1),
                             whole.substr(whole.find("<svg"))};
  for (const std::string& svg : cut) {
    EXPECT_THROW(requireWholeSvg(svg), std::bad_alloc) << svg;
  }
}

TEST(KitFilesMemory, AnAddressSpaceLimit) {
#if defined(ORVALEN_KIT_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  // A picture of a megabyte or so: 2000 cells on a lattice 100 wide, each
  // drawn with its label, each pair of cells on five nets of its own, each
  // net with its box.
  Folder folder;
  std::string netlist = "400\n";
  for (int i = 1; i <= 5000; ++i) {
    netlist += 'N';
    netlist += std::to_string(i) + " 1\n";
  }
  for (int i = 1; i <= 2000; ++i) {
    netlist += 'C';
    netlist += std::to_string(i);
    for (int k = 1; k <= 5; ++k) {
      netlist += " N" + std::to_string(5 * ((i - 1) / 2) + k);
    }
    netlist += '\n';
  }
  folder.write("n.net", netlist);
  const Result ran = kit({"run", "--seed", "5", folder.file("n.net"), "1"});
  ASSERT_EQ(ran.status, 0) << ran.err;
  folder.write("n.report", ran.out);
  const std::vector<std::string> arguments = {"draw", folder.file("n.net"), folder.file("n.report"),
                                              "-o", folder.file("n.svg")};
  ASSERT_EQ(kit(arguments).status, 0);
  const std::string complete = contentOf(folder.file("n.svg"));
  const std::string D = std::filesystem::path(folder.file("n.svg")).parent_path().string();
  int failures = 0;
  for (std::size_t headroom = 0;; headroom += std::size_t{256} << 10) {
    ASSERT_LT(headroom, std::size_t{128} << 20) << "no limit let the picture be drawn";
    folder.write("n.svg", "old\n");
    const Snapshot old = snapshot(D);
    const Result r = underAddressLimit(arguments, headroom);
    const std::string where = std::to_string(headroom >> 10) + " KiB: " + r.err;
    ASSERT_LT(r.status, 128) << where;
    if (r.status == 0) {
      if (headroom == 0 && ::testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        // The child had memory to spare: free blocks of tests run before
        // this one in the same process, still mapped.
        GTEST_SKIP() << "run this test in a process of its own, as ctest does";
      }
      EXPECT_EQ(contentOf(folder.file("n.svg")), complete) << where;
      break;
    }
    ++failures;
    EXPECT_EQ(r.status, 1) << where;
    EXPECT_TRUE(outOfMemoryMessage(r.err)) << where;
    EXPECT_EQ(snapshot(D), old) << where;
  }
  EXPECT_GT(failures, 0);
#endif
}

}  // namespace
}  // namespace orvalen::kit
