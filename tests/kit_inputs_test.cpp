// What orvalen-kit reads, checked against the formats: every input that does
// not follow its format, or does not fit the others, is refused with its
// status and the exact message; inputs of any size are read in bounded memory.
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
#include "design/netlist_conversion.h"
#include "design/report.h"
#include "kit_support.h"
#include "netlist/netlist_reader.h"

namespace orvalen::kit {
namespace {

// ---- Bookshelf designs -------------------------------------------------

// The files of a design; `wts` is none for a design without a .wts file.
struct Design {
  std::string nodes;
  std::string nets;
  std::optional<std::string> wts;
};

// Three movable nodes a, b, c on two nets n1 (a b) and n2 (b c).
const std::string kNodes = "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n";
// A NetDegree line opens a net, and the pin lines up to the next one belong to it. Node b is on
// both nets, so its cell line names two different nets, while a and c have one net and name it
// twice.
const std::string kNets =
    "UCLA nets 1.0\nNetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n c B\n";
// Three cells make 2 columns; every net weighs 1 without a .wts file.
const std::string kNetlist = "8\nN1 1\nN2 1\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n";
// Cells are numbered in the order of the .nodes file, counting only the nodes that become cells:
// where c is a terminal, a later d gets the number 3.
const std::string kMap = "1 a\n2 b\n3 c\n";

struct Imported {
  Result result;
  // None when the command left no such file, which is what the tests of refused designs look for.
  std::optional<std::string> netlist;
  std::optional<std::string> map;
  // The summary lines that depend on the design's oddities: the weights (but
  // for the line of a design without a .wts file) and the notes.
  std::vector<std::string> remarks;
};

// Writes the design under fixed names, runs import-bookshelf on it and collects what came out. It
// checks nothing itself, so it serves designs that import and designs that are refused. The
// caller's folder must be fresh, or an output file of an earlier run could be taken for one of
// this run.
Imported importDesign(const Folder& folder, const Design& design) {
  folder.write("d.nodes", design.nodes);
  folder.write("d.nets", design.nets);
  std::vector<std::string> arguments = {
      "import-bookshelf",    "--nodes", folder.file("d.nodes"), "--nets",
      folder.file("d.nets"), "-o",      folder.file("d.net"),   "--map",
      folder.file("d.map")};
  // The option is passed only for a design with weights, since a file named on the command line
  // has to exist.
  if (design.wts) {
    folder.write("d.wts", *design.wts);
    arguments.insert(arguments.end(), {"--wts", folder.file("d.wts")});
  }
  // The order of these initializers matters: a braced list is evaluated from left to right, so the
  // command has run before its two output files are read.
  Imported imported{
      kit(arguments), readFile(folder.file("d.net")), mappedCells(folder.file("d.map")), {}};
  std::istringstream lines(imported.result.out);
  for (std::string line; std::getline(lines, line);) {
    // The line about a missing .wts file is dropped because it appears for a design without
    // weights however clean the rest is. The other lines about weights are kept, with the notes,
    // in the order they were printed.
    if (line.starts_with("note: ") ||
        (line.starts_with("weights") && line != "weights: no .wts file, every net weighs 1")) {
      imported.remarks.push_back(line);
    }
  }
  return imported;
}

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

TEST(KitInputs, BookshelfDesignsThatImport) {
  struct Case {
    const char* what;
    Design design;
    std::string netlist;
    std::string map;
    std::vector<std::string> remarks;
  };
  // The same note is expected once for each further line that lists a, up to the limit of five.
  const std::string twice = "note: node a is listed twice; the first counts";
  // Each case gives the files, the exact netlist and map, and the remarks in their order. In the
  // case of clamped weights, 1e300 and -1e999 end at the two limits and count as clamped only,
  // while 2.5 becomes 3 and is the one rounded weight. In the case of seven lines for a, six are
  // repeats: five are noted one by one and the sixth is counted in a closing note. A net that
  // reaches no cell gets no line in the netlist, as n2 does when its only pin names an unknown
  // node.
  const Case cases[] = {
      {"header counts without blanks around their colon",
       {"UCLA nodes 1.0\nNumNodes :3\nNumTerminals:0\n a 1 1\n b 1 1\n c 1 1\n",
        "UCLA nets 1.0\nNumNets: 2\nNumPins :4\nNetDegree:2 n1\n a B\n b B\nNetDegree :2 n2\n"
        " b B\n c B\n",
        std::nullopt},
       kNetlist,
       kMap,
       {}},
      {"header counts that do not hold are noted",
       {"UCLA nodes 1.0\nNumNodes:4\n a 1 1\n b 1 1\n c 1 1\n",
        "UCLA nets 1.0\nNumPins : 5\n" + kNets.substr(kNets.find('\n') + 1), std::nullopt},
       kNetlist,
       kMap,
       {"note: NumNodes says 4, the file has 3", "note: NumPins says 5, the file has 4"}},
      {"'NetDegree: 2 b' starts a net named b",
       {kNodes, "UCLA nets 1.0\nNetDegree : 2 n1\n a B\n b B\nNetDegree: 2 b\n b B\n c B\n",
        "UCLA wts 1.0\nb 7\n"},
       "8\nN1 1\nN2 7\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n",
       kMap,
       {"weights: 1 nets weighed by the .wts file, 1 weigh 1 (no name, or no weight for it)"}},
      {"weights beyond the 32-bit range are clamped, others rounded",
       {kNodes, kNets + "NetDegree : 2 n3\n c B\n a B\n",
        "UCLA wts 1.0\nn1 1e300\nn2 2.5\nn3 -1e999\n"},
       "8\nN1 2147483647\nN2 3\nN3 -2147483648\nC1 N1 N3\nC2 N1 N2\nC3 N2 N3\n",
       kMap,
       {"weights: 3 nets weighed by the .wts file, 0 weigh 1 (no name, or no weight for it)",
        "weights rounded to whole numbers: 1",
        "weights beyond the 32-bit range, clamped to -2147483648 or 2147483647: 2"}},
      {"a net weighed twice keeps its first weight",
       {kNodes, kNets, "UCLA wts 1.0\nn1 4\nn1 9\n"},
       "8\nN1 4\nN2 1\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n",
       kMap,
       {"weights: 1 nets weighed by the .wts file, 1 weigh 1 (no name, or no weight for it)",
        "note: net n1 is weighed twice; the first weight counts"}},
      // The terminal line of a repeated name counts for nothing, also not
      // toward NumTerminals.
      {"a repeated name whose second line is a terminal",
       {"UCLA nodes 1.0\nNumTerminals : 0\n a 1 1\n b 1 1\n c 1 1\n a 2 2 terminal\n", kNets,
        std::nullopt},
       kNetlist,
       kMap,
       {twice}},
      {"notes of one kind beyond five are counted",
       {"UCLA nodes 1.0\n" + repeated(" a 1 1\n", 7) + " b 1 1\n c 1 1\n", kNets, std::nullopt},
       kNetlist,
       kMap,
       {twice, twice, twice, twice, twice, "note: and 1 more nodes listed twice"}},
      {"NetDegree counts that do not hold, counted beyond five",
       {kNodes, "UCLA nets 1.0\n" + repeated("NetDegree : 3\n a B\n b B\n", 7), std::nullopt},
       // a and b keep their first five nets: nets 6 and 7 reach no cell.
       "8\nN1 1\nN2 1\nN3 1\nN4 1\nN5 1\nC1 N1 N2 N3 N4 N5\nC2 N1 N2 N3 N4 N5\n",
       "1 a\n2 b\n",
       {"note: net 1 (line 2) has NetDegree 3 but 2 pins",
        "note: net 2 (line 5) has NetDegree 3 but 2 pins",
        "note: net 3 (line 8) has NetDegree 3 but 2 pins",
        "note: net 4 (line 11) has NetDegree 3 but 2 pins",
        "note: net 5 (line 14) has NetDegree 3 but 2 pins",
        "note: and 2 more nets whose NetDegree does not hold"}},
      {"pins of unknown nodes are counted in one note",
       {kNodes, "UCLA nets 1.0\nNetDegree : 3 n1\n a B\n zz B\n b B\nNetDegree : 1 n2\n yy B\n",
        std::nullopt},
       "8\nN1 1\nC1 N1 N1\nC2 N1 N1\n",
       "1 a\n2 b\n",
       {"note: 2 pin lines name no node of the .nodes file (the first: zz on line 4); they were "
        "left out"}},
      {"line ends with carriage returns, offsets with or without blanks at the colon",
       {"UCLA nodes 1.0\r\n a 1 1\r\n b 1.5 2e1\r\n c .5 1. terminal_NI\r\n d 1 1\r\n",
        "UCLA nets 1.0\r\nNetDegree : 3 n1\r\n a B: 0.5 -0.5\r\n b I :1 1\r\n c O\r\n"
        "NetDegree : 2\r\n d B : +1 -2\r\n b B\r\n",
        "UCLA wts 1.0\r\nn1 2\r\n"},
       "8\nN1 2\nN2 1\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n",
       "1 a\n2 b\n3 d\n",
       {"weights: 1 nets weighed by the .wts file, 1 weigh 1 (no name, or no weight for it)"}},
      // A map line "3 c\r" would read back as "3 c": no name may keep one.
      {"stray carriage returns and form feeds are blanks, also at the end without a line feed",
       {"UCLA nodes 1.0\r\r\n a\r1 1\r\r\n b 1 1\f\n c 1 1\r\r",
        "UCLA nets 1.0\nNetDegree :\r2 n1\n a B\r\r\n b\rB\nNetDegree : 2 n2\n b B\n c B\r\r",
        std::nullopt},
       kNetlist,
       kMap,
       {}},
  };
  for (const Case& c : cases) {
    // A folder for each case keeps a .wts file or an output of one design away from the next.
    Folder folder;
    const Imported imported = importDesign(folder, c.design);
    // The error text is shown on failure, and the test stops here because the files of a failed
    // import would say nothing more.
    ASSERT_EQ(imported.result.status, 0) << c.what << "\n" << imported.result.err;
    EXPECT_EQ(imported.result.err, "") << c.what;
    // A missing file compares unequal to the expected text, so this also fails when nothing was
    // written.
    EXPECT_EQ(imported.netlist, c.netlist) << c.what;
    EXPECT_EQ(imported.map, c.map) << c.what;
    EXPECT_EQ(imported.remarks, c.remarks) << c.what;
  }
}

TEST(KitInputs, BookshelfDesignsThatAreRefused) {
  // One fault for each case, with the rest of the design valid, so the message can only come from
  // that fault. An empty third member of the design means that it has no .wts file.
  struct Case {
    const char* what;
    Design design;
    std::string err;  // "{nodes}", "{nets}", "{wts}" stand for the files' paths
  };
  const std::string nodesHead = "UCLA nodes 1.0\n";
  const std::string netsHead = "UCLA nets 1.0\n";
  // The text with the NUL byte is built with its length, 20, because a string made from a plain
  // literal would end before that byte. The long line has 70000 characters against a bound of
  // 65536. The last design is well formed in both files: a is a terminal and b is on no net, so no
  // cell remains, and the message names no file.
  const Case cases[] = {
      {"a NetDegree of 1e9",
       {kNodes, netsHead + "NetDegree : 1e9 n5\n a B\n", std::nullopt},
       "{nets} line 2: expected a whole number after 'NetDegree :', not '1e9'"},
      {"NumPins of 1e9",
       {kNodes, netsHead + "NumPins : 1e9\n", std::nullopt},
       "{nets} line 2: expected a whole number after 'NumPins :', not '1e9'"},
      {"a header count without its colon",
       {nodesHead + "NumNodes 3\n a 1 1\n", kNets, {}},
       "{nodes} line 2: expected 'NumNodes : COUNT', not 'NumNodes 3'"},
      {"a negative header count",
       {nodesHead + "NumNodes : -3\n a 1 1\n", kNets, {}},
       "{nodes} line 2: expected a whole number after 'NumNodes :', not '-3'"},
      {"a header count given twice",
       {kNodes, netsHead + "NumNets : 2\nNumNets : 2\n", {}},
       "{nets} line 3: a second 'NumNets' line"},
      {"a .nodes without its header line",
       {" a 1 1\n b 1 1\n", kNets, {}},
       "{nodes} line 1: expected the header line 'UCLA nodes 1.0', not 'a 1 1'"},
      {"an empty .nodes", {"", kNets, {}}, "{nodes} holds no header line 'UCLA nodes 1.0'"},
      {"a .nodes with no node",
       {nodesHead + "# only a comment\nNumNodes : 0\n", kNets, {}},
       "{nodes} lists no node"},
      {"a .nets with the header of a .nodes",
       {kNodes, kNodes, {}},
       "{nets} line 1: expected the header line 'UCLA nets 1.0', not 'UCLA nodes 1.0'"},
      {"a width that is no number",
       {nodesHead + " a 1x 1\n", kNets, {}},
       "{nodes} line 2: expected a number of at least 0 for the width of a, not '1x'"},
      {"a height that is a word",
       {nodesHead + " a 1 inf\n", kNets, {}},
       "{nodes} line 2: expected a number of at least 0 for the height of a, not 'inf'"},
      {"a height below 0",
       {nodesHead + " a 1 -1\n", kNets, {}},
       "{nodes} line 2: expected a number of at least 0 for the height of a, not '-1'"},
      {"a misspelt terminal",
       {nodesHead + " a 1 1 termnal\n", kNets, {}},
       "{nodes} line 2: expected 'terminal' or 'terminal_NI' after the height, not 'termnal'"},
      {"a node line without its height",
       {nodesHead + " a 1\n", kNets, {}},
       "{nodes} line 2: expected 'NAME WIDTH HEIGHT [terminal]', not 'a 1'"},
      {"a NUL byte in the .nets",
       {kNodes, netsHead + std::string("NetDegree : 1\n a\0 B\n", 20), {}},
       "{nets} line 3 holds a NUL byte: it is no text file"},
      {"a line beyond the bound",
       {kNodes, netsHead + std::string(70000, 'x') + "\n", {}},
       "{nets} line 2 is longer than 65536 characters"},
      {"a NetDegree line without its colon",
       {kNodes, netsHead + "NetDegree 2 n1\n", {}},
       "{nets} line 2: expected 'NetDegree : COUNT [NAME]', not 'NetDegree 2 n1'"},
      {"a NetDegree line with a word too many",
       {kNodes, netsHead + "NetDegree : 2 n1 x\n", {}},
       "{nets} line 2: expected 'NetDegree : COUNT [NAME]', not 'NetDegree : 2 n1 x'"},
      {"a pin without its direction",
       {kNodes, netsHead + "NetDegree : 1\n a\n", {}},
       "{nets} line 3: expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not 'a'"},
      {"a pin with one offset",
       {kNodes, netsHead + "NetDegree : 1\n a B : 1\n", {}},
       "{nets} line 3: expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not 'a B : 1'"},
      {"a pin before the first net",
       {kNodes, netsHead + " a B\nNetDegree : 1\n b B\n", {}},
       "{nets} line 2: a pin line before the first 'NetDegree' line"},
      {"a .wts line with a word too many",
       {kNodes, kNets, "UCLA wts 1.0\nn1 3 extra\n"},
       "{wts} line 2: expected 'NAME WEIGHT', not 'n1 3 extra'"},
      {"a weight that is no number",
       {kNodes, kNets, "UCLA wts 1.0\nn1 nan\n"},
       "{wts} line 2: expected a number for the weight of n1, not 'nan'"},
      {"a .wts without its header line",
       {kNodes, kNets, "n1 3\n"},
       "{wts} line 1: expected the header line 'UCLA wts 1.0', not 'n1 3'"},
      {"no movable node on a net",
       {nodesHead + " a 1 1 terminal\n b 1 1\n", netsHead + "NetDegree : 1\n a B\n", {}},
       "the design has no movable node on a net, so it gives no cell to place"},
  };
  for (const Case& c : cases) {
    Folder folder;
    const Imported imported = importDesign(folder, c.design);
    std::string err = c.err;
    for (const char* part : {"nodes", "nets", "wts"}) {
      const std::string key = std::string("{") + part + "}";
      // The messages are written before the folder exists, so the path is put in here. A message
      // without the key is left as it is.
      if (const std::size_t at = err.find(key); at != std::string::npos) {
        err.replace(at, key.size(), folder.file(std::string("d.") + part));
      }
    }
    // A refusal has status 1, as opposed to 2 for a wrong option, and prints nothing on standard
    // output.
    EXPECT_EQ(imported.result.status, 1) << c.what;
    EXPECT_EQ(imported.result.out, "") << c.what;
    EXPECT_EQ(imported.result.err, "orvalen-kit import-bookshelf: " + err + "\n") << c.what;
    // Neither output file may appear, so a refused design leaves no half of a netlist and map pair
    // behind.
    EXPECT_FALSE(imported.netlist) << c.what;
    EXPECT_FALSE(imported.map) << c.what;
  }
}

TEST(KitInputs, AuxFilesAndTheFilesTheyName) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  // A directory with the name of a weights file: it exists, so it is not merely missing, and yet
  // it cannot be read as a file.
  std::filesystem::create_directory(folder.file("folder.wts"));
  const std::string aux = folder.file("d.aux");
  struct Case {
    std::string aux;  // what the .aux holds
    int status;
    std::string err;                      // "{}" stands for the folder
    // Empty unless a case says otherwise, so that a case without notes also checks that none are
    // printed.
    std::vector<std::string> notes = {};  // likewise
  };
  // The files in the .aux line are told apart by their extensions, as the second good case shows
  // by naming the .nets file first. Its comment and its blank line are passed over. A file that is
  // named but absent gives a note only if the design can do without it: weights, positions and
  // rows can be missing, while a line that names no .nets file is an error. The text with the NUL
  // byte has 36 characters, counted by hand.
  const Case cases[] = {
      // Suites ship .aux files that name files they do not hold.
      {"RowBasedPlacement: d.nodes d.nets d.wts d.pl d.scl\n",
       0,
       "",
       {"note: the .aux file names {}/d.wts, which is not there; every net weighs 1",
        "note: the .aux file names {}/d.pl, which is not there; the fixed nodes have no position",
        "note: the .aux file names {}/d.scl, which is not there; the design has no rows"}},
      {"# a comment\n\nRowBasedPlacement :d.nets d.nodes\n", 0, ""},
      {"RowBasedPlacement : d.nodes d.nets\nRowBasedPlacement : d.nodes d.nets\n", 1,
       "{}/d.aux line 2: expected one line 'RowBasedPlacement : FILES', not 'RowBasedPlacement : "
       "d.nodes d.nets'"},
      {"d.nodes d.nets\n", 1,
       "{}/d.aux line 1: expected one line 'RowBasedPlacement : FILES', not 'd.nodes d.nets'"},
      {"RowBasedPlacement : d.nodes d.nets d.nodes\n", 1,
       "{}/d.aux line 1: names two .nodes files"},
      {"RowBasedPlacement : d.nodes d.pl\n", 1, "{}/d.aux names no .nets file"},
      {"RowBasedPlacement : d.nodes d.nets folder.wts\n", 1,
       "cannot read {}/folder.wts: it is a directory"},
      {std::string("RowBasedPlacement : d.nodes d.nets\0\n", 36), 1,
       "{}/d.aux line 1 holds a NUL byte: it is no text file"},
  };
  for (const Case& c : cases) {
    // The folder serves all the cases, and only the .aux file is replaced between them.
    folder.write("d.aux", c.aux);
    const Result r =
        kit({"import-bookshelf", aux, "-o", folder.file("d.net"), "--map", folder.file("d.map")});
    // Puts the folder's path in place of the first {} and returns a text without one unchanged, so
    // it also serves the empty message of the good cases.
    const auto inFolder = [&](std::string text) {
      if (const std::size_t at = text.find("{}"); at != std::string::npos) {
        text.replace(at, 2, std::filesystem::path(aux).parent_path().string());
      }
      return text;
    };
    const std::string err = inFolder(c.err);
    EXPECT_EQ(r.status, c.status) << c.aux;
    EXPECT_EQ(r.err, err.empty() ? "" : "orvalen-kit import-bookshelf: " + err + "\n") << c.aux;
    // The netlist is the same whichever form of the .aux file led to the design, since neither the
    // order of the names nor the absent files change it.
    if (c.status == 0) {
      EXPECT_EQ(readFile(folder.file("d.net")), kNetlist) << c.aux;
    }
    std::vector<std::string> notes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("note: ")) {
        notes.push_back(line);
      }
    }
    std::vector<std::string> expected;
    for (const std::string& note : c.notes) {
      expected.push_back(inFolder(note));
    }
    EXPECT_EQ(notes, expected) << c.aux;
  }
  // Files given one by one must be there: the user asked for them.
  for (const auto& [wts, reason] :
       {std::pair{folder.file("folder.wts"), std::string("it is a directory")},
        std::pair{folder.file("missing.wts"), std::string("No such file or directory")}}) {
    // Here a missing weights file is an error, while the .aux file above only gets a note for it.
    // The outputs have a new name, x.net, because d.net is already there from the cases before and
    // could not show that nothing was written.
    const Result r =
        kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
             "--wts", wts, "-o", folder.file("x.net"), "--map", folder.file("x.map")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orvalen-kit import-bookshelf: cannot read " + wts + ": " + reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.net")));
  }
}

