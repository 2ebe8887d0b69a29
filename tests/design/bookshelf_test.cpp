// The Bookshelf files read, checked against the formats: every design that
// does not follow its format, or does not fit the others, is refused with
// its status and the exact message.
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
  // The whole text of the .nodes file, header line included, so that a case can also leave the
  // header out or spoil it.
  std::string nodes;
  std::string nets;
  // An empty string here would still be a .wts file and would be passed to the tool; only none
  // leaves the --wts option out.
  std::optional<std::string> wts;
};

// Three movable nodes a, b, c on two nets n1 (a b) and n2 (b c).
const std::string kNodes = "UCLA nodes 1.0\n a 1 1\n b 1 1\n c 1 1\n";
const std::string kNets =
    "UCLA nets 1.0\nNetDegree : 2 n1\n a B\n b B\nNetDegree : 2 n2\n b B\n c B\n";
// Three cells make 2 columns; every net weighs 1 without a .wts file.
const std::string kNetlist = "8\nN1 1\nN2 1\nC1 N1 N1\nC2 N1 N2\nC3 N2 N2\n";
// This is the form mappedCells gives, a cell's number and its node's name. The map file itself
// holds more: its line for a is "cell 1 a 1 1", as the placement test further down compares it.
const std::string kMap = "1 a\n2 b\n3 c\n";

// What one run of import-bookshelf left behind: its status and output, the two files it was told
// to write, and the summary lines picked out of its output.
struct Imported {
  // The exit status with the text of standard output and standard error, as kit returns them.
  Result result;
  // None when the run left no d.net, which is how the refused designs are told from one that wrote
  // an empty netlist.
  std::optional<std::string> netlist;
  // The map reduced to its cells; none when there is no d.map to read.
  std::optional<std::string> map;
  // The summary lines that depend on the design's oddities: the weights (but
  // for the line of a design without a .wts file) and the notes.
  std::vector<std::string> remarks;
};

// Writes the design into the folder, runs the tool on it and reads back what it wrote. It expects
// nothing itself, so the tests of accepted and of refused designs can both use it.
Imported importDesign(const Folder& folder, const Design& design) {
  folder.write("d.nodes", design.nodes);
  folder.write("d.nets", design.nets);
  // The names d.nodes, d.nets and d.wts are relied on by the test of refused designs, which
  // rebuilds the same paths for its messages. Change them in both places.
  std::vector<std::string> arguments = {
      "import-bookshelf",    "--nodes", folder.file("d.nodes"), "--nets",
      folder.file("d.nets"), "-o",      folder.file("d.net"),   "--map",
      folder.file("d.map")};
  // The option is added only for a design that has weights; otherwise the run takes the path on
  // which every net weighs 1.
  if (design.wts) {
    folder.write("d.wts", *design.wts);
    arguments.insert(arguments.end(), {"--wts", folder.file("d.wts")});
  }
  // The braces matter: their initializers are evaluated from left to right, so kit has run before
  // readFile and mappedCells look for the files it writes. Moving the members of Imported around
  // would change that order.
  Imported imported{
      kit(arguments), readFile(folder.file("d.net")), mappedCells(folder.file("d.map")), {}};
  std::istringstream lines(imported.result.out);
  for (std::string line; std::getline(lines, line);) {
    // The prefix "weights" takes in the count of weighed nets as well as the lines on rounding and
    // clamping. The line for a missing .wts file is skipped, so that the cases without weights can
    // expect an empty list.
    if (line.starts_with("note: ") ||
        (line.starts_with("weights") && line != "weights: no .wts file, every net weighs 1")) {
      imported.remarks.push_back(line);
    }
  }
  return imported;
}

// Joins the given number of copies with nothing between them, so a text that makes up lines must
// bring its own line feeds. A count of 0 gives the empty string.
std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) {
    all += text;
  }
  return all;
}

