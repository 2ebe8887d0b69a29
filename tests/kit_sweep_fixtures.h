#pragma once

#include <sstream>
#include <string>

// Netlists the tests of sweeps share.
namespace orvalen::kit {

// 60 cells on 5 columns, each on two or three of 25 nets: seeds give
// different costs.
inline std::string variedNetlist(int heavyWeight = 1) {
  std::ostringstream text;
  text << "20\n";
  for (int n = 1; n <= 25; ++n) {
    text << 'N' << n << ' ' << (n == 1 ? heavyWeight : 1 + n % 4) << '\n';
  }
  for (int c = 1; c <= 60; ++c) {
    text << 'C' << c << " N" << 1 + c % 25 << " N" << 1 + (c * 7) % 25;
    if (c % 3 == 0) {
      text << " N" << 1 + (c * 11) % 25;
    }
    text << '\n';
  }
  return text.str();
}

// 999 cells numbered 1 to 1000 without 500: a run ends in "Unable to locate
// cell 500" when a move draws that number, which with a short schedule only
// some seeds do.
inline std::string netlistWithAGap() {
  std::ostringstream text;
  text << "80\n";
  for (int n = 1; n <= 30; ++n) {
    text << 'N' << n << ' ' << 1 + n % 3 << '\n';
  }
  for (int c = 1; c <= 1000; ++c) {
    if (c != 500) {
      text << 'C' << c << " N" << 1 + c % 30 << " N" << 1 + (c * 7) % 30 << '\n';
    }
  }
  return text.str();
}

}  // namespace orvalen::kit