// The rows and the placement of a design, read as strictly as its other files.
TEST(KitInputs, RowsAndPlacementsThatAreRefused) {
  const std::string row =
      "CoreRow Horizontal\n Coordinate : 0\n Height : 16\n Sitewidth : 1\n Sitespacing : 1\n"
      " SubrowOrigin : 0 NumSites : 10\nEnd\n";
  struct Case {
    const char* what;
    std::string scl;  // of d.scl, "{s}" in the message
    std::string pl;   // of d.pl, "{p}" in the message
    std::string err;
  };
  const std::string scl = "UCLA scl 1.0\n";
  const std::string pl = "UCLA pl 1.0\n";
  const Case cases[] = {
      {"rows without their header", row, pl,
       "{s} line 1: expected the header line 'UCLA scl 1.0', not 'CoreRow Horizontal'"},
      {"a row that is not horizontal", scl + "CoreRow Vertical\nEnd\n", pl,
       "{s} line 2: expected 'CoreRow Horizontal', not 'CoreRow Vertical'"},
      {"a row without its end", scl + "CoreRow Horizontal\n Coordinate : 0\n", pl,
       "{s} ends inside the row that starts on line 2: no 'End'"},
      {"a row without its coordinate",
       scl + "CoreRow Horizontal\n Height : 16\n Sitewidth : 1\n SubrowOrigin : 0 NumSites : 9\n"
             "End\n",
       pl, "{s} line 6: the row that starts on line 2 has no Coordinate"},
      {"sites 0 apart",
       scl + "CoreRow Horizontal\n Coordinate : 0\n Height : 16\n Sitespacing : 0\n"
             " SubrowOrigin : 0 NumSites : 9\nEnd\n",
       pl,
       "{s} line 7: the row that starts on line 2 needs a height, a site width and a site spacing "
       "above 0"},
      {"a count of sites that is no whole number",
       scl + "CoreRow Horizontal\n SubrowOrigin : 0 NumSites : 1.5\nEnd\n", pl,
       "{s} line 3: expected a whole number for NumSites, not '1.5'"},
      {"a key no row has", scl + "CoreRow Horizontal\n Width : 3\nEnd\n", pl,
       "{s} line 3: expected a row's Coordinate, Height, Sitewidth, Sitespacing, Siteorient, "
       "Sitesymmetry or SubrowOrigin, not 'Width : 3'"},
      {"a position that is no number", scl + row, pl + " a 1x 0\n",
       "{p} line 2: expected 'NAME X Y [: ORIENTATION] [/FIXED]', not 'a 1x 0'"},
      {"an orientation that is none", scl + row, pl + " a 1 0 : Q\n",
       "{p} line 2: expected 'NAME X Y [: ORIENTATION] [/FIXED]', not 'a 1 0 : Q'"},
      {"a placement without its header", scl + row, " a 1 0 : N\n",
       "{p} line 1: expected the header line 'UCLA pl 1.0', not 'a 1 0 : N'"},
  };
  for (const Case& c : cases) {
    Folder folder;
    folder.write("d.nodes", kNodes);
    folder.write("d.nets", kNets);
    folder.write("d.scl", c.scl);
    folder.write("d.pl", c.pl);
    const Result r =
        kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
             "--scl", folder.file("d.scl"), "--pl", folder.file("d.pl"), "-o", folder.file("d.net"),
             "--map", folder.file("d.map")});
    // Each message starts with {s} or {p}, both three characters long, so one replacement at
    // position 0 serves both. A new case has to begin its message in the same way.
    std::string err = c.err;
    const bool inRows = err.starts_with("{s}");
    err.replace(0, 3, folder.file(inRows ? "d.scl" : "d.pl"));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "orvalen-kit import-bookshelf: " + err + "\n") << c.what;
    // The netlist must not be written although the nodes and nets alone would give one.
    EXPECT_FALSE(readFile(folder.file("d.net"))) << c.what;
  }
}

