// The fast engine against the plain one on netlists made from arbitrary
// bytes: after every move the lattices and costs must agree.
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "anneal/cooling_schedule.h"
#include "fuzz_input.h"
#include "oracle/lockstep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvalen;
  PlacementState state;
  std::ostringstream err;
  loadNetlist("fuzz input", state, err, fuzz::openerOf(data, size));
  // The plain engine scans rows x columns slots per net: keep it small.
  constexpr std::int64_t kMaxSlots = 4096;
  constexpr std::int32_t kMaxNets = 64;
  if (!isUsable(state) ||
      static_cast<std::int64_t>(state.cellCount) * state.columnCount > kMaxSlots ||
      state.netCount > kMaxNets || !costFitsIn64Bits(state)) {
    return 0;
  }
  Placement fast(state);
  oracle::PlainPlacement plain(state);
  oracle::Lockstep lockstep(state, fast, plain);
  RandomSource random;
  random.seedRandom(static_cast<std::uint32_t>(size));
  std::ostringstream out;
  anneal(lockstep, random, ScheduleParameters{3.0, 4, 1.2}, out, err);
  if (!lockstep.mismatch().empty()) {
    std::fprintf(stderr, "engines disagree: %s\n", lockstep.mismatch().c_str());
    std::abort();
  }
  return 0;
}
