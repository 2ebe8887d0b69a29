/*
 * Runs the program with the machine's clocks and the standard streams.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/system_clocks.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Skips the command name; with argc 0 the range is empty.
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status =
      orvalen::runCommandLine(arguments, orvalen::systemClocks(), std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
