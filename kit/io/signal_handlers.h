#pragma once

#include <signal.h>

#include <span>

namespace orvalen::kit {

// Installs `handler` for `signal` with SA_RESTART (a read or write the signal
// lands in goes on), the signals of `held` held back while it runs. With
// `unlessIgnored`, a signal the process was started ignoring (under nohup, in
// a background job) stays ignored. Whether it was installed; the action that
// stood before goes to `previous` when given.
bool installHandler(int signal, void (*handler)(int), bool unlessIgnored,
                    std::span<const int> held = {}, struct sigaction* previous = nullptr);

}  // namespace orvalen::kit