// Suites give a row's site width or its spacing alone: each stands for the
// other.
TEST(KitInputs, RowsGiveTheirSiteWidthOrSpacingAlone) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  // The first row gives only a Sitewidth of 2, the second only a Sitespacing of 3. The second also
  // starts at -6, as an origin may be negative.
  folder.write("d.scl",
               "UCLA scl 1.0\nCoreRow Horizontal\n Coordinate : 0\n Height : 16\n Sitewidth : 2\n"
               " SubrowOrigin : 0 NumSites : 10\nEnd\nCoreRow Horizontal\n Coordinate : 16\n"
               " Height : 16\n Sitespacing : 3\n SubrowOrigin : -6 NumSites : 7\nEnd\n");
  const Result r = kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets",
                        folder.file("d.nets"), "--scl", folder.file("d.scl"), "-o",
                        folder.file("d.net"), "--map", folder.file("d.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto map = readFile(folder.file("d.map"));
  ASSERT_TRUE(map);
  // The fields are Y, height, site width, site spacing, first X and count of sites, so 2 2 and 3 3
  // show the missing value filled in from the given one. The line feed in front ties the match to
  // the start of a line, and the two rows must stand together in the order of the file.
  EXPECT_NE(map->find("\nrow 0 16 2 2 0 10\nrow 16 16 3 3 -6 7\n"), std::string::npos) << *map;
}

