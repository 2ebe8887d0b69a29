#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

#include "app/system_clocks.h"
#include "kit/commands.h"
#include "kit/io/output_files.h"

namespace {

// A standard descriptor that is closed would be the first one a file the kit
// opens gets, and what the kit writes on it would land in that file. Held by
// /dev/null opened the other way round, it takes nothing: writes to it fail.
void holdClosedStandardDescriptors() {
  for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      const int held = ::open("/dev/null", descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY);
      if (held >= 0 && held != descriptor) {
        ::dup2(held, descriptor);
        ::close(held);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  orvalen::kit::undoOutputsOnSignals();
  std::ios::sync_with_stdio(false);
  try {
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    orvalen::kit::KitIo io{std::cout, std::cerr, orvalen::systemClocks(), ::isatty(2) == 1,
                           STDOUT_FILENO};
    int status = orvalen::kit::kitMain(arguments, io);
    if (const auto problem = orvalen::kit::closeStandardOutput(std::cout, STDOUT_FILENO)) {
      if (status == 0) {
        std::cerr << "orvalen-kit: " << *problem << "\n";
        status = orvalen::kit::kFailure;
      }
    }
    std::cerr.flush();
    return status;
  } catch (const std::bad_alloc&) {
    std::cerr << "orvalen-kit: out of memory\n";
    return orvalen::kit::kFailure;
  }
}