// Each design must import with status 0 and nothing on standard error: oddities that are tolerated
// show up as notes on standard output. The netlist, the map and the remarks are compared in full,
// so an extra note fails a case as much as a missing one.
TEST(KitInputs, BookshelfDesignsThatImport) {
  // One accepted design with the outputs it must give; `what` labels a failure.
  struct Case {
    const char* what;
    Design design;
    // An N line gives a net's weight and a C line a cell's nets. A cell on a single net names it
    // twice: a, on n1 alone, gives "C1 N1 N1", while b on both gives "C2 N1 N2".
    std::string netlist;
    // Cells are numbered without gaps over the movable nodes that are on a net. With a, b and d
    // movable and c a terminal_NI, d becomes cell 3.
    std::string map;
    // In the order in which the tool prints them; empty where the summary must hold no note and no
    // line on weights from a file.
    std::vector<std::string> remarks;
  };
  // Seven lines for a make six repeats: five are noted one by one and the sixth falls under "and 1
  // more". The same text serves the case of a single repeat.
  const std::string twice = "note: node a is listed twice; the first counts";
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
        "UCLA wts 1.0\nn1 1e300\nn2 2.5\nn3 -1.7e308\n"},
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
  // Each case gets a Folder of its own, so the files read back are those of its own run.
  for (const Case& c : cases) {
    Folder folder;
    const Imported imported = importDesign(folder, c.design);
    // A design that does not import ends the whole test here, as the comparisons below would say
    // nothing more. The tool's own message is printed with the failure.
    ASSERT_EQ(imported.result.status, 0) << c.what << "\n" << imported.result.err;
    EXPECT_EQ(imported.result.err, "") << c.what;
    // Comparing an optional with a string is false when the optional is empty, so a missing file
    // fails here without a check of its own.
    EXPECT_EQ(imported.netlist, c.netlist) << c.what;
    EXPECT_EQ(imported.map, c.map) << c.what;
    // The lists are compared element by element, so the order of the notes counts too.
    EXPECT_EQ(imported.remarks, c.remarks) << c.what;
  }
}

// Each design has one flaw that must stop the import with status 1, the exact message and no
// output file. The message names the file and mostly the line, so the texts below are built with
// their line numbers in mind.
TEST(KitInputs, BookshelfDesignsThatAreRefused) {
  struct Case {
    const char* what;
    Design design;
    // The message without the tool's prefix and the closing line feed, which the loop adds.
    std::string err;  // "{nodes}", "{nets}", "{wts}" stand for the files' paths
  };
  const std::string nodesHead = "UCLA nodes 1.0\n";
  const std::string netsHead = "UCLA nets 1.0\n";
  // An empty pair of braces in the last place means no .wts file, just as std::nullopt does. The
  // text with the NUL byte is given its length, 14 characters for the NetDegree line and 6 for the
  // pin line, because a string made from the bare literal would end at the NUL. The overlong line
  // has 70000 characters against a bound of 65536.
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
      // Past the largest double a number reads as an infinity, which is no
      // number, as "inf" is none: in every place that takes one.
      {"a width beyond the doubles",
       {nodesHead + " a 1e999 1\n", kNets, {}},
       "{nodes} line 2: expected a number of at least 0 for the width of a, not '1e999'"},
      {"a height beyond the doubles",
       {nodesHead + " a 1 2e308\n", kNets, {}},
       "{nodes} line 2: expected a number of at least 0 for the height of a, not '2e308'"},
      {"a pin offset beyond the doubles",
       {kNodes, netsHead + "NetDegree : 1\n a B : 0 -1e999\n", {}},
       "{nets} line 3: expected a pin line 'NODE I|O|B [: XOFFSET YOFFSET]', not 'a B : 0 "
       "-1e999'"},
      {"a weight beyond the doubles",
       {kNodes, kNets, "UCLA wts 1.0\nn1 -1e999\n"},
       "{wts} line 2: expected a number for the weight of n1, not '-1e999'"},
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
    // A copy, since the cases are const and the paths are known only once the folder exists.
    std::string err = c.err;
    // A message without a placeholder, such as the one for a design with no movable node on a net,
    // passes through unchanged.
    for (const char* part : {"nodes", "nets", "wts"}) {
      const std::string key = std::string("{") + part + "}";
      // Replaces one occurrence of each key, which is enough because no message above names the
      // same file twice. The braces keep a plain word like 'UCLA nets 1.0' from being taken for a
      // path.
      if (const std::size_t at = err.find(key); at != std::string::npos) {
        err.replace(at, key.size(), folder.file(std::string("d.") + part));
      }
    }
    // Expectations and not assertions: a failing case is reported and the later ones still run.
    EXPECT_EQ(imported.result.status, 1) << c.what;
    // A refused design must print no part of the summary, even if the flaw is found in the last
    // file read.
    EXPECT_EQ(imported.result.out, "") << c.what;
    EXPECT_EQ(imported.result.err, "orvalen-kit import-bookshelf: " + err + "\n") << c.what;
    // Neither output may be left behind, so a script cannot pick up a netlist or a map from a
    // failed import.
    EXPECT_FALSE(imported.netlist) << c.what;
    EXPECT_FALSE(imported.map) << c.what;
  }
}

