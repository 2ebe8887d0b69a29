// `orvalen-kit place`: a legal placement written whole, its summary, the
// same file for the same seed and jobs, and nothing written when it fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "kit_support.h"
#include "placement_designs.h"

namespace orvalen::kit {
namespace {

// A design of blocks in the core and sub-rows, written into `folder`.
std::string writeDesign(const Folder& folder, const testing::PlacementDesignShape& shape) {
  // The generated design and the files share the stem d, since a .aux refers to its companions by
  // file name. Only the path of the .aux is returned, as the command finds the other files through
  // it.
  const testing::PlacementDesignFiles files = testing::placementDesign(shape, "d");
  folder.write("d.aux", files.aux);
  folder.write("d.nodes", files.nodes);
  folder.write("d.nets", files.nets);
  folder.write("d.pl", files.pl);
  folder.write("d.scl", files.scl);
  return folder.file("d.aux");
}

// Fields not set here keep their defaults. Tests for which the kind of design does not matter pass
// {} to writeDesign instead.
testing::PlacementDesignShape blocksAndSubRows() {
  testing::PlacementDesignShape shape;
  shape.blocks = 3;
  shape.subRows = 2;
  shape.rows = 8;
  return shape;
}

TEST(KitPlace, WritesALegalPlacementAndTellsItsSteps) {
  const Folder folder;
  const std::string aux = writeDesign(folder, blocksAndSubRows());
  const std::string out = folder.file("placed.pl");
  const Result placed = kit({"place", aux, "-o", out, "--seed", "5"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  // Without --json, standard output stays empty: the placement goes to the file and the steps and
  // figures to standard error.
  EXPECT_EQ(placed.out, "");
  for (const char* line :
       {"seed: 5\n", "coarse placement: wire length ", "legalisation: wire length ",
        "detailed placement: wire length ", "legalisation moved cells "}) {
    EXPECT_NE(placed.err.find(line), std::string::npos) << line << "\n" << placed.err;
  }
  // Legality is judged by a separate command that reads the written file back; with
  // --require-legal, its status carries the verdict.
  const Result evaluation = kit({"evaluate", aux, out, "--require-legal"});
  EXPECT_EQ(evaluation.status, 0) << evaluation.out << evaluation.err;
  // The summary's wire length is the evaluator's.
  const std::size_t at = evaluation.out.find("wire length: ");
  ASSERT_NE(at, std::string::npos);
  const std::string length = evaluation.out.substr(at, evaluation.out.find('\n', at) - at);
  // The newlines on both sides make only a whole line match, so the per-step lines such as "coarse
  // placement: wire length" cannot satisfy the check.
  EXPECT_NE(placed.err.find("\n" + length + "\n"), std::string::npos) << placed.err;
}

TEST(KitPlace, TheSameSeedAndJobsWriteTheSameFile) {
  const Folder folder;
  const std::string aux = writeDesign(folder, blocksAndSubRows());
  // Runs are compared only at an equal number of jobs. The second round overwrites a.pl and b.pl,
  // so nothing here says that 1 job and 4 jobs give the same placement.
  for (const char* jobs : {"1", "4"}) {
    const Result a = kit({"place", aux, "-o", folder.file("a.pl"), "--seed", "9", "--jobs", jobs});
    const Result b = kit({"place", aux, "-o", folder.file("b.pl"), "--seed", "9", "--jobs", jobs});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(contentOf(folder.file("a.pl")), contentOf(folder.file("b.pl"))) << jobs;
  }
}

TEST(KitPlace, WithoutASeedUsesTheCalendarAndSaysSo) {
  const Folder folder;
  const std::string aux = writeDesign(folder, {});
  // The second argument is the calendar value the run sees, which makes the default seed
  // predictable.
  const Result placed = kit({"place", aux, "-o", folder.file("p.pl")}, 1234);
  ASSERT_EQ(placed.status, 0) << placed.err;
  EXPECT_NE(placed.err.find("seed: 1234\n"), std::string::npos) << placed.err;
}

TEST(KitPlace, PrintsAJsonObjectForScripts) {
  const Folder folder;
  const std::string aux = writeDesign(folder, {});
  const Result placed = kit({"place", aux, "-o", folder.file("p.pl"), "--seed", "3", "--json"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  ASSERT_FALSE(placed.out.empty());
  EXPECT_EQ(placed.out.front(), '{');
  EXPECT_EQ(placed.out.substr(placed.out.size() - 2), "}\n");
  // The comma after 3 belongs to the check: without it a seed of 30 would match as well.
  for (const char* key :
       {"\"seed\":3,", "\"legal\":true", "\"wire_length\":", "\"steps\":[", "\"displacement\":{"}) {
    EXPECT_NE(placed.out.find(key), std::string::npos) << key << "\n" << placed.out;
  }
}

// The figures on a standard output that takes nothing: a failure, and the
// placement that stood there stays.
TEST(KitPlace, FiguresThatCannotBeWrittenLeaveThePlacementThatWas) {
  const Folder folder;
  const std::string aux = writeDesign(folder, {});
  folder.write("p.pl", "old placement\n");
  const std::vector<std::string> arguments = {"place",  aux, "-o",    folder.file("p.pl"),
                                              "--seed", "3", "--json"};
  // A stream without a buffer starts with badbit set, so every write fails before any system call
  // could give a reason. The message below therefore ends in the general "write error", unlike the
  // test with FullBuffer.
  std::ostream broken(nullptr);
  std::ostringstream err;
  // KitIo is filled in by hand and kitMain called directly because the test supplies its own
  // output stream, which the kit helper takes no argument for.
  KitIo io{broken, err, fixedClocks(7), false};
  // The views point into the strings of `arguments`, which must outlive this call.
  EXPECT_EQ(kitMain(std::vector<std::string_view>(arguments.begin(), arguments.end()), io), 1);
  EXPECT_TRUE(err.str().ends_with("orvalen-kit place: cannot write standard output: write error\n"))
      << err.str();
  EXPECT_EQ(contentOf(folder.file("p.pl")), "old placement\n");
  // The output's folder is searched for names that begin with a dot, which would be temporary
  // files left behind by the failed run.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(aux).parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
  }
}

// Takes nothing, as a full disk does.
class FullBuffer : public std::streambuf {
 protected:
  // No put area is ever set, so single characters arrive here and blocks arrive in xsputn; both
  // have to fail. Each sets errno, from which the expected "No space left on device" comes.
  int_type overflow(int_type) override {
    errno = ENOSPC;
    return traits_type::eof();
  }
  // Accepting 0 characters makes the stream set its badbit, just as eof from overflow does.
  std::streamsize xsputn(const char*, std::streamsize) override {
    errno = ENOSPC;
    return 0;
  }
};

TEST(KitPlace, AJsonObjectThatCannotBePrintedLeavesTheFileThatStoodThere) {
  const Folder folder;
  const std::string aux = writeDesign(folder, {});
  folder.write("p.pl", "the placement of before\n");
  FullBuffer full;
  std::ostream out(&full);
  std::ostringstream err;
  const std::vector<std::string> arguments = {"place",  aux, "-o",    folder.file("p.pl"),
                                              "--seed", "3", "--json"};
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  KitIo io{out, err, fixedClocks(7), false};
  EXPECT_EQ(kitMain(views, io), 1);
  EXPECT_NE(err.str().find("orvalen-kit place: cannot write standard output: No space left on "
                           "device\n"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(contentOf(folder.file("p.pl")), "the placement of before\n");
  // Counting every entry catches a leftover under any name, hidden or not.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) {
    // Only the number of entries matters; the cast keeps the compiler from warning about the
    // unused variable.
    static_cast<void>(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 6u) << "a temporary file was left";  // the five files of the design, p.pl
}

// Pin offsets whose box is beyond the doubles: the wire length is infinite,
// which JSON cannot write as a number.
TEST(KitPlace, AWireLengthBeyondTheDoublesIsNullInTheJsonObject) {
  const Folder folder;
  folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.scl\n");
  folder.write("d.nodes", "UCLA nodes 1.0\na 2 10\nb 2 10\n");
  // Each offset is a finite double, so the file reads normally, but the pins lie about 2e308
  // apart, above the largest double of about 1.8e308. The subtraction overflows to infinity.
  folder.write("d.nets",
               "UCLA nets 1.0\nNetDegree : 2\n a B : 1e308 1e308\n b B : -1e308 -1e308\n");
  // The row has 10 sites for two cells 2 wide, so the placement itself succeeds and only the wire
  // length is out of the ordinary.
  folder.write("d.scl",
               "UCLA scl 1.0\nNumRows : 1\nCoreRow Horizontal\n Coordinate : 0\n Height : 10\n"
               " Sitewidth : 1\n Sitespacing : 1\n SubrowOrigin : 0 NumSites : 10\nEnd\n");
  const Result placed =
      kit({"place", folder.file("d.aux"), "-o", folder.file("p.pl"), "--seed", "1", "--json"});
  ASSERT_EQ(placed.status, 0) << placed.err;
  EXPECT_NE(placed.err.find("wire length: inf\n"), std::string::npos) << placed.err;
  EXPECT_NE(placed.out.find("\"wire_length\":null,\"weighted_wire_length\":null,"),
            std::string::npos)
      << placed.out;
  EXPECT_NE(placed.out.find("{\"name\":\"coarse placement\",\"wire_length\":null,"),
            std::string::npos)
      << placed.out;
  // JSON has no literal for infinity, so a single "inf" left anywhere would make the object
  // unreadable to a parser.
  EXPECT_EQ(placed.out.find("inf"), std::string::npos) << placed.out;
}

// One command line to be refused. `name` only labels a failed check, and `message` is a part of
// the expected error, not the whole of it.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;  // after "place"; AUX and OUT stand for the files
  int status;
  const char* message;
};

TEST(KitPlace, RefusesWhatItCannotDoAndWritesNothing) {
  const Folder folder;
  const std::string aux = writeDesign(folder, {});
  // A design without rows.
  testing::PlacementDesignFiles files = testing::placementDesign({}, "r");
  // This .aux lists no .scl file, and a design's rows come from that file.
  folder.write("r.aux", "RowBasedPlacement : r.nodes r.nets r.pl\n");
  folder.write("r.nodes", files.nodes);
  folder.write("r.nets", files.nets);
  folder.write("r.pl", files.pl);
  // Faults in the options themselves end with status 2; the last two cases have a valid command
  // line and fail with 1 over the files it names.
  const std::vector<Refusal> refusals = {
      {"no output", {"AUX"}, 2, "-o"},
      {"two designs", {"AUX", "AUX", "-o", "OUT"}, 2, "one DESIGN.aux"},
      {"unknown effort", {"AUX", "-o", "OUT", "--effort", "max"}, 2, "--effort"},
      {"no time", {"AUX", "-o", "OUT", "--time", "0"}, 2, "--time"},
      {"time not a number", {"AUX", "-o", "OUT", "--time", "1e3"}, 2, "--time"},
      {"no jobs", {"AUX", "-o", "OUT", "--jobs", "0"}, 2, "--jobs"},
      {"negative seed", {"AUX", "-o", "OUT", "--seed", "-1"}, 2, "--seed"},
      {"output is an input", {"AUX", "-o", "NODES"}, 1, "same file"},
      {"no rows", {folder.file("r.aux"), "-o", "OUT"}, 1, "no rows"},
  };
  for (const Refusal& refusal : refusals) {
    std::vector<std::string> arguments = {"place"};
    for (const std::string& argument : refusal.arguments) {
      // Only an argument that equals a placeholder exactly is replaced; options, numbers and the
      // full path of r.aux pass through unchanged.
      arguments.push_back(argument == "AUX"     ? aux
                          : argument == "OUT"   ? folder.file("out.pl")
                          : argument == "NODES" ? folder.file("d.nodes")
                                                : argument);
    }
    // Taken before each run because one case names d.nodes as its output, which must survive that
    // refusal.
    const std::string nodesBefore = contentOf(folder.file("d.nodes"));
    const Result result = kit(arguments);
    EXPECT_EQ(result.status, refusal.status) << refusal.name << "\n" << result.err;
    EXPECT_NE(result.err.find(refusal.message), std::string::npos) << refusal.name << "\n"
                                                                   << result.err;
    // No case creates out.pl beforehand, so its mere existence would mean that a refused run wrote
    // something.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pl"))) << refusal.name;
    EXPECT_EQ(contentOf(folder.file("d.nodes")), nodesBefore) << refusal.name;
  }
}

// A design that cannot fit names the node that found no room, as every
// command that legalises says it: four rows of 50 sites filled whole by forty
// cells 5 wide leave none for x; a cell wider than every row never fits.
TEST(KitPlace, ANodeWithoutRoomIsNamedWithItsWidth) {
  struct Case {
    const char* name;
    std::string firstWidth;  // of c0
    std::string message;
  };
  const std::vector<Case> cases = {
      {"rows full", "5", "the rows of the design have no room left for node x (1 wide)"},
      {"wider than every row", "1e300",
       "node c0 (1e+300 wide) is wider than every row of the design (the longest spans 50)"},
  };
  for (const Case& c : cases) {
    const Folder folder;
    // The 41 nodes are c0 to c39 and x.
    std::string nodes = "UCLA nodes 1.0\nNumNodes : 41\nNumTerminals : 0\n";
    std::string nets = "UCLA nets 1.0\n";
    for (int i = 0; i < 40; ++i) {
      // Only c0 takes the width of the case. With "5" the forty cells need 40 x 5 = 200 sites,
      // exactly the 4 x 50 there are.
      nodes += " c" + std::to_string(i) + " " + (i == 0 ? c.firstWidth : "5") + " 10\n";
      // The nets form a chain, c0 to c1 and so on, with c39 joined to x, so every node is on a
      // net.
      const std::string next = i == 39 ? "x" : "c" + std::to_string(i + 1);
      nets += "NetDegree : 2\n c" + std::to_string(i) + " O\n " + next + " I\n";
    }
    nodes += " x 1 10\n";
    std::string scl = "UCLA scl 1.0\nNumRows : 4\n";
    for (int r = 0; r < 4; ++r) {
      // Rows start at 0, 10, 20 and 30 and are 10 high, so they touch without overlapping.
      scl += "CoreRow Horizontal\n Coordinate : " + std::to_string(10 * r) +
             "\n Height : 10\n Sitewidth : 1\n Sitespacing : 1\n SubrowOrigin : 0 NumSites : "
             "50\nEnd\n";
    }
    folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.pl d.scl\n");
    folder.write("d.nodes", nodes);
    folder.write("d.nets", nets);
    // Only the header is written: no node has a given position.
    folder.write("d.pl", "UCLA pl 1.0\n");
    folder.write("d.scl", scl);
    const Result result = kit({"place", folder.file("d.aux"), "-o", folder.file("out.pl"), "--seed",
                               "1", "--effort", "low"});
    EXPECT_EQ(result.status, 1) << c.name;
    // The whole of standard error is compared: the seed line is already out when the run fails,
    // and no line about a finished step may come between it and the message.
    EXPECT_EQ(result.err, "seed: 1\norvalen-kit place: " + c.message + "\n") << c.name;
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.pl"))) << c.name;
  }
}

}  // namespace
}  // namespace orvalen::kit