// What a placement says of nodes the design does not know, or places twice,
// is noted; a node it fixes is left out like a terminal.
TEST(KitInputs, PlacementsWithOddLinesAreNoted) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  folder.write("d.pl", "UCLA pl 1.0\n a 0 0\n zz 1 1 : N\n a 2 2 : N\n c 7.50 3 : E /FIXED\n");
  const Result r =
      kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
           "--pl", folder.file("d.pl"), "-o", folder.file("d.net"), "--map", folder.file("d.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string p = folder.file("d.pl");
  EXPECT_NE(r.out.find("note: 1 lines of " + p +
                       " place a node placed before (the first: a on line 4); the first line "
                       "counts\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note: 1 lines of " + p +
                       " name no node of the .nodes file (the first: zz on line 3); they were "
                       "passed over\n"),
            std::string::npos)
      << r.out;
  // c is fixed: a and b remain, on n1 (a b) and n2 (b alone).
  EXPECT_EQ(readFile(folder.file("d.net")), "8\nN1 1\nN2 1\nC1 N1 N1\nC2 N1 N2\n");
  // With a placement the map has its longer form, which begins with a line of its own kind and
  // gives the sizes. The fixed node has no cell number but keeps its position, orientation and
  // mark, and 7.50 is not shortened to 7.5.
  EXPECT_EQ(readFile(folder.file("d.map")),
            "orvalen-kit map 2\ncell 1 a 1 1\ncell 2 b 1 1\nfixed c 1 1 node 7.50 3 E /FIXED\n");
}

