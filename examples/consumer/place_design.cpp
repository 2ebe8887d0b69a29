// Places a Bookshelf design with the installed library alone: reads its
// files, anneals it on orvalen's lattice, spreads the lattice over the
// design's rows, legalised, and prints the wire length and legality of the
// result, with the placement as a .pl on standard output.
//   place-design DESIGN.aux [SEED]
#include <cstdlib>
#include <iostream>
#include <string>

#include "anneal/cooling_schedule.h"
#include "design/bookshelf.h"
#include "design/design_map.h"
#include "design/evaluation.h"
#include "design/lattice_mapping.h"
#include "design/netlist_conversion.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: place-design DESIGN.aux [SEED]\n";
    return 2;
  }
  const auto seed = static_cast<std::uint32_t>(argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 1);
  std::string error;
  const auto files = orvalen::filesFromAux(argv[1], error);
  const auto design = files ? orvalen::readBookshelf(*files, error) : std::nullopt;
  const auto conversion = design ? orvalen::convertToNetlist(*design, 0, error) : std::nullopt;
  if (!conversion) {
    std::cerr << "place-design: " << error << "\n";
    return 1;
  }
  const orvalen::Netlist& netlist = conversion->netlist;
  const orvalen::RunResult run =
      orvalen::runPlacement(netlist, orvalen::ScheduleParameters{10000.0, 50, 1.05}, seed);
  if (run.outcome != orvalen::RunOutcome::kFinished) {
    std::cerr << "place-design: "
              << (run.failure ? orvalen::describe(*run.failure) : "the design has no cells\n");
    return 1;
  }
  const orvalen::PlacedReport placed{netlist, orvalen::FinalReport{run.bestRows, run.bestCost}};
  const auto exported =
      orvalen::exportDesign(orvalen::mapDesign(*design, *conversion), placed, error);
  if (!exported) {
    std::cerr << "place-design: " << error << "\n";
    return 1;
  }
  const orvalen::Evaluation evaluation =
      orvalen::evaluatePlacement(*design, exported->positions, orvalen::PlacementNotes{});
  std::cout << exported->pl;
  std::cerr << "wire length " << orvalen::lengthText(evaluation.wireLength) << ", "
            << (evaluation.legal() ? "legal" : "not legal") << "\n";
  std::cout.flush();
  return std::cout && evaluation.faultless() ? 0 : 1;
}
