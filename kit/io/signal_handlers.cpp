/*
 * Installs a signal handler through sigaction, with the signals to hold back in its mask.
 */
#include "kit/io/signal_handlers.h"

namespace orvalen::kit {

bool installHandler(int signal, void (*handler)(int), bool unlessIgnored, std::span<const int> held,
                    struct sigaction* previous) {
  if (unlessIgnored) {
    struct sigaction current {};
    // A failed query is treated like an ignored signal: nothing is installed and `previous` is
    // left as it was.
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
      return false;
    }
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int other : held) {
    sigaddset(&action.sa_mask, other);
  }
  action.sa_flags = SA_RESTART;
  return ::sigaction(signal, &action, previous) == 0;
}

}  // namespace orvalen::kit