// A design of `cells` cells on five nets of their own each, every net of
// the largest weight the netlist holds.
BookshelfDesign heavyDesign(int cells) {
  BookshelfDesign design;
  design.hasWeights = true;
  for (int c = 0; c < cells; ++c) {
    // Node c is at index c, which the pins below rely on, since a pin names its node by index.
    design.nodes.push_back({std::string("c").append(std::to_string(c)), 1, 1, false, false});
    for (int k = 0; k < 5; ++k) {
      // The names run on from cell to cell, cell 2 having n10 to n14, so no net is weighed twice
      // and each finds its own weight.
      const std::string name = std::string("n").append(std::to_string(5 * c + k));
      design.nets.push_back({name, {{c, 0, 0}}});
      design.weights.emplace_back(name, 2147483647.0);
    }
  }
  return design;
}

TEST(KitInputs, DesignsWhoseCostWouldExceed64Bits) {
  // A net of n cells spans at most 4 ((n - 1) + (columns - 1)); with every
  // weight 2^31 - 1 the bound on the cost passes 2^63 (9.2e18) between 10,000
  // cells (50,000 nets x 40,392 x 2^31: 4.3e18) and 15,000 (75,000 x 60,484 x
  // 2^31: 9.7e18).
  for (const auto& [cells, converts] : {std::pair{10000, true}, std::pair{15000, false}}) {
    // The factors come from 100 columns for 10,000 cells, 4 x (9,999 + 99) = 40,392, and from 123
    // columns for 15,000, 4 x (14,999 + 122) = 60,484. The nets of this design hold one cell each
    // and would cost nothing in a real placement. The refusal rests on the bound, which takes a
    // net to reach over all the cells.
    std::string error;
    const auto conversion = convertToNetlist(heavyDesign(cells), 0, error);
    EXPECT_EQ(conversion.has_value(), converts) << cells;
    EXPECT_EQ(error, converts ? ""
                              : "the design's net weights would make the cost of a placement "
                                "exceed the 64-bit range")
        << cells;
  }
}

// ---- Options ------------------------------------------------------------

TEST(KitInputs, OptionNumbersAreWholeNumbersInRange) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string nets = "--nets takes a whole number from 0 to 2147483647";
  const std::string width = "--width takes a whole number from 4 to 2147483647";
  // The files n and r need not exist: an option's number is checked, and refused with status 2,
  // before an input is opened.
  const std::vector<std::string> draw = {"draw", "n", "r", "-o", "x.svg"};
  const std::vector<std::string> import = {"import-bookshelf", "--nodes", folder.file("d.nodes"),
                                           "--nets", folder.file("d.nets")};
  // Both lists are taken by value, so the two base command lines stay unchanged from case to case.
  auto with = [](std::vector<std::string> arguments, std::vector<std::string> more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The upper limit is 2^31 - 1, and 2147483648 is the first number beyond it. The number of
  // twenty nines does not fit in 64 bits either and must be refused, not wrapped. A sign, a blank,
  // a fraction or a trailing letter is refused too, although common conversion functions would
  // accept some of them. An option given twice is an error even if both values agree, and also
  // when one is written with an equals sign.
  const Case cases[] = {
      {with(draw, {"--nets", "abc"}), nets},
      {with(draw, {"--nets", "2x"}), nets},
      {with(draw, {"--nets", ""}), nets},
      {with(draw, {"--nets", "-1"}), nets},
      {with(draw, {"--nets", "+2"}), nets},
      {with(draw, {"--nets", "2147483648"}), nets},
      {with(draw, {"--nets=1.0"}), nets},
      {with(import, {"--width", "12x"}), width},
      {with(import, {"--width", "3"}), width},
      {with(import, {"--width", " 12"}), width},
      {with(import, {"--width", "99999999999999999999"}), width},
      {with(draw, {"--nets", "1", "--nets", "2"}), "option '--nets' is given twice"},
      {with(import, {"--width=8", "--width", "8"}), "option '--width' is given twice"},
  };
  for (const Case& c : cases) {
    const Result r = kit(c.arguments);
    // The command's name comes first in the arguments and appears twice in the message, in the
    // prefix and in the hint.
    const std::string command = c.arguments.front();
    EXPECT_EQ(r.status, 2) << c.arguments.back();
    EXPECT_EQ(r.err, "orvalen-kit " + command + ": " + c.err + "\nsee 'orvalen-kit " + command +
                         " --help'\n")
        << c.arguments.back();
  }
}

// ---- Reports, maps and netlists of export-pl and draw ---------------------

// Six cells on a lattice of 4 columns, placed by hand:
//   row 1: C2 C1 C3    row 2: C5 C4    row 3: C6
// Nets (weight): N1 (1) C1 C4; N2 (5) C3 C4; N3 (3) C2 C3 C6; N4 (2) C4 C6;
// N5 (0) C2 C5; N6 (4) C5 alone. Cost 4 + 5 * 8 + 3 * 16 + 2 * 8 = 108.
const std::string kPlacedNetlist =
    "16\nN1 1\nN2 5\nN3 3\nN4 2\nN5 0\nN6 4\n"
    "C1 N1 N1\nC2 N3 N5\nC3 N2 N3\nC4 N1 N2 N4\nC5 N5 N6\nC6 N3 N4\n";
