#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "anneal/cooling_schedule.h"
#include "model/netlist.h"

// A move budget: the first stage's moves M chosen from the size of the
// netlist, so that a run makes about K moves for each of its cells, whatever
// that size.
namespace orvalen {

// The moves a run makes under `parameters`, stage by stage as the annealing
// makes them: the same stages, each the effort of its stage grown as the
// annealing grows it, or one move when that effort is 0 or below. Nothing for
// a schedule that never ends (an infinite T0, which every run refuses).
std::optional<std::int64_t> scheduleMoves(const ScheduleParameters& parameters);

// The M from 1 to the int32 maximum whose schedule under `T0` and `Beta`
// makes the number of moves nearest to movesPerCell x cells (that product in
// double precision); of two as near, the smaller. A budget beyond what the
// largest M makes gets the largest M; a budget of no moves, or one that is
// not a number, gets 1; and so does an endless schedule, under which every M
// makes as many moves.
std::int32_t budgetedM(double T0, double Beta, std::int64_t cells, double movesPerCell);

// --moves-per-cell K, as the command line gave it.
struct MovesPerCell {
  double value = 0.0;
  std::string text;
};

// A positive, finite number, decimal allowed ("0.5", "200", "2e3").
std::optional<MovesPerCell> parseMovesPerCell(std::string_view text);

// Sets parameters.M for the cells of `netlist` and answers the line that
// tells it, "moves per cell K: M = ... (... moves for ... cells)". A netlist
// no run can place has no cells to count: nothing, and M stays.
std::optional<std::string> chooseM(const MovesPerCell& budget, const Netlist& netlist,
                                   ScheduleParameters& parameters);

}  // namespace orvalen