// An .aux file names the other files of the design relative to its own place. The cases check how
// its one line is read, which named files may be missing, and that files given by option must be
// there.
TEST(KitInputs, AuxFilesAndTheFilesTheyName) {
  Folder folder;
  // Only these two files exist as regular files. The d.wts, d.pl and d.scl that the cases name are
  // missing on purpose.
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  // A path that exists but cannot be read as a file: unlike a missing .wts file, it is an error
  // and not a note.
  std::filesystem::create_directory(folder.file("folder.wts"));
  // The path is the same for all cases; the loop writes new contents to it each time.
  const std::string aux = folder.file("d.aux");
  struct Case {
    // Also used as the label of a failure, as these cases have no description.
    std::string aux;  // what the .aux holds
    // A missing .wts or .pl leaves this at 0, while a missing .scl makes it 1.
    int status;
    std::string err;                      // "{}" stands for the folder
    // The default lets the cases that expect no note leave the member out.
    std::vector<std::string> notes = {};  // likewise
  };
  // The order of the names does not matter: "d.nets d.nodes" imports like the reverse. An ending
  // must match as a whole, so d.sclx is not taken for a .scl file and its absence is no error. The
  // literal with the NUL byte again needs its length: 34 characters of text, the NUL and the line
  // feed make 36.
  const Case cases[] = {
      // Suites ship .aux files that name files they do not hold; a design's
      // rows are another matter (--without-rows leaves them out).
      {"RowBasedPlacement: d.nodes d.nets d.wts d.pl\n",
       0,
       "",
       {"note: the .aux file names {}/d.wts, which is not there; every net weighs 1",
        "note: the .aux file names {}/d.pl, which is not there; the fixed nodes have no position"}},
      {"RowBasedPlacement: d.nodes d.nets d.wts d.pl d.scl\n", 1,
       "the .aux file {}/d.aux names {}/d.scl, which is not there: the design's rows are in it "
       "(--without-rows imports the design without rows)"},
      {"# a comment\n\nRowBasedPlacement :d.nets d.nodes\n", 0, ""},
      {"RowBasedPlacement : d.nodes d.nets\nRowBasedPlacement : d.nodes d.nets\n", 1,
       "{}/d.aux line 2: expected one line 'RowBasedPlacement : FILES', not 'RowBasedPlacement : "
       "d.nodes d.nets'"},
      {"d.nodes d.nets\n", 1,
       "{}/d.aux line 1: expected one line 'RowBasedPlacement : FILES', not 'd.nodes d.nets'"},
      {"RowBasedPlacement : d.nodes d.nets d.nodes\n", 1,
       "{}/d.aux line 1: names two .nodes files"},
      {"RowBasedPlacement : d.nodes d.pl\n", 1, "{}/d.aux names no .nets file"},
      // Files are known by their ending in any case; other kinds are passed over.
      {"RowBasedPlacement : d.nodes d.nets d.SCL\n", 1,
       "the .aux file {}/d.aux names {}/d.SCL, which is not there: the design's rows are in it "
       "(--without-rows imports the design without rows)"},
      {"RowBasedPlacement : d.nodes d.nets d.Nodes\n", 1,
       "{}/d.aux line 1: names two .nodes files"},
      {"RowBasedPlacement : d.nodes d.nets d.shapes d.route d.sclx\n", 0, ""},
      {"RowBasedPlacement : d.nodes d.nets folder.wts\n", 1,
       "cannot read {}/folder.wts: it is a directory"},
      {std::string("RowBasedPlacement : d.nodes d.nets\0\n", 36), 1,
       "{}/d.aux line 1 holds a NUL byte: it is no text file"},
  };
  for (const Case& c : cases) {
    folder.write("d.aux", c.aux);
    const Result r =
        kit({"import-bookshelf", aux, "-o", folder.file("d.net"), "--map", folder.file("d.map")});
    // Puts the folder's path in place of each "{}". A text can hold two of them, as the message on
    // the missing d.scl does. It takes its argument by value, so the case itself stays as it is.
    const auto inFolder = [&](std::string text) {
      // Taken from the path of the .aux file by dropping its last part, so "{}/d.aux" gives back
      // exactly the path passed to the tool.
      const std::string path = std::filesystem::path(aux).parent_path().string();
      // The search goes on behind the inserted path. Starting again from the front would loop
      // forever if the path itself held "{}".
      for (std::size_t at = text.find("{}"); at != std::string::npos;
           at = text.find("{}", at + path.size())) {
        text.replace(at, 2, path);
      }
      return text;
    };
    const std::string err = inFolder(c.err);
    EXPECT_EQ(r.status, c.status) << c.aux;
    // An empty message stands for an empty standard error; the prefix must not be added to it.
    EXPECT_EQ(r.err, err.empty() ? "" : "orvalen-kit import-bookshelf: " + err + "\n") << c.aux;
    // The folder is shared by the cases, so after a refusal a d.net from an earlier case may still
    // lie there, and the netlist is compared for successes alone. Those all use the same nodes and
    // nets with every net weighing 1, which gives kNetlist.
    if (c.status == 0) {
      EXPECT_EQ(readFile(folder.file("d.net")), kNetlist) << c.aux;
    }
    // Just the notes are picked out, as the rest of the summary is not what these cases are about.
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
    // Compared for refused cases too: they expect no note beside the error.
    EXPECT_EQ(notes, expected) << c.aux;
  }
  // Files given one by one must be there: the user asked for them.
  for (const auto& [wts, reason] :
       {std::pair{folder.file("folder.wts"), std::string("it is a directory")},
        std::pair{folder.file("missing.wts"), std::string("No such file or directory")}}) {
    // The outputs have names that no earlier run used, so the check that x.net does not exist
    // cannot be upset by files of the cases above.
    const Result r =
        kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets", folder.file("d.nets"),
             "--wts", wts, "-o", folder.file("x.net"), "--map", folder.file("x.map")});
    EXPECT_EQ(r.status, 1);
    // For the missing file the reason is the system's own text for the failed open.
    EXPECT_EQ(r.err, "orvalen-kit import-bookshelf: cannot read " + wts + ": " + reason + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.net")));
  }
}