const std::string kStart = "\n\n\nFinal Solution:\n";  // lines 1 to 4
const std::string kRows = "Row 1:    C2   C1   C3   \nRow 2:    C5   C4   \nRow 3:    C6   \n";
const std::string kTime = "\nRunning time of Orvalen: 0 seconds\t2 milliseconds.\n";
const std::string kPlacedReport = kStart + kRows + "\nCost of Final Solution: 108\n" + kTime;
const std::string kPlacedMap = "1 alpha\n2 beta\n3 gamma\n4 delta\n5 epsilon\n6 zeta\n";

// The hand placement's netlist, report and map, each replaceable.
class Placed {
 public:
  // Starts from a set of files that fit together. A test then overwrites one of them, so a refusal
  // can be laid to that file.
  Placed() {
    folder_.write("p.net", kPlacedNetlist);
    folder_.write("p.report", kPlacedReport);
    folder_.write("p.map", kPlacedMap);
  }
  std::string file(const std::string& name) const { return folder_.file(name); }
  void write(const std::string& name, const std::string& text) const { folder_.write(name, text); }
  // The .pl text comes back on standard output, as no output file is named.
  Result exportPl() const {
    return kit({"export-pl", file("p.net"), file("p.report"), "--map", file("p.map")});
  }
  // The drawing goes to p.svg, whose absence shows that a refused input left nothing behind.
  Result draw() const {
    return kit({"draw", file("p.net"), file("p.report"), "-o", file("p.svg")});
  }

 private:
  // Owns the files, so a Placed object has to outlive the use of the paths it returns.
  Folder folder_;
};

TEST(KitInputs, ReportsThatDoNotFitTheNetlist) {
  struct Case {
    const char* what;
    std::string report;
    std::string err;  // "{r}" and "{n}" stand for the report's and the netlist's paths
  };
  const std::string cost = "\nCost of Final Solution: 108\n";
  const Case cases[] = {
      {"a cell listed three times",
       kStart + "Row 1: C2 C1 C3\nRow 2: C5 C4 C1\nRow 3: C6 C1\n" + cost,
       "{r} line 6: the report places cell 1 twice (also on line 5)"},
      {"a cell missing", kStart + "Row 1: C2 C1 C3\nRow 2: C5 C4\n" + cost,
       "{r} does not fit the netlist {n}: the report does not place cell 6"},
      {"a row wider than the lattice", kStart + "Row 1: C2 C1 C3 C5 C4\nRow 2: C6\n" + cost,
       "{r} line 5: row 1 of the report holds more cells than the lattice's 4 columns"},
      {"a cell beyond the netlist's", kStart + kRows + "Row 4: C7\n" + cost,
       "{r} line 8: the report places cell 7, and the netlist has cells 1 to 6"},
      {"the cost of another placement", kStart + kRows + "\nCost of Final Solution: 120\n",
       "{r} does not fit the netlist {n}: the report's cost 120 is not the cost of its placement, "
       "108"},
      {"the report of another design",
       kStart + "Row 1:    C1   C2   \nRow 2:    C3   \n\nCost of Final Solution: 8\n",
       "{r} does not fit the netlist {n}: the report does not place cell 4"},
      {"bare row lines", kStart + repeated("Row 1:\n", 1000) + cost,
       "{r} line 5: row 1 holds no cell, and a report lists only the rows that do"},
      {"rows out of order", kStart + "Row 2: C2 C1 C3\n" + cost,
       "{r} line 5: expected 'Row 1:' or 'Cost of Final Solution:', not 'Row 2: C2 C1 C3'"},
      {"an entry that is no cell", kStart + "Row 1: C2 C1x C3\n" + cost,
       "{r} line 5: expected a cell such as 'C1', not 'C1x'"},
      {"cell 0", kStart + "Row 1: C0\n" + cost,
       "{r} line 5: expected a cell such as 'C1', not 'C0'"},
      {"a cost that is no number", kStart + kRows + "\nCost of Final Solution: 108x\n",
       "{r} line 9: expected a whole number after 'Cost of Final Solution:', not '108x'"},
      {"two reports one after the other", kPlacedReport + kPlacedReport,
       "{r} line 15: nothing but the running time follows the cost, not 'Final Solution:'"},
      {"no cost line", kStart + kRows, "{r} holds no line 'Cost of Final Solution:'"},
      {"no rows", kStart + cost, "{r} line 6: the report places no cell"},
      {"no report at all", "orvalen was never run\n",
       "{r} holds no final report: no line 'Final Solution:'"},
      {"a NUL byte", kStart + std::string("Row 1: C2\0", 10) + "\n" + cost,
       "{r} line 5 holds a NUL byte: it is no text file"},
  };
  for (const Case& c : cases) {
    Placed placed;
    placed.write("p.report", c.report);
    std::string err = c.err;
    // A message may hold both paths, so both keys are tried, and a key that does not occur changes
    // nothing.
    for (const auto& [key, path] : {std::pair{std::string("{r}"), placed.file("p.report")},
                                    std::pair{std::string("{n}"), placed.file("p.net")}}) {
      if (const std::size_t at = err.find(key); at != std::string::npos) {
        err.replace(at, key.size(), path);
      }
    }
    const Result exported = placed.exportPl();
    EXPECT_EQ(exported.status, 1) << c.what;
    EXPECT_EQ(exported.out, "") << c.what;
    EXPECT_EQ(exported.err, "orvalen-kit export-pl: " + err + "\n") << c.what;
    const Result drawn = placed.draw();
    EXPECT_EQ(drawn.status, 1) << c.what;
    // The two commands refuse a report in the same words, with only the command's name in front
    // differing.
    EXPECT_EQ(drawn.err, "orvalen-kit draw: " + err + "\n") << c.what;
    EXPECT_FALSE(std::filesystem::exists(placed.file("p.svg"))) << c.what;
  }
}

