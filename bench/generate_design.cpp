// Writes a generated standard-cell design in the Bookshelf format:
// FOLDER/NAME.aux, .nodes, .nets, .wts, .pl and .scl.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/bookshelf_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: orvalen-designgen FOLDER NAME ROWS SITES FILL SEED [MACROS [SPACING [X0 Y0]]]\n"
    "  ROWS rows of SITES sites, cells taking FILL (0 to 1) of the free sites, SEED for the\n"
    "  draws; MACROS fixed blocks inside the core (0), SPACING units per site (1), the\n"
    "  core's lower-left corner X0 Y0 (0 0)\n";

// Options, after the arguments (a wrong one gets the usage above, which stays as it was):
//   --pads N           N pads around the core (20)
//   --nets-per-cell F  F local nets started per cell, 1 to 20 (1): more puts cells on more nets
//   --high-fanout N    N nets of cells drawn from the whole core, like a clock or reset (0)
//   --fanout K         K pins on each of them, at least 2 (150)
//   --macro-pins K     K nets from each block to the cells near it (0)
//   --subrows          rows cut into sub-rows around the blocks

// The options from argv[first] on; false for one it does not know or a bad value.
bool readOptions(int argc, char** argv, int first, orvalen::bench::DesignShape& shape) {
  for (int i = first; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--subrows") {
      shape.subrows = true;
      continue;
    }
    if (i + 1 >= argc) {
      return false;
    }
    const std::string value = argv[++i];
    std::size_t used = 0;
    if (option == "--nets-per-cell") {
      shape.netsPerCell = std::stod(value, &used);
      if (!(shape.netsPerCell >= 1 && shape.netsPerCell <= 20)) {
        return false;
      }
    } else {
      const int number = std::stoi(value, &used);
      if (number < 0) {
        return false;
      }
      if (option == "--pads") {
        shape.pads = number;
      } else if (option == "--high-fanout") {
        shape.highFanout = number;
      } else if (option == "--fanout" && number >= 2) {
        shape.fanoutPins = number;
      } else if (option == "--macro-pins") {
        shape.macroPins = number;
      } else {
        return false;
      }
    }
    if (used != value.size()) {
      return false;
    }
  }
  return true;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a disk that fills up shows in the stream's state before the
  // test below. A file that failed to open shows there as well.
  out.close();
  if (!out) {
    std::cerr << "orvalen-designgen: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The options begin at the first argument after the sixth that starts with "--".
  int arguments = argc;
  for (int i = 7; i < argc; ++i) {
    if (std::string(argv[i]).starts_with("--")) {
      arguments = i;
      break;
    }
  }
  if (arguments != 7 && arguments != 8 && arguments != 9 && arguments != 11) {
    std::cerr << kUsage;
    return 2;
  }
  orvalen::bench::DesignShape shape;
  try {
    if (!readOptions(argc, argv, arguments, shape)) {
      std::cerr << kUsage;
      return 2;
    }
  } catch (const std::exception&) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    shape.rows = std::stoi(argv[3]);
    shape.sitesPerRow = std::stoi(argv[4]);
    shape.fill = std::stod(argv[5]);
    shape.seed = static_cast<std::uint32_t>(std::stoul(argv[6]));
    if (arguments > 7)
      shape.macros = std::stoi(argv[7]);
    if (arguments > 8)
      shape.siteSpacing = std::stod(argv[8]);
    if (arguments > 9) {
      shape.x0 = std::stod(argv[9]);
      shape.y0 = std::stod(argv[10]);
    }
  } catch (const std::exception&) {
    std::cerr << kUsage;
    return 2;
  }
  if (shape.rows < 1 || shape.sitesPerRow < 8 || !(shape.fill > 0 && shape.fill <= 1) ||
      shape.macros < 0 || !(shape.siteSpacing > 0)) {
    std::cerr << kUsage;
    return 2;
  }
  shape.rowHeight = 16 * shape.siteSpacing;
  const std::string name = argv[2];
  const std::filesystem::path folder = argv[1];
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) {
    std::cerr << "orvalen-designgen: cannot make " << folder.string() << ": " << made.message()
              << "\n";
    return 1;
  }
  const auto files = orvalen::bench::generateDesign(shape, name);
  for (const auto& [extension, text] :
       {std::pair{".aux", &files.aux}, std::pair{".nodes", &files.nodes},
        std::pair{".nets", &files.nets}, std::pair{".wts", &files.wts}, std::pair{".pl", &files.pl},
        std::pair{".scl", &files.scl}}) {
    if (!writeFile(folder / (name + extension), *text)) {
      return 1;
    }
  }
  return 0;
}
