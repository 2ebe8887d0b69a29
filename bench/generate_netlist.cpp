// Writes a generated netlist on standard output: CELLS NETS WIDTH SEED.
#include <iostream>
#include <string>

#include "bench/netlist_generator.h"
#include "netlist/number_text.h"

// Turns the four arguments into a generator shape and prints the netlist text generated from it.
// Sizes are checked before anything is generated, so a refused command line exits with 2 and
// leaves standard output empty; the seed is only reduced to 32 bits.
int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: orvalen-netgen CELLS NETS WIDTH SEED\n";
    return 2;
  }
  orvalen::bench::GeneratorShape shape;
  shape.cells = orvalen::parseDecimalInteger(argv[1]);
  shape.nets = orvalen::parseDecimalInteger(argv[2]);
  shape.width = orvalen::parseDecimalInteger(argv[3]);
  shape.seed = static_cast<std::uint32_t>(orvalen::parseDecimalInteger(argv[4]));
  if (shape.cells < 1 || shape.nets < 1 || shape.width < 4) {
    std::cerr << "orvalen-netgen: CELLS and NETS must be at least 1, WIDTH at least 4\n";
    return 2;
  }
  std::cout << orvalen::bench::generateNetlistText(shape);
  return 0;
}
