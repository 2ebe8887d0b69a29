// Outputs whose names are as long as a file system allows: a name of 255
// bytes is written whole, though its temporary beside it needs a name of its
// own; one byte more is refused with the name and the reason, and nothing
// is left behind. Likewise in a folder whose path comes near the longest a
// path may be, whatever the length of the output's own name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit_support.h"

namespace orvalen::kit {
namespace {

constexpr std::size_t kLongestName = 255;

// A name of `length` bytes ending in `suffix`.
std::string nameOf(std::size_t length, const std::string& suffix, char fill = 'n') {
  return std::string(length - suffix.size(), fill) + suffix;
}

std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A netlist, a run's report and a design's files in a folder.
void writeInputs(const Folder& folder) {
  folder.write("n.net", "8\nN1 1\nN2 2\nC1 N1 N2\nC2 N1 N1\nC3 N2 N2\n");
  const Result run = kit({"run", "--seed", "1", folder.file("n.net"), "100", "4"});
  ASSERT_EQ(run.status, 0) << run.err;
  folder.write("n.report", run.out);
  folder.write("n.map", "1 a\n2 b\n3 c\n");
  folder.write("d.nodes", "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n");
  folder.write("d.nets", "UCLA nets 1.0\nNetDegree : 2\n a B\n b B\nNetDegree : 2\n b B\n c B\n");
}

// Each command with one output named by "{}" (a name in the folder).
struct Writer {
  const char* what;
  std::vector<std::string> arguments;  // "{}" the output, "@x" the input x
};

const Writer kWriters[] = {
    {"draw", {"draw", "@n.net", "@n.report", "-o", "{}"}},
    {"export-pl", {"export-pl", "@n.net", "@n.report", "--map", "@n.map", "-o", "{}"}},
    {"run --trace", {"run", "--seed", "1", "--trace", "{}", "@n.net", "100", "4"}},
    {"run --curve", {"run", "--seed", "1", "--curve", "{}", "@n.net", "100", "4"}},
    {"sweep --table",
     {"sweep", "@n.net", "100", "4", "--seeds", "1-2", "--jobs", "1", "--table", "{}"}},
    {"view", {"view", "@n.net", "@n.report", "-o", "{}"}},
    {"import-bookshelf --map",
     {"import-bookshelf", "--nodes", "@d.nodes", "--nets", "@d.nets", "-o", "@x.net", "--map",
      "{}"}},
};

Result runWriter(const Folder& folder, const Writer& writer, const std::string& output) {
  std::vector<std::string> arguments;
  for (const std::string& a : writer.arguments) {
    arguments.push_back(a == "{}" ? output : a.starts_with('@') ? folder.file(a.substr(1)) : a);
  }
  return kit(arguments);
}

TEST(LongNames, OutputsOfTheLongestNameAreWrittenWhole) {
  for (const Writer& writer : kWriters) {
    Folder folder;
    writeInputs(folder);
    ASSERT_FALSE(HasFatalFailure());
    const std::set<std::string> before = entriesOf(folder.file(""));
    const std::string name = nameOf(kLongestName, ".out");
    const Result r = runWriter(folder, writer, folder.file(name));
    EXPECT_EQ(r.status, 0) << writer.what << "\n" << r.err;
    EXPECT_FALSE(contentOf(folder.file(name)).empty()) << writer.what;
    std::set<std::string> after = entriesOf(folder.file(""));
    after.erase(name);
    after.erase("x.net");                     // the import's netlist
    EXPECT_EQ(after, before) << writer.what;  // no temporary left
    // Written again over the file it wrote: replaced, no backup left.
    const Result again = runWriter(folder, writer, folder.file(name));
    EXPECT_EQ(again.status, 0) << writer.what << "\n" << again.err;
    after = entriesOf(folder.file(""));
    after.erase(name);
    after.erase("x.net");
    EXPECT_EQ(after, before) << writer.what;
  }
}

TEST(LongNames, ANameTooLongIsRefusedAndLeavesNothing) {
  for (const Writer& writer : kWriters) {
    Folder folder;
    writeInputs(folder);
    ASSERT_FALSE(HasFatalFailure());
    const std::set<std::string> before = entriesOf(folder.file(""));
    const std::string path = folder.file(nameOf(kLongestName + 1, ".out"));
    const Result r = runWriter(folder, writer, path);
    const std::string command = writer.arguments.front();
    EXPECT_EQ(r.status, 1) << writer.what;
    EXPECT_EQ(r.out, "") << writer.what;
    EXPECT_EQ(r.err, "orvalen-kit " + command + ": cannot write " + path + ": File name too long\n")
        << writer.what;
    EXPECT_EQ(entriesOf(folder.file("")), before) << writer.what;
  }
}

// A folder whose path is some 3,850 bytes long, and in it an output whose
// name takes the path to 4,094 bytes, one short of the longest.
TEST(LongNames, AnOutputAtTheEndOfALongPath) {
  Folder folder;
  writeInputs(folder);
  ASSERT_FALSE(HasFatalFailure());
  std::string deep = folder.file("");
  while (deep.size() < 3800) {
    deep += std::string(200, 'f') + "/";
  }
  std::filesystem::create_directories(deep);
  const std::string path = deep + std::string(4094 - deep.size(), 'p');
  ASSERT_EQ(path.size(), 4094u);
  for (const Writer& writer : kWriters) {
    const Result r = runWriter(folder, writer, path);
    EXPECT_EQ(r.status, 0) << writer.what << "\n" << r.err;
    EXPECT_FALSE(contentOf(path).empty()) << writer.what;
    EXPECT_EQ(entriesOf(deep),
              std::set<std::string>{std::filesystem::path(path).filename().string()})
        << writer.what;
    std::filesystem::remove(path);
  }
}

// A folder of exactly `length` bytes, ending in '/', made below `base`.
std::string folderOfLength(std::string base, std::size_t length) {
  while (length - base.size() > 201) {
    base += std::string(200, 'f') + "/";
  }
  base += std::string(length - base.size() - 1, 'g') + "/";
  std::filesystem::create_directories(base);
  return base;
}

// Paths of the longest length a path may have (4,095 bytes) and one short
// of it, ending in a name of one byte: the temporary and the backup beside
// the output have longer names, and still the output is written and
// written over, with nothing left beside it.
TEST(LongNames, AShortNameAtTheEndOfTheLongestPath) {
  Folder folder;
  writeInputs(folder);
  ASSERT_FALSE(HasFatalFailure());
  for (const std::size_t length : {std::size_t{4095}, std::size_t{4094}}) {
    const std::string deep =
        folderOfLength(folder.file("") + std::to_string(length) + "/", length - 1);
    const std::string path = deep + "p";
    ASSERT_EQ(path.size(), length);
    for (const Writer& writer : kWriters) {
      for (int time = 0; time < 2; ++time) {  // the second replaces the first
        const Result r = runWriter(folder, writer, path);
        EXPECT_EQ(r.status, 0) << writer.what << " " << length << "\n" << r.err;
        EXPECT_FALSE(contentOf(path).empty()) << writer.what;
        EXPECT_EQ(entriesOf(deep), std::set<std::string>{"p"}) << writer.what;
      }
      std::filesystem::remove(path);
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
