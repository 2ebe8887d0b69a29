#pragma once

#include <signal.h>

#include <atomic>

// Ctrl-C, SIGTERM and SIGHUP during a sweep: counted, so that the runs can be
// stopped in order and the table of those that finished written.
namespace orvalen::kit {

// While it lives, SIGINT adds one to `interrupts`, and SIGTERM and SIGHUP
// add two (the running runs are abandoned: what sends them seldom waits);
// `stoppedBy` keeps the signal, SIGINT only when no other came. Nothing else
// is done in the handler. A signal the process ignores stays ignored, and the
// handlers that stood before are put back after.
class InterruptCounter {
 public:
  InterruptCounter(std::atomic<int>& interrupts, std::atomic<int>& stoppedBy);
  ~InterruptCounter();
  InterruptCounter(const InterruptCounter&) = delete;
  InterruptCounter& operator=(const InterruptCounter&) = delete;

  struct Targets {
    std::atomic<int>* interrupts;
    std::atomic<int>* stoppedBy;
  };

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  Targets targets_;
  const Targets* previousTargets_;
  struct sigaction previousActions_[3]{};
  bool installed_[3] = {};
};

}  // namespace orvalen::kit
