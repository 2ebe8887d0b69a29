// Structural Verilog read into the flattened netlist: every pin checked
// against the net the text gives it by hand, and every refusal by its line.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "design/verilog.h"

namespace orvalen {
namespace {

using Direction = VerilogNetlist::Direction;

// The input is named n.v, which is why the expected errors start with that name. Gives nothing and
// fills the error when the text is refused.
std::optional<VerilogNetlist> read(const std::string& text, std::string& error,
                                   VerilogOptions options = {}) {
  TextInput input("n.v", text);
  return readVerilog(input, options, error);
}

// For texts that must be read. A refusal is recorded with its message and an empty netlist is
// returned, so the caller's comparisons fail too instead of dereferencing nothing. EXPECT is used
// because ASSERT cannot stand in a function that returns a value.
VerilogNetlist readOk(const std::string& text, VerilogOptions options = {}) {
  std::string error;
  auto netlist = read(text, error, std::move(options));
  EXPECT_TRUE(netlist) << error;
  return netlist ? *netlist : VerilogNetlist{};
}

// An open pin and the two constants are special values of the net number, not indexes into the
// nets, so they must be sorted out before the lookup. Any other number out of range makes at()
// throw rather than read past the end.
std::string netName(const VerilogNetlist& netlist, std::int32_t net) {
  switch (net) {
    case VerilogNetlist::kOpen:
      return "open";
    case VerilogNetlist::kZero:
      return "0";
    case VerilogNetlist::kOne:
      return "1";
    default:
      return netlist.nets.at(static_cast<std::size_t>(net));
  }
}

// "cell name pin=net ..." for each instance; "#n=net" for pins by order.
std::vector<std::string> instanceLines(const VerilogNetlist& netlist) {
  std::vector<std::string> lines;
  for (const auto& instance : netlist.instances) {
    std::string line = instance.cell + " " + instance.name;
    for (std::size_t c = 0; c < instance.connections.size(); ++c) {
      const auto& connection = instance.connections[c];
      line += ' ';
      // Pins by order have no name, so their position is printed, counted from 0. An empty
      // position still counts and shows as open, whereas an empty pin by name, as in .Y(), is
      // expected to leave no connection at all.
      if (instance.byOrder) {
        line += '#';
        line += std::to_string(c);
      } else {
        line += connection.pin;
      }
      line += '=';
      line += netName(netlist, connection.net);
    }
    lines.push_back(line);
  }
  return lines;
}

// One line for each bit of a port with its direction and the name of its net, which differs from
// the port's when nets have been made one.
std::vector<std::string> portLines(const VerilogNetlist& netlist) {
  std::vector<std::string> lines;
  for (const auto& port : netlist.ports) {
    const char* direction = port.direction == Direction::kInput    ? "in"
                            : port.direction == Direction::kOutput ? "out"
                                                                   : "inout";
    lines.push_back(port.name + " " + direction + " " + netName(netlist, port.net));
  }
  return lines;
}

// ---- What a synthesiser writes -------------------------------------------

TEST(VerilogReader, ReadsTheNetlistASynthesiserWrites) {
  // Ports declared in the body and declared again as wires, a bus from its
  // left bit, comments, an attribute and a directive.
  const auto netlist = readOk(
      "`timescale 1ns/1ps\n"
      "/* Generated\n   by a tool */\n"
      "module top(clk, a, y);\n"
      "  wire _0_;\n"
      "  input clk; wire clk;\n"
      "  input [1:0] a;\n"
      "  wire [1:0] a;\n"
      "  output [0:1] y; // bits 0 then 1\n"
      "  (* keep = 1 *)\n"
      "  NAND2X1 _1_ (\n"
      "    .A(a[1]),\n"
      "    .B(a[0]),\n"
      "    .Y(_0_)\n"
      "  );\n"
      "  DFFPOSX1 \\r[0]$reg  (.CLK(clk), .D(_0_), .Q(y[1]));\n"
      "  INVX1 _2_ (.A(y[1]), .Y(y[0]));\n"
      "endmodule\n");
  EXPECT_EQ(netlist.top, "top");
  // Ports follow the header, and a bus is split from its left bit: [1:0] gives a[1] before a[0],
  // while [0:1] gives y[0] before y[1].
  EXPECT_EQ(portLines(netlist),
            (std::vector<std::string>{"clk in clk", "a[1] in a[1]", "a[0] in a[0]", "y[0] out y[0]",
                                      "y[1] out y[1]"}));
  // The escaped name loses its backslash and ends at the blank, so [0] and $ are plain characters
  // of the name and no bit is selected.
  EXPECT_EQ(instanceLines(netlist),
            (std::vector<std::string>{"NAND2X1 _1_ A=a[1] B=a[0] Y=_0_",
                                      "DFFPOSX1 r[0]$reg CLK=clk D=_0_ Q=y[1]",
                                      "INVX1 _2_ A=y[1] Y=y[0]"}));
  EXPECT_EQ(netlist.instances[1].line, 16);
}

// Directions, ranges and the words wire and reg may stand in the header itself. Connections by
// order keep their places, so the empty first one of b is #0=open and e stays #1.
TEST(VerilogReader, ReadsPortsInTheHeaderAndConnectionsByOrder) {
  const auto netlist = readOk(
      "module t (input wire [2:0] d, input e, output reg q, inout z);\n"
      "  MUX2X1 m (d[2], d[0], e, q);\n"
      "  TBUFX1 b (, e, z);\n"
      "endmodule\n");
  EXPECT_EQ(portLines(netlist),
            (std::vector<std::string>{"d[2] in d[2]", "d[1] in d[1]", "d[0] in d[0]", "e in e",
                                      "q out q", "z inout z"}));
  EXPECT_EQ(instanceLines(netlist), (std::vector<std::string>{"MUX2X1 m #0=d[2] #1=d[0] #2=e #3=q",
                                                              "TBUFX1 b #0=open #1=e #2=z"}));
}

// qflow's netlists use nets they never declare, and tie constants by wires.
TEST(VerilogReader, NamesNobodyDeclaresAreNetsOfOneBit) {
  // The wires vdd and gnd are given constants, so pins on them read as 1 and 0. The undeclared
  // n_1_ must be one and the same net in both buffers, or the chain from a to y would break.
  const auto netlist = readOk(
      "module t (a, y);\n input a; output y;\n"
      " wire vdd = 1'b1;\n wire gnd = 1'b0;\n"
      " BUFX2 b1 ( .A(a), .Y(n_1_) );\n BUFX2 b2 ( .A(n_1_), .Y(y) );\n"
      " NAND2X1 c ( .A(vdd), .B(gnd), .Y() );\n"
      "endmodule\n");
  EXPECT_EQ(instanceLines(netlist),
            (std::vector<std::string>{"BUFX2 b1 A=a Y=n_1_", "BUFX2 b2 A=n_1_ Y=y",
                                      "NAND2X1 c A=1 B=0"}));
}

// ---- Nets made one -----------------------------------------------------------

TEST(VerilogReader, AssignMakesNetsOneAndPortsKeepTheirNames) {
  // The name that survives a merge is checked here: a port's name is kept over a wire's, and a
  // constant replaces the name of the wire tied to it. The assign to 1'bz ties k to nothing, so k
  // remains a net of its own.
  const auto netlist = readOk(
      "module t (a, y, k);\n input [3:0] a; output [1:0] y; output k;\n"
      " wire [3:0] n; wire m;\n"
      " assign y = n[2:1];\n"  // y[1] = n[2], y[0] = n[1]
      " assign {m, n[3]} = {a[0], 1'b1},\n"
      "        n[0] = 1'b0;\n"
      " assign k = 1'bz;\n"
      " INVX1 g1 (.A(m), .Y(n[2]));\n"
      " INVX1 g2 (.A(n[3]), .Y(n[1]));\n"
      " INVX1 g3 (.A(n[0]), .Y(k));\n"
      "endmodule\n");
  // m is one with a[0], and n[2] with y[1] because the assign matches bits by position. n[3] takes
  // the second bit of its concatenation, the 1.
  EXPECT_EQ(instanceLines(netlist), (std::vector<std::string>{
                                        "INVX1 g1 A=a[0] Y=y[1]",
                                        "INVX1 g2 A=1 Y=y[0]",
                                        "INVX1 g3 A=0 Y=k",
                                    }));
  // Two ports made one net are two pins of that net.
  const auto twice = readOk(
      "module t (a, y);\n input a; output y;\n assign y = a;\n INVX1 g (.A(y), .Y());\n"
      "endmodule\n");
  // Both ports remain listed, but they share one net, which goes by the name of the first port, a.
  // The instance was written with y and is therefore shown on a.
  EXPECT_EQ(portLines(twice), (std::vector<std::string>{"a in a", "y out a"}));
  EXPECT_EQ(instanceLines(twice), (std::vector<std::string>{"INVX1 g A=a"}));
}

// A value wider than its target loses its left bits: {1'b0, 2'd3} is 011, and y[1:0] gets 11.
// Likewise 1'd5 is 101 and keeps only its last 1.
TEST(VerilogReader, ConstantsAreReadBitByBitFromTheRight) {
  const auto netlist = readOk(
      "module t (y);\n output [5:0] y;\n"
      " assign y[5:2] = 4'hA;\n"          // 1010
      " assign y[1:0] = {1'b0, 2'd3};\n"  // the lower bits of 0 11
      " supply0 s0;\n"
      " BUFX2 b5 (.A(y[5]), .Y(s0)); BUFX2 b4 (.A(y[4]));\n"
      " BUFX2 b3 (.A(y[3])); BUFX2 b2 (.A(y[2]));\n"
      " BUFX2 b1 (.A(y[1])); BUFX2 b0 (.A(y[0]));\n"
      " BUFX2 x (.A(1'bx), .Y(1'd5));\n"  // x is open; 5 cut to a bit is 1
      "endmodule\n");
  // The pins show constants although y is an output: unlike a wire's name, even a port's name
  // gives way to a constant tied to its net. The supply0 net reads as 0 with no assign.
  EXPECT_EQ(
      instanceLines(netlist),
      (std::vector<std::string>{"BUFX2 b5 A=1 Y=0", "BUFX2 b4 A=0", "BUFX2 b3 A=1", "BUFX2 b2 A=0",
                                "BUFX2 b1 A=1", "BUFX2 b0 A=1", "BUFX2 x A=open Y=1"}));
}

// ---- Hierarchy ---------------------------------------------------------------

TEST(VerilogReader, FlattensTheModulesItDefines) {
  // The same module is used twice, once by name and once by order, and each copy must have its own
  // nets. In u2 the port o is tied to {y[2], y[0]}, so o[1] is y[2] and o[0] is y[0].
  const auto netlist = readOk(
      "module half (input x, output [1:0] o);\n"
      "  INVX1 g (.A(x), .Y(o[0]));\n"
      "  BUFX2 h (.A(x), .Y(o[1]));\n"
      "endmodule\n"
      "module top (a, y);\n input a; output [2:0] y;\n wire [1:0] w;\n"
      " half u1 (.x(a), .o(w));\n"
      " half u2 (w[0], {y[2], y[0]});\n"
      " INVX1 last (.A(w[1]), .Y(y[1]));\n"
      "endmodule\n");
  // No top was given; half is instantiated by top, which leaves top as the one candidate.
  EXPECT_EQ(netlist.top, "top");
  // Cells inside a module carry the path of instances before their name, such as u1/g, and stand
  // where that instance stood; a cell of the top has its bare name.
  EXPECT_EQ(instanceLines(netlist), (std::vector<std::string>{
                                        "INVX1 u1/g A=a Y=w[0]",
                                        "BUFX2 u1/h A=a Y=w[1]",
                                        "INVX1 u2/g A=w[0] Y=y[0]",
                                        "BUFX2 u2/h A=w[0] Y=y[2]",
                                        "INVX1 last A=w[1] Y=y[1]",
                                    }));
  // A module the library has is a cell, not flattened.
  VerilogOptions options;
  // The library is asked by name and wins over a definition in the text.
  options.isLibraryCell = [](std::string_view name) { return name == "half"; };
  const auto kept = readOk(
      "module half (input x, output [1:0] o);\nendmodule\n"
      "module top (a);\n input a;\n half u1 (.x(a));\nendmodule\n",
      options);
  // The instance remains a single cell. Its port o is not connected in the text and so is not
  // listed.
  EXPECT_EQ(instanceLines(kept), (std::vector<std::string>{"half u1 x=a"}));
}

TEST(VerilogReader, ChoosesTheTopOrTakesTheOneGiven) {
  // Neither module instantiates the other, so both could be the top.
  const std::string two =
      "module a (x);\n input x;\nendmodule\nmodule b (y);\n input y;\n INVX1 g (.A(y));\n"
      "endmodule\n";
  std::string error;
  EXPECT_FALSE(read(two, error));
  // The reader does not pick one by itself: the message lists the candidates in the order of the
  // text.
  EXPECT_EQ(error, "n.v: 2 modules are instantiated by none (a, b); give the top");
  VerilogOptions options;
  options.top = "b";
  // With b as the top only its own cell is in the netlist; a is read but contributes nothing.
  EXPECT_EQ(instanceLines(readOk(two, options)), (std::vector<std::string>{"INVX1 g A=y"}));
  // A top that does not exist is refused even though the text itself is sound.
  options.top = "c";
  EXPECT_FALSE(read(two, error, options));
  EXPECT_EQ(error, "n.v: no module c");
}

// ---- Refusals ------------------------------------------------------------------

struct Refusal {
  const char* text;
  const char* error;
};

TEST(VerilogReader, RefusesWhatIsNoStructuralNetlistByItsLine) {
  const Refusal cases[] = {
      {"", "n.v: no module"},
      {"module t (a);\n input a;\n always @(posedge a) begin end\nendmodule\n",
       "n.v line 3: 'always' is not read: only structural netlists are (synthesise the design "
       "first)"},
      {"module t #(parameter W = 2) (a);\nendmodule\n",
       "n.v line 1: parameters are not read: only structural netlists are"},
      {"module t (a);\n input a;\n INVX1 g (.A(a), .A(a));\nendmodule\n",
       "n.v line 3: pin A of instance g is connected twice"},
      {"module t (a);\n input a;\n INVX1 g (.A(a), a);\nendmodule\n",
       "n.v line 3: connections by name and by order mixed in instance g"},
      {"module t (a);\n input [1:0] a;\n INVX1 g (.A(a[2]));\nendmodule\n",
       "n.v line 3: a[2] is outside its declaration (line 2)"},
      {"module t (a);\n input a;\n INVX1 g (.A(q[0]));\nendmodule\n",
       "n.v line 3: q is not declared in module t"},
      {"module t (a);\n input a;\n INVX1 g (.A(~a));\nendmodule\n",
       "n.v line 3: expected a signal or a constant, found '~'"},
      {"module t (a);\n input a;\n assign a = a & a;\nendmodule\n",
       "n.v line 3: expected ',', ')' or ';', found '&' (expressions with operators are not "
       "read)"},
      {"module t (a);\n input a;\n /* open\n\nendmodule\n",
       "n.v line 3: a comment /* that never ends"},
      {"module t (a);\n input a;\n", "n.v line 1: module t has no endmodule"},
      {"module t (a);\nendmodule\nmodule t (b);\nendmodule\n",
       "n.v line 3: module t is defined twice"},
      {"module t (a);\n input a;\n input a;\nendmodule\n",
       "n.v line 3: a is given a direction twice (line 2)"},
      {"module t (a);\n input [1:0] a;\n wire [2:0] a;\nendmodule\n",
       "n.v line 3: a is declared again with another range (line 2)"},
      {"module t (a);\nendmodule\n", "n.v line 1: port a of module t has no direction"},
      {"module t (a);\n input a;\n assign 1'b0 = a;\nendmodule\n",
       "n.v line 3: an assign to a constant"},
      {"module t (a);\n input a;\n wire n;\n assign n = 1'b0;\n assign n = 1'b1;\nendmodule\n",
       "n.v line 5: a net is both 1'b0 and 1'b1"},
      {"module t (a);\n input a;\n INVX1 g (.A(3'q5));\nendmodule\n",
       "n.v line 3: the number '3'q5' has no base b, o, d or h"},
      {"module t (a);\n input a;\n INVX1 g (.A(2'b12));\nendmodule\n",
       "n.v line 3: the number '2'b12' holds a digit its base has not"},
      {"module s (x);\n input x;\n t u (.x(x));\nendmodule\n"
       "module t (x);\n input x;\n s v (x);\nendmodule\nmodule top (x);\n input x;\n"
       " s w (x);\nendmodule\n",
       "n.v line 7: module s instantiates itself"},
      {"module s (input x);\nendmodule\nmodule t (a);\n input a;\n s u (.y(a));\nendmodule\n",
       "n.v line 5: module s has no port y (instance u)"},
      {"module t (a);\n input a;\n INVX1 g (.A(a)) ;\n INVX1 \\\n",
       "n.v line 4: an escaped name with no characters"},
  };
  // The text is added to each failure, since the cases have no name of their own.
  for (const Refusal& refusal : cases) {
    std::string error;
    EXPECT_FALSE(read(refusal.text, error)) << refusal.text;
    EXPECT_EQ(error, refusal.error) << refusal.text;
  }
}

// A few lines that would take gigabytes spelled out are refused at the limit.
TEST(VerilogReader, HostileSizesStopAtTheLimits) {
  // Limits far below what the texts ask for, so that the refusals come at once and the test needs
  // little time or memory.
  VerilogOptions options;
  options.limits.bits = 1000;
  options.limits.instances = 100;
  options.limits.depth = 8;
  // The bus would have 2^31 bits and the replication 2000, both against a limit of 1000. In the
  // chain of modules m0 holds one cell and each next one twice as many: m6 has 64, still within
  // 100, and m7 has 128, so the count must stop during flattening. That error names no line, as no
  // single line is too large.
  const Refusal cases[] = {
      {"module t (a);\n input [2147483647:0] a;\nendmodule\n",
       "n.v line 2: more than 1000 bits of signals in the file"},
      {"module t (a);\n input a;\n INVX1 g (.A({2000{a}}));\nendmodule\n",
       "n.v line 3: a replication of more than 1000 bits"},
      // Each level doubles the one below: 2^10 cells from ten lines.
      {"module m0 (input x); INVX1 g (.A(x)); endmodule\n"
       "module m1 (input x); m0 a (x); m0 b (x); endmodule\n"
       "module m2 (input x); m1 a (x); m1 b (x); endmodule\n"
       "module m3 (input x); m2 a (x); m2 b (x); endmodule\n"
       "module m4 (input x); m3 a (x); m3 b (x); endmodule\n"
       "module m5 (input x); m4 a (x); m4 b (x); endmodule\n"
       "module m6 (input x); m5 a (x); m5 b (x); endmodule\n"
       "module m7 (input x); m6 a (x); m6 b (x); endmodule\n",
       "n.v: the flattened design has more than 100 instances"},
      {"module t (a);\n input a;\n INVX1 g (.A({{{{{{{{{{a}}}}}}}}}}));\nendmodule\n",
       "n.v line 3: braces nested deeper than 8"},
  };
  for (const Refusal& refusal : cases) {
    std::string error;
    // Reading must end with an error, never with a netlist cut off at the limit.
    EXPECT_FALSE(read(refusal.text, error, options)) << refusal.text;
    EXPECT_EQ(error, refusal.error) << refusal.text;
  }
}

}  // namespace
}  // namespace orvalen
