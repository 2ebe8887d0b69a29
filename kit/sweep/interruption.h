#pragma once

#include <signal.h>

#include <atomic>

// Ctrl-C during a sweep: counted, so that the runs can be stopped in order.
namespace orvalen::kit {

// While it lives, SIGINT adds one to `interrupts` and does nothing else; the
// handler that stood before is put back after.
class InterruptCounter {
 public:
  explicit InterruptCounter(std::atomic<int>& interrupts);
  ~InterruptCounter();
  InterruptCounter(const InterruptCounter&) = delete;
  InterruptCounter& operator=(const InterruptCounter&) = delete;

 private:
  std::atomic<int>* previousTarget_;
  struct sigaction previousAction_ {};
  bool installed_ = false;
};

}  // namespace orvalen::kit
