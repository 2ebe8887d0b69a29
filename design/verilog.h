#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/text_input.h"

namespace orvalen {

// A gate-level netlist as structural Verilog gives it: the top module's
// ports, one bit each, and its instances of library cells, the modules of
// the design flattened into them.
struct VerilogNetlist {
  enum class Direction { kInput, kOutput, kInout };
  // What a pin connects to: a net's index, or one of these.
  static constexpr std::int32_t kOpen = -1;  // nothing, or an x or z bit
  static constexpr std::int32_t kZero = -2;  // 1'b0, supply0
  static constexpr std::int32_t kOne = -3;   // 1'b1, supply1

  struct Port {
    std::string name;  // "a" for a scalar, "a[3]" for a bit of a bus
    Direction direction = Direction::kInput;
    std::int32_t net = kOpen;
  };
  struct Connection {
    std::string pin;  // empty when connected by order
    std::int32_t net = kOpen;
  };
  struct Instance {
    std::string name;  // with the names of the instances above it: "u1/u2/g3"
    std::string cell;
    // By name, or (every pin empty) in the cell's order of pins; an
    // unconnected pin by name is left out.
    std::vector<Connection> connections;
    bool byOrder = false;
    std::int64_t line = 0;
  };

  std::string top;
  std::vector<std::string> nets;  // the names of the nets pins connect to
  std::vector<Port> ports;        // in the module's order of ports, each bus from its left bit
  std::vector<Instance> instances;
};

// What one netlist may hold at most, so that a hostile file cannot take
// memory beyond its size many times over (a bus of 2^31 bits, a hierarchy
// that doubles at each level).
struct VerilogLimits {
  std::int64_t bits = std::int64_t{1} << 22;       // of every signal of every flattened module
  std::int64_t instances = std::int64_t{1} << 22;  // of library cells, once flattened
  std::int32_t depth = 64;                         // of hierarchy, and of nested braces
};

struct VerilogOptions {
  std::string top;  // empty: the one module no other instantiates
  // A module the file defines that is a cell of the library all the same
  // (say, a model of the cell): kept as an instance, not flattened.
  std::function<bool(std::string_view)> isLibraryCell;
  VerilogLimits limits;
};

// Reads the modules of a structural Verilog file: port declarations in the
// module's header or its body (input, output, inout, with ranges [msb:lsb]),
// wire, reg, tri, supply0 and supply1 nets, assign of nets (which makes them
// one net), instances with named or ordered connections of names, bits,
// part-selects, concatenations, replications and sized constants; comments,
// attributes (* *), compiler directives and escaped identifiers. Behaviour
// (always, initial, expressions with operators) and parameters are refused.
// A module the file defines is flattened into the one that instantiates it;
// any other name is a library cell. False, with `error` as "FILE line N:
// what", when the file does not hold such a netlist.
std::optional<VerilogNetlist> readVerilog(TextInput& input, const VerilogOptions& options,
                                          std::string& error);

}  // namespace orvalen