// The same checks on reports as they stand in memory, not bounded by a reader.
TEST(KitInputs, ReportMismatchOnItsOwn) {
  std::ostringstream warnings;
  const Netlist netlist = loadNetlistText(kPlacedNetlist, warnings);
  struct Case {
    FinalReport report;
    // None for a report that fits. The second case adds up to 12 + 20 + 24 + 24 = 80, so a stated
    // cost of 81 must be refused.
    std::optional<std::string> mismatch;
  };
  // Cells 1 to 4 in row 1 and 5, 6 in row 2: N1 spans 3 columns (12), N2 1
  // (4 x 5), N3 1 column and 1 row (8 x 3), N4 2 columns and 1 row (12 x 2).
  const Case cases[] = {
      {{{{2, 1, 3}, {5, 4}, {6}}, 108}, std::nullopt},
      {{{{1, 2, 3, 4}, {5, 6}}, 80}, std::nullopt},
      {{{{1, 2, 3, 4}, {5, 6}}, 81}, "the report's cost 81 is not the cost of its placement, 80"},
      {{{{2, 1, 3}, {5, 4, 1}, {6}}, 108}, "the report places cell 1 twice"},
      {{{{2, 1, 3, 5, 4}, {6}}, 108},
       "row 1 of the report holds 5 cells, and the lattice has 4 columns"},
      {{{{2, 1, 3}, {5, 4}}, 108}, "the report does not place cell 6"},
      {{{{2, 1, 3}, {5, 4}, {6, 7}}, 108},
       "the report places cell 7, and the netlist has cells 1 to 6"},
      {{{{2, 1, 3}, {5, 4}, {6, 0}}, 108},
       "the report places cell 0, and the netlist has cells 1 to 6"},
      {{{{2, 1, 3}, {}, {5, 4}, {6}}, 108}, "row 2 of the report holds no cell"},
  };
  for (const Case& c : cases) {
    // Here the rows are checked without the line numbers a reader would add, so the messages speak
    // of rows and cells only. A cell number of 0 or 7 has to be caught by this function itself.
    EXPECT_EQ(reportMismatch(c.report, netlist), c.mismatch) << c.report.cost;
  }
  // A netlist with cells 1 and 3 has no cell 2, so even a report that lists just those two is
  // answered with the fault of the netlist.
  const Netlist gap = loadNetlistText("16\nN1 1\nC1 N1 N1\nC3 N1 N1\n", warnings);
  EXPECT_EQ(reportMismatch({{{1, 3}}, 8}, gap),
            "the netlist cannot be placed: it has no cell 2 that finds a slot");
}

TEST(KitInputs, ReportsThatFitInAnyOfTheirForms) {
  const std::string cost = "\nCost of Final Solution: 108\n";
  // The forms differ in what may vary around the same rows and cost: a missing running time, a
  // warning ahead of the report, carriage returns at the line ends, tabs between the entries, and
  // blanks around the cost.
  const std::string forms[] = {
      kPlacedReport,
      kStart + kRows + cost,  // no running time
      "Danger Pelmark! Nets not defined in order\n" + kPlacedReport,
      "\r\n\r\n\r\nFinal Solution:\r\nRow 1: C2 C1 C3\r\nRow 2: C5 C4\r\nRow 3: C6\r\n\r\n"
      "Cost of Final Solution: 108\r\n",
      kStart + "Row 1:\tC2 C1\tC3\nRow 2: C5 C4\nRow 3: C6\nCost of Final Solution:   108  \n\n",
  };
  for (const std::string& report : forms) {
    Placed placed;
    placed.write("p.report", report);
    const Result exported = placed.exportPl();
    EXPECT_EQ(exported.status, 0) << report << exported.err;
    // The order is that of the report, row by row, and both axes step by 4. Cell 4, delta, is
    // second in row 2 and so stands at 4 4. The same text is expected from all the forms, which
    // shows that their differences leave no trace.
    EXPECT_EQ(exported.out,
              "UCLA pl 1.0\n# placed by orvalen, cost 108\n\nbeta 0 0 : N\nalpha 4 0 : N\n"
              "gamma 8 0 : N\nepsilon 0 4 : N\ndelta 4 4 : N\nzeta 0 8 : N\n")
        << report;
    EXPECT_EQ(placed.draw().status, 0) << report;
  }
}

// What the core writes, the reader reads back as the rows and cost it was
// given: entries of every width, labels that outgrow their column, the cost at
// both ends of its range, the running time after it.
TEST(KitInputs, ReportsTheCoreWritesReadBack) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int32_t>> rows;
    std::int64_t cost;
    // The two numbers are the largest cell and the columns: the first case reaches cell 55555 with
    // three cells in its widest row. The case of cell 2147483647 gives no bounds and is read
    // without them only.
    std::optional<ReportBounds> bounds;  // of a netlist the report fits
  };
  std::vector<std::vector<std::int32_t>> tall(10000);
  for (std::size_t r = 0; r < tall.size(); ++r) {
    // One cell to a row, cell r + 1 in row r, so that the row labels grow to five digits.
    tall[r] = {static_cast<std::int32_t>(r) + 1};
  }
  const Case cases[] = {
      {"entries of one to five digits", {{4444, 1}, {22, 55555, 333}}, 52, {{55555, 3}}},
      {"the largest cell number", {{2147483647, 7}}, 0, std::nullopt},
      {"ten thousand rows", tall, -142, {{10000, 1}}},
      {"the lowest cost", {{1}}, INT64_MIN, {{1, 4}}},
      {"the highest cost", {{2, 1}}, INT64_MAX, {{2, 2}}},
  };
  for (const Case& c : cases) {
    std::ostringstream written;
    // The lowest cost is the awkward one for a reader: its magnitude, 2^63, does not fit in a
    // signed 64-bit number, so reading the digits first and negating them afterwards would
    // overflow.
    writeFinalReport(written, c.rows, c.cost);
    written << runningTimeLine({100, 900}, {102, 100});
    const std::string text = written.str();
    // Each text is read without bounds, and once more with them where the case has some, since
    // both ways must give the same report.
    std::vector<std::optional<ReportBounds>> readings = {std::nullopt};
    if (c.bounds) {
      readings.push_back(c.bounds);
    }
    for (const auto& bounds : readings) {
      // A new input for each reading, so that the second one starts again at the first line.
      TextInput input("r.report", text);
      std::string error;
      const auto report = readFinalReport(input, bounds, error);
      ASSERT_TRUE(report) << c.what << ": " << error;
      EXPECT_EQ(report->rows, c.rows) << c.what;
      EXPECT_EQ(report->cost, c.cost) << c.what;
    }
  }
}

