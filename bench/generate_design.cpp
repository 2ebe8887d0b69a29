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
  // argc counts the program's name, so 7 is the six required arguments. 10 is refused because it
  // would give X0 without Y0.
  if (argc != 7 && argc != 8 && argc != 9 && argc != 11) {
    std::cerr << kUsage;
    return 2;
  }
  orvalen::bench::DesignShape shape;
  try {
    shape.rows = std::stoi(argv[3]);
    shape.sitesPerRow = std::stoi(argv[4]);
    shape.fill = std::stod(argv[5]);
    shape.seed = static_cast<std::uint32_t>(std::stoul(argv[6]));
    if (argc > 7)
      shape.macros = std::stoi(argv[7]);
    if (argc > 8)
      shape.siteSpacing = std::stod(argv[8]);
    if (argc > 9) {
      shape.x0 = std::stod(argv[9]);
      shape.y0 = std::stod(argv[10]);
    }
  } catch (const std::exception&) {
    std::cerr << kUsage;
    return 2;
  }
  // The negated comparisons also refuse a NaN, which std::stod accepts as text: it fails both `>
  // 0` and `<= 1`, so the negation is true.
  if (shape.rows < 1 || shape.sitesPerRow < 8 || !(shape.fill > 0 && shape.fill <= 1) ||
      shape.macros < 0 || !(shape.siteSpacing > 0)) {
    std::cerr << kUsage;
    return 2;
  }
  // Rows are always 16 sites high in units, so the height follows the spacing: 1 gives 16, 0.5
  // gives 8.
  shape.rowHeight = 16 * shape.siteSpacing;
  const std::string name = argv[2];
  const std::filesystem::path folder = argv[1];
  std::error_code made;
  // The error code is tested rather than the return value, which is false for a folder that
  // already exists.
  std::filesystem::create_directories(folder, made);
  if (made) {
    std::cerr << "orvalen-designgen: cannot make " << folder.string() << ": " << made.message()
              << "\n";
    return 1;
  }
  const auto files = orvalen::bench::generateDesign(shape, name);
  // The pairs hold pointers, so the texts are not copied into the list. The first file that fails
  // ends the run, and those already written stay.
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
