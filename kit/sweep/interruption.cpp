/*
 * Counts interrupt signals for a sweep through one process-wide pointer, because a signal handler
 * receives no object to work on. The constructor publishes its targets there and then installs the
 * handlers, and the destructor undoes both in reverse.
 */
#include "kit/sweep/interruption.h"

#include "kit/io/signal_handlers.h"

namespace orvalen::kit {
namespace {

// Where the handler counts; lock-free, so a signal handler may touch it.
std::atomic<const InterruptCounter::Targets*> interruptTargets{nullptr};
static_assert(std::atomic<const InterruptCounter::Targets*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void countInterrupt(int signal) {
  if (const InterruptCounter::Targets* targets = interruptTargets.load()) {
    if (signal == SIGINT) {
      int none = 0;
      // The exchange succeeds only while no signal is recorded, so SIGINT never replaces an
      // earlier SIGTERM or SIGHUP.
      targets->stoppedBy->compare_exchange_strong(none, signal);
      targets->interrupts->fetch_add(1);
    } else {
      targets->stoppedBy->store(signal);
      targets->interrupts->fetch_add(2);
    }
  }
}

}  // namespace

InterruptCounter::InterruptCounter(std::atomic<int>& interrupts, std::atomic<int>& stoppedBy)
    : targets_{&interrupts, &stoppedBy}, previousTargets_(interruptTargets.exchange(&targets_)) {
  for (int i = 0; i < 3; ++i) {
    installed_[i] = installHandler(kSignals[i], countInterrupt, true, {}, &previousActions_[i]);
  }
}

InterruptCounter::~InterruptCounter() {
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) {
      sigaction(kSignals[i], &previousActions_[i], nullptr);
    }
  }
  // Comes after the handlers are put back, so a signal during the loop still finds targets.
  interruptTargets.store(previousTargets_);
}

}  // namespace orvalen::kit