// The rows and the placement of a design, read as strictly as its other files.
TEST(KitInputs, RowsAndPlacementsThatAreRefused) {
  const std::string row =
      "CoreRow Horizontal\n Coordinate : 0\n Height : 16\n Sitewidth : 1\n Sitespacing : 1\n"
      " SubrowOrigin : 0 NumSites : 10\nEnd\n";
  // Both files are given in each case, one of them flawed, so the message also shows which file
  // was refused.
  struct Case {
    const char* what;
    std::string scl;  // of d.scl, "{s}" in the message
    std::string pl;   // of d.pl, "{p}" in the message
    // Must begin with "{s}" or "{p}", since the loop replaces its first three characters.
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
      {"a position beyond the doubles", scl + row, pl + " a 0 1e999 : N\n",
       "{p} line 2: expected 'NAME X Y [: ORIENTATION] [/FIXED]', not 'a 0 1e999 : N'"},
      {"a row's coordinate beyond the doubles", scl + "CoreRow Horizontal\n Coordinate : 1e999\n",
       pl, "{s} line 3: expected a number for Coordinate, not '1e999'"},
      {"a sub-row's origin beyond the doubles",
       scl + "CoreRow Horizontal\n SubrowOrigin : -1e400 NumSites : 4\n", pl,
       "{s} line 3: expected a number for SubrowOrigin, not '-1e400'"},
      {"a site spacing beyond the doubles", scl + "CoreRow Horizontal\n Sitespacing : 1e309\n", pl,
       "{s} line 3: expected a number for Sitespacing, not '1e309'"},
      {"an orientation that is none", scl + row, pl + " a 1 0 : Q\n",
       "{p} line 2: expected 'NAME X Y [: ORIENTATION] [/FIXED]', not 'a 1 0 : Q'"},
      {"a placement without its header", scl + row, " a 1 0 : N\n",
       "{p} line 1: expected the header line 'UCLA pl 1.0', not 'a 1 0 : N'"},
      // A row has one of each measure: a second would stand for the first
      // unseen.
      {"a row with two coordinates",
       scl + "CoreRow Horizontal\n Coordinate : 0\n Height : 16\n Coordinate : 16\n", pl,
       "{s} line 5: a second 'Coordinate' line in the row that starts on line 2"},
      {"a row with two heights", scl + row + "CoreRow Horizontal\n Height : 16\n Height:8\n", pl,
       "{s} line 11: a second 'Height' line in the row that starts on line 9"},
      {"a row with two site widths",
       scl + "CoreRow Horizontal\n Sitewidth : 1\n Sitespacing : 1\n Sitewidth : 2\n", pl,
       "{s} line 5: a second 'Sitewidth' line in the row that starts on line 2"},
      {"a row with two site spacings",
       scl + "CoreRow Horizontal\n Sitespacing : 1\n Sitespacing : 1\n", pl,
       "{s} line 4: a second 'Sitespacing' line in the row that starts on line 2"},
      {"a sub-row without its count of sites",
       scl + "CoreRow Horizontal\n Coordinate : 0\n Height : 16\n Sitewidth : 1\n"
             " SubrowOrigin : 0 NumSites : 10\n SubrowOrigin : 20\nEnd\n",
       pl, "{s} line 8: the row that starts on line 2 has 2 SubrowOrigin but 1 NumSites"},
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
    std::string err = c.err;
    // The placeholder tells which of the two files the message is about.
    const bool inRows = err.starts_with("{s}");
    // The 3 is the length of "{s}" and of "{p}".
    err.replace(0, 3, folder.file(inRows ? "d.scl" : "d.pl"));
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.err, "orvalen-kit import-bookshelf: " + err + "\n") << c.what;
    // The folder is new for each case, so a netlist found here could only come from the refused
    // run.
    EXPECT_FALSE(readFile(folder.file("d.net"))) << c.what;
  }
}

