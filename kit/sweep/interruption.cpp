#include "kit/sweep/interruption.h"

namespace orvalen::kit {
namespace {

// Where the handler counts; lock-free, so a signal handler may touch it.
std::atomic<std::atomic<int>*> interruptTarget{nullptr};
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void countInterrupt(int) {
  if (std::atomic<int>* target = interruptTarget.load()) {
    target->fetch_add(1);
  }
}

}  // namespace

InterruptCounter::InterruptCounter(std::atomic<int>& interrupts)
    : previousTarget_(interruptTarget.exchange(&interrupts)) {
  struct sigaction action {};
  action.sa_handler = countInterrupt;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: a read or write the signal lands in goes on.
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previousAction_) == 0;
}

InterruptCounter::~InterruptCounter() {
  if (installed_) {
    sigaction(SIGINT, &previousAction_, nullptr);
  }
  interruptTarget.store(previousTarget_);
}

}  // namespace orvalen::kit
