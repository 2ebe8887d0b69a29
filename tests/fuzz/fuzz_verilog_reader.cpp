// The structural Verilog reader on arbitrary bytes: it must never crash nor
// grow beyond its limits, read a file as it reads the same bytes in memory,
// and give only nets it names to the pins and ports it reads.
#include <cstdint>
#include <string>
#include <string_view>

#include "design/verilog.h"
#include "fuzz_input.h"

namespace {

// A result as text, so that two readings compare whole.
std::string summary(const std::optional<orvalen::VerilogNetlist>& netlist, const std::string& error,
                    std::string_view name) {
  using orvalen::VerilogNetlist;
  if (!netlist) {
    orvalen::fuzz::check(error.starts_with(name), "an error that names no file");
    return "error" + error.substr(name.size());
  }
  const auto netOk = [&](std::int32_t net) {
    return net == VerilogNetlist::kOpen || net == VerilogNetlist::kZero ||
           net == VerilogNetlist::kOne ||
           (net >= 0 && static_cast<std::size_t>(net) < netlist->nets.size());
  };
  std::string text = netlist->top + "\n";
  for (const auto& net : netlist->nets) {
    orvalen::fuzz::check(!net.empty(), "a net without a name");
    text += net + "\n";
  }
  for (const auto& port : netlist->ports) {
    orvalen::fuzz::check(netOk(port.net), "a port on no net");
    text += port.name + " " + std::to_string(port.net) + "\n";
  }
  for (const auto& instance : netlist->instances) {
    text += instance.cell + " " + instance.name;
    for (const auto& connection : instance.connections) {
      orvalen::fuzz::check(netOk(connection.net), "a pin on no net");
      orvalen::fuzz::check(connection.pin.empty() == instance.byOrder, "pins named and not");
      text += " " + connection.pin + "=" + std::to_string(connection.net);
    }
    text += "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  VerilogOptions options;
  options.limits.bits = 4096;
  options.limits.instances = 1024;
  options.limits.depth = 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string memoryError;
  TextInput memory("fuzz input", bytes);
  const auto fromMemory = readVerilog(memory, options, memoryError);
  if (fromMemory) {
    fuzz::check(
        static_cast<std::int64_t>(fromMemory->instances.size()) <= options.limits.instances &&
            static_cast<std::int64_t>(fromMemory->nets.size()) <= options.limits.bits,
        "beyond the limits");
  }
  const fuzz::InputFile file(data, size);
  std::string fileError;
  auto input = TextInput::open(file.path(), fileError);
  fuzz::check(input.has_value(), "the input file opens");
  const auto fromFile = readVerilog(*input, options, fileError);
  fuzz::check(
      summary(fromMemory, memoryError, "fuzz input") == summary(fromFile, fileError, file.path()),
      "file and memory read differently");
  return 0;
}