// A row broken by obstacles lists a sub-row for each piece: each is a row of
// the design at the row's coordinate, with the row's measures, and NumRows
// counts the rows, not the sub-rows.
TEST(KitInputs, RowsListTheirSubRows) {
  // The design is the plain one of three cells; the rows are what is checked, by way of the map
  // file.
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  // The first row gives its Sitespacing after its first sub-row, and it must hold for that sub-row
  // as well. Its second sub-row has its NumSites on a line of its own, which is paired with the
  // origin before it. The second row starts at a negative origin.
  folder.write("d.scl",
               "UCLA scl 1.0\nNumRows : 2\nCoreRow Horizontal\n Coordinate : 0\n Height : 16\n"
               " SubrowOrigin : 0 NumSites : 10\n Sitespacing : 2\n SubrowOrigin : 30\n"
               " NumSites : 5\n SubrowOrigin : 50 NumSites : 1\nEnd\nCoreRow Horizontal\n"
               " Coordinate : 16\n Height : 16\n Sitewidth : 3\n SubrowOrigin : -6 NumSites : 7\n"
               "End\n");
  const Result r = kit({"import-bookshelf", "--nodes", folder.file("d.nodes"), "--nets",
                        folder.file("d.nets"), "--scl", folder.file("d.scl"), "-o",
                        folder.file("d.net"), "--map", folder.file("d.map")});
  ASSERT_EQ(r.status, 0) << r.err;
  // NumRows says 2 while the file has four sub-rows. Counting the sub-rows would give a note that
  // the header does not hold.
  EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
  const auto map = readFile(folder.file("d.map"));
  ASSERT_TRUE(map);
  // A row line holds the coordinate, the height, the two site measures, the origin and the count
  // of sites. The sub-row at 30 with 5 sites gives "row 0 16 2 2 30 5". The leading line feed ties
  // the match to the start of a line, and the single string demands that the four lines follow one
  // another in the file's order.
  EXPECT_NE(map->find("\nrow 0 16 2 2 0 10\nrow 0 16 2 2 30 5\nrow 0 16 2 2 50 1\n"
                      "row 16 16 3 3 -6 7\n"),
            std::string::npos)
      << *map;
}

