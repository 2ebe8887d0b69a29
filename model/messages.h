/*
 * Keeps the fixed texts as constants and builds those that carry a path, number or reason in
 * inline functions, each returning a new string. Nothing is written here: the caller sends the
 * text to its stream, as the netlist reader does with its warnings. Line breaks are part of the
 * texts, leading ones included.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every text the placer writes, spelled exactly as it appears.
namespace orvalen::messages {

// Written once for each net line whose number is not its place among the net lines: numbers 1, 3,
// 3 give one warning, for the second line.
inline constexpr std::string_view kNetOrder = "Danger Pelmark! Nets not defined in order\n";
// Written once for each cell line after the lattice's last slot; that cell is dropped and reading
// goes on.
inline constexpr std::string_view kOutOfRoom = "Out of room in Cell Lattice\n";

inline std::string unusableFile(std::string_view path) {
  return "Unable to glean useful information from file: " + std::string(path) + "\n";
}
inline std::string cellNotFound(std::int32_t number) {
  return "Unable to locate cell " + std::to_string(number) + "\n";
}
inline std::string cellsNotFound(std::int32_t first, std::int32_t second) {
  return "Unable to locate cells " + std::to_string(first) + " and " + std::to_string(second) +
         "\n";
}

// Refusals of input the annealing could not finish on.
inline constexpr std::string_view kInfiniteTemperature =
    "The starting temperature is infinite: the annealing would never cool down\n";
inline constexpr std::string_view kOutOfMemory =
    "Unable to obtain storage for the netlist and its placement\n";
inline constexpr std::string_view kCostOutOfRange =
    "The net weights of this netlist make its cost exceed the 64-bit range\n";
inline std::string unreachableRows(std::int32_t reach, std::int32_t row) {
  // `row` counts from 0 but is printed from 1, so row 0 reads as row 1.
  return "A displacement of up to " + std::to_string(reach) + " rows from row " +
         std::to_string(row + 1) + " can never land inside the lattice\n";
}

inline std::string unwritableOutput(std::string_view reason) {
  return "Unable to write to standard output: " + std::string(reason) + "\n";
}

// Final report.
inline constexpr std::string_view kReportHeading = "\n\n\nFinal Solution:";
inline constexpr std::string_view kCostHeading = "\n\nCost of Final Solution: ";

// Command line.
inline constexpr std::string_view kUsage =
    "\nUsage is:\n"
    "orvalen <filename> [T0] [M] [Beta]\n"
    "<filename> - Name of input file\n"
    "[T0]       - Initial temperature = 65536.0\n"
    "[M]        - Initial Metropolis Effort = 10\n"
    "[Beta]     - Metropolis effort increase parameter (>1) = 1.05\n";
inline std::string runningTime(std::int32_t seconds, std::int32_t milliseconds) {
  // Milliseconds get no leading zeros, so 2 and 5 read as 2 seconds, a tab, 5 milliseconds.
  return "\nRunning time of Orvalen: " + std::to_string(seconds) + " seconds\t" +
         std::to_string(milliseconds) + " milliseconds.\n";
}

}  // namespace orvalen::messages
