// The reading of text inputs: inputs of any size are read in bounded memory.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "anneal/cooling_schedule.h"
#include "anneal/final_report.h"
#include "app/command_line.h"
#include "design/bookshelf.h"
#include "design/report.h"
#include "hand_placement.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// Three movable nodes a, b, c on two nets n1 (a b) and n2 (b c).
const std::string kNodes = "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n";
const std::string kNets =
    "UCLA nets 1.0\nNetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n c B\n";

// ---- Inputs of any size -----------------------------------------------

#if !defined(__SANITIZE_ADDRESS__)
struct BigCase {
  std::vector<std::string> arguments;
  std::string err;
};

// Runs each case with 512 MB of address space; exits with 0 when each ends
// with its message, as reading an input whole could not.
[[noreturn]] void runWithLittleMemory(const std::vector<BigCase>& cases) {
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = 512u << 20;
  setrlimit(RLIMIT_AS, &limit);
  int wrong = 0;
  for (const BigCase& c : cases) {
    const Result r = kit(c.arguments);
    if (r.status != 1 || r.err != c.err) {
      std::cerr << "status " << r.status << ", " << r.err << " instead of " << c.err;
      ++wrong;
    }
  }
  std::cerr.flush();
  std::exit(wrong == 0 ? 0 : 1);
}
#endif

TEST(KitInputs, InputsOfAnySizeAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  HandPlacement placed;
  placed.write("d.nodes", kNodes);
  placed.write("d.nets", kNets);
  // Four gigabytes that take no room on the disk: NUL bytes all through,
  // or after a first line of the right kind.
  const std::string zeros = placed.file("zeros");
  placed.write("zeros", "");
  std::filesystem::resize_file(zeros, std::uintmax_t{4} << 30);
  const std::string headed = placed.file("headed");
  placed.write("headed", "UCLA nets 1.0\n");
  std::filesystem::resize_file(headed, std::uintmax_t{4} << 30);
  const std::string import = "orvalen-kit import-bookshelf: ";
  const std::string nul1 = " line 1 holds a NUL byte: it is no text file\n";
  auto importing = [&](const std::string& nodes, const std::string& nets) {
    return std::vector<std::string>{
        "import-bookshelf",  "--nodes", nodes, "--nets", nets, "-o", placed.file("x.net"), "--map",
        placed.file("x.map")};
  };
  const std::vector<BigCase> cases = {
      {importing(zeros, placed.file("d.nets")), import + zeros + nul1},
      {importing(placed.file("d.nodes"), headed),
       import + headed + " line 2 holds a NUL byte: it is no text file\n"},
      {importing("/dev/zero", placed.file("d.nets")),
       import + "cannot read /dev/zero: it is a device, not a file\n"},
      {{"import-bookshelf", zeros}, import + zeros + nul1},
      {{"export-pl", placed.file("p.net"), zeros, "--map", placed.file("p.map")},
       "orvalen-kit export-pl: " + zeros + nul1},
      {{"export-pl", placed.file("p.net"), placed.file("p.report"), "--map", zeros},
       "orvalen-kit export-pl: " + zeros + nul1},
      {{"draw", zeros, placed.file("p.report"), "-o", placed.file("p.svg")},
       "orvalen-kit draw: cannot use the netlist " + zeros +
           ": line 1 holds a NUL byte: it is no text file\n"},
  };
  EXPECT_EXIT(runWithLittleMemory(cases), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace orvalen::kit