// Suites give a row's site width or its spacing alone: each stands for the
// other.
TEST(KitInputs, RowsGiveTheirSiteWidthOrSpacingAlone) {
  Folder folder;
  folder.write("d.nodes", kNodes);
  folder.write("d.nets", kNets);
  // The first row has a Sitewidth of 2 and no spacing, the second a Sitespacing of 3 and no width,
  // so both directions of the substitution are covered.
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
  // Both site measures of a row must carry the one value given: 2 2 for the first row and 3 3 for
  // the second.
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
  // None of these oddities is an error, so the import must go through before its notes are looked
  // at.
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string p = folder.file("d.pl");
  EXPECT_NE(r.out.find("note: 1 lines of " + p +
                       " place a node placed before (the first: a on line 4); the first line "
                       "counts\n"),
            std::string::npos)
      << r.out;
  // An unknown name is counted in the same way, apart from the repeated ones.
  EXPECT_NE(r.out.find("note: 1 lines of " + p +
                       " name no node of the .nodes file (the first: zz on line 3); they were "
                       "passed over\n"),
            std::string::npos)
      << r.out;
  // c is fixed: a and b remain, on n1 (a b) and n2 (b alone).
  EXPECT_EQ(readFile(folder.file("d.net")), "8\nN1 1\nN2 1\nC1 N1 N1\nC2 N1 N2\n");
  // The fixed node keeps its position in the map with the digits as written, 7.50 and not 7.5,
  // together with its orientation and its /FIXED mark.
  EXPECT_EQ(readFile(folder.file("d.map")),
            "orvalen-kit map 2\ncell 1 a 1 1\ncell 2 b 1 1\nfixed c 1 1 node 7.50 3 E /FIXED\n");
}

// A design of `cells` cells on five nets of their own each, every net of
// the largest weight the netlist holds.
BookshelfDesign heavyDesign(int cells) {
  // Built in memory, since writing and reading back files of up to 75,000 nets would add nothing
  // to a test of the conversion.
  BookshelfDesign design;
  // There is no .wts file here whose reading could set the flag, so it is set by hand along with
  // the weights below.
  design.hasWeights = true;
  for (int c = 0; c < cells; ++c) {
    design.nodes.push_back({std::string("c").append(std::to_string(c)), 1, 1, false, false});
    for (int k = 0; k < 5; ++k) {
      // The numbers 5c + k never repeat: cell 0 gets n0 to n4, cell 1 gets n5 to n9. Unique names
      // matter because a weight is tied to its net by name.
      const std::string name = std::string("n").append(std::to_string(5 * c + k));
      // The net's one pin refers to the node by its index, which is c because the nodes are added
      // in the order of the loop.
      design.nets.push_back({name, {{c, 0, 0}}});
      // 2^31 - 1, the largest 32-bit weight. A double holds it exactly, so it needs neither
      // rounding nor clamping.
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
    // A new string for each size, so a message from one conversion cannot be taken for one from
    // the next. In the figures above, 40,392 is 4 (9,999 + 99), for 100 columns, and 60,484 is 4
    // (14,999 + 122), for 123.
    std::string error;
    // Calls the conversion directly, so a refusal shows as an empty result with its reason in
    // `error` and not as an exit status.
    const auto conversion = convertToNetlist(heavyDesign(cells), 0, error);
    EXPECT_EQ(conversion.has_value(), converts) << cells;
    // A conversion that succeeds must leave `error` empty.
    EXPECT_EQ(error, converts ? ""
                              : "the design's net weights would make the cost of a placement "
                                "exceed the 64-bit range")
        << cells;
  }
}

}  // namespace
}  // namespace orvalen::kit
