// The fast engine against the plain one on netlists made from arbitrary
// bytes: after every move the lattices and costs must agree.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "anneal/cooling_schedule.h"
#include "anneal/placement.h"
#include "fuzz_input.h"
#include "netlist/netlist_reader.h"
#include "oracle/lockstep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  std::ostringstream err;
  const Netlist netlist =
      loadNetlistText(std::string_view(reinterpret_cast<const char*>(data), size), err);
  // The plain engine scans rows x columns slots per net: keep it small.
  constexpr std::int64_t kMaxSlots = 4096;
  constexpr std::int32_t kMaxNets = 64;
  if (!netlist.isUsable() ||
      static_cast<std::int64_t>(netlist.cellCount()) * netlist.columnCount() > kMaxSlots ||
      netlist.netCount() > kMaxNets || !costFitsIn64Bits(netlist)) {
    return 0;
  }
  const CellLattice first = placeInFileOrder(netlist);
  Placement fast(netlist, first);
  oracle::PlainPlacement plain(netlist, first);
  oracle::Lockstep lockstep(fast, plain);
  RandomSource random;
  random.seedRandom(static_cast<std::uint32_t>(size));
  anneal(lockstep, random, ScheduleParameters{3.0, 4, 1.2});
  if (!lockstep.mismatch().empty()) {
    std::fprintf(stderr, "engines disagree: %s\n", lockstep.mismatch().c_str());
    std::abort();
  }
  return 0;
}