TEST(KitInputs, MapsThatDoNotFit) {
  struct Case {
    const char* what;
    std::string map;
    std::string err;  // "{m}" stands for the map's path
  };
  const Case cases[] = {
      {"a number with letters after it", "1x alpha\n", "{m} line 1 is not 'number name'"},
      {"a number with a fraction", "1.5 a\n", "{m} line 1 is not 'number name'"},
      {"a number with a sign", "+1 alpha\n", "{m} line 1 is not 'number name'"},
      {"a word too many", kPlacedMap + "2 b extra\n", "{m} line 7 is not 'number name'"},
      {"a name the .pl would read as a comment", "1 #alpha\n", "{m} line 1 is not 'number name'"},
      {"a number named twice", "1 alpha\n2 beta\n2 gamma\n",
       "{m} line 3 names cell 2 again (first on line 2)"},
      {"a name given twice", "1 alpha\n\n2 beta\n3 alpha\n",
       "{m} line 4 names node alpha again (for cell 1 on line 1)"},
      {"a cell beyond the netlist's", kPlacedMap + "7 eta\n",
       "{m} line 7 names cell 7, and the netlist has cells 1 to 6"},
      {"a cell without a name", "1 alpha\n2 beta\n3 gamma\n5 epsilon\n6 zeta\n",
       "the map {m} names no node for cell 4"},
      {"a carriage return inside a name", "1 alpha\n2 be\rta\n", "{m} line 2 is not 'number name'"},
      {"a line of no kind in a map of the design", "orvalen-kit map 2\nbox alpha 1 1\n",
       "{m} line 2 is not 'cell|free|fixed NAME ...'"},
      {"a node of the design named twice",
       "orvalen-kit map 2\ncell 1 alpha 1 1\n\nfree alpha 2 2\n",
       "{m} line 4 names node alpha again (for cell 1 on line 2)"},
      {"a row whose sites stand 0 apart", "orvalen-kit map 2\nrow 0 16 1 0 0 10\n",
       "{m} line 2 is not 'row Y HEIGHT SITEWIDTH SITESPACING X0 SITES'"},
      {"a fixed node with a mark of no kind",
       "orvalen-kit map 2\nfixed p 1 1 terminal 0 0 N /LOCKED\n",
       "{m} line 2 is not 'fixed NAME WIDTH HEIGHT KIND X Y ORIENTATION MARK'"},
      {"a NUL byte", std::string("1 alpha\n2 be\0ta\n", 16),
       "{m} line 2 holds a NUL byte: it is no text file"},
  };
  for (const Case& c : cases) {
    Placed placed;
    placed.write("p.map", c.map);
    std::string err = c.err;
    // Each message must hold {m}: without it the search finds nothing, and replace throws for a
    // position beyond the end.
    err.replace(err.find("{m}"), 3, placed.file("p.map"));
    const Result r = placed.exportPl();
    EXPECT_EQ(r.status, 1) << c.what;
    // The placement is written only once the map is accepted, so standard output stays empty even
    // if the fault is on the last line.
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "orvalen-kit export-pl: " + err + "\n") << c.what;
  }
}

TEST(KitInputs, NetlistsThatExportAndDrawRefuse) {
  struct Case {
    const char* what;
    // The cases with a text are written to p.net, and the others use a path that is no ordinary
    // file to read.
    std::optional<std::string> netlist;  // none: `path` instead
    std::string path;
    std::string reason;
  };
  // Six valid cells, as in the report, so that a case built on them has its fault in the width or
  // the net lines.
  const std::string cells = "C1 N1 N1\nC2 N1 N1\nC3 N1 N1\nC4 N1 N1\nC5 N1 N1\nC6 N1 N1\n";
  const Case cases[] = {
      {"a gap in the cell numbers", "16\nN1 1\nC1 N1 N1\nC3 N1 N1\n", "",
       "it has no cell 2 that finds a slot"},
      {"a cell numbered twice", "16\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n", "",
       "it has two cells numbered 1"},
      {"a cell that finds no slot", "4\nN1 1\nC1 N1 N1\nC1 N1 N1\nC2 N1 N1\n", "",
       "it has two cells numbered 1"},
      {"no cell line", "16\nN1 1\n", "", "it has no cell line"},
      {"no net line", "16\n" + cells, "", "it has no net line"},
      {"a width below 4", "3\nN1 1\n" + cells, "", "its first line gives no width of at least 4"},
      {"a NUL byte", std::string("16\nN1 1\0\n", 9) + cells, "",
       "line 2 holds a NUL byte: it is no text file"},
      // Three nets no cell carries, each spanning more than 2^31 columns.
      {"weights beyond the 64-bit cost",
       "2147483647\nN1 2147483647\nN2 2147483647\nN3 2147483647\nN4 1\nC1 N4 N4\n", "",
       "its net weights make its cost exceed the 64-bit range"},
      {"a directory", std::nullopt, std::filesystem::temp_directory_path().string(),
       "it is a directory"},
      {"a device", std::nullopt, "/dev/zero", "it is a device, not a file"},
      {"no file", std::nullopt, "/nonexistent/p.net", "No such file or directory"},
  };
  for (const Case& c : cases) {
    Placed placed;
    std::string path = c.path;
    if (c.netlist) {
      placed.write("p.net", *c.netlist);
      path = placed.file("p.net");
    }
    // Both commands word the fault alike, with the path and then the reason. The report and the
    // map are the valid ones of the hand placement, so they add no fault of their own.
    const std::string err = "cannot use the netlist " + path + ": " + c.reason + "\n";
    const Result exported =
        kit({"export-pl", path, placed.file("p.report"), "--map", placed.file("p.map")});
    EXPECT_EQ(exported.status, 1) << c.what;
    EXPECT_EQ(exported.err, "orvalen-kit export-pl: " + err) << c.what;
    const Result drawn = kit({"draw", path, placed.file("p.report"), "-o", placed.file("p.svg")});
    EXPECT_EQ(drawn.status, 1) << c.what;
    EXPECT_EQ(drawn.err, "orvalen-kit draw: " + err) << c.what;
  }
}

// ---- Inputs of any size -----------------------------------------------

#if !defined(__SANITIZE_ADDRESS__)
struct BigCase {
  std::vector<std::string> arguments;
  std::string err;
};

// Runs each case with 512 MB of address space; exits with 0 when each ends
// with its message, as reading an input whole could not.
[[noreturn]] void runWithLittleMemory(const std::vector<BigCase>& cases) {
  // The limits are read first so that the hard limit is handed back unchanged and only the soft
  // one is lowered.
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  // 512 shifted by 20 is 536,870,912 bytes, an eighth of the four gigabytes of the large inputs,
  // so holding one of them whole must fail.
  limit.rlim_cur = 512u << 20;
  setrlimit(RLIMIT_AS, &limit);
  // Failures are counted instead of ending the run, so that one run shows each case that went
  // wrong.
  int wrong = 0;
  for (const BigCase& c : cases) {
    const Result r = kit(c.arguments);
    if (r.status != 1 || r.err != c.err) {
      std::cerr << "status " << r.status << ", " << r.err << " instead of " << c.err;
      ++wrong;
    }
  }
  std::cerr.flush();
  // The result leaves the process as its exit status. std::exit does not destroy the objects on
  // the stack, so the caller's Placed object is not torn down here.
  std::exit(wrong == 0 ? 0 : 1);
}
#endif

TEST(KitInputs, InputsOfAnySizeAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  Placed placed;
  placed.write("d.nodes", kNodes);
  placed.write("d.nets", kNets);
  // Four gigabytes that take no room on the disk: NUL bytes all through,
  // or after a first line of the right kind.
  const std::string zeros = placed.file("zeros");
  // The file has to exist before it can be resized, so it is first written empty.
  placed.write("zeros", "");
  // The 4 is made an std::uintmax_t before the shift, because 4 x 2^30 = 2^32 does not fit in a
  // 32-bit int.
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
  // The function runs in a child process, so the lowered limit holds for these cases alone and not
  // for the tests that follow.
  EXPECT_EXIT(runWithLittleMemory(cases), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace orvalen::kit
