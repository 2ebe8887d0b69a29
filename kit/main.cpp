#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "app/system_clocks.h"
#include "kit/commands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  orvalen::kit::KitIo io{std::cout, std::cerr, orvalen::systemClocks(), ::isatty(2) == 1};
  const int status = orvalen::kit::kitMain(arguments, io);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
