#include <chrono>
#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace {

orvalen::WallClockReading readWallClock() {
  using std::chrono::duration_cast;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto milliseconds = duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
  return orvalen::WallClockReading{milliseconds / 1000,
                                   static_cast<std::int32_t>(milliseconds % 1000)};
}

std::uint32_t calendarSeconds() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status =
      orvalen::runCommandLine(arguments, {readWallClock, calendarSeconds}, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}
