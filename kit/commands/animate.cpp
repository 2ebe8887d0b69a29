#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "design/report.h"
#include "design/text_input.h"
#include "kit/commands.h"
#include "kit/formats/frames.h"
#include "kit/io/options.h"
#include "kit/io/output_files.h"

namespace orvalen::kit {
namespace {

int animate(std::span<const std::string_view> arguments, KitIo& io);

constexpr OptionDefinition kOptions[] = {
    {"output", 'o', "F", "the SVG file to write (required)"},
    {"seconds", '\0', "S", "how long one play takes, from 1 to 600 (default 10)"},
    kHelpOption,
};

}  // namespace

extern constinit const Command animateCommand{
    .name = "animate",
    .summary = "draw the frames of a run as one animated SVG",
    .description =
        "usage: orvalen-kit animate NETLIST DIR -o run.svg [--seconds S]\n"
        "\n"
        "Draws the frames of a run (run --frames DIR) as one animated SVG that plays\n"
        "the run from the hot start to the final placement, with the stage, the\n"
        "temperature and the cost of each frame, and then plays it again. Each cell\n"
        "keeps one colour all through, the colour of where it ends: the end is a\n"
        "smooth field of colour, the start a noise of it. A frame is one small picture\n"
        "of one pixel per slot, so the file grows with the slots, not with elements.\n"
        "At most 120 frames, and about 4,000,000 slots in all, go into the picture,\n"
        "spread evenly, the first and the last among them.\n",
    .options = kOptions,
    .run = animate,
};

namespace {

const Command& kCommand = animateCommand;

constexpr std::size_t kMostFrames = 120;
constexpr std::size_t kMostSlots = 4'000'000;
constexpr double kLargestSide = 640.0;
constexpr double kHoldSeconds = 2.0;  // the final placement stays a while

// Column bands by hue, row bands by lightness; index 0 is an empty slot.
constexpr int kHues = 15;
constexpr int kShades = 16;

std::array<unsigned char, 3> colourOf(int hue, int shade) {
  const double h = 300.0 * hue / (kHues - 1);
  const double l = 0.30 + 0.45 * shade / (kShades - 1);
  const double s = 0.75;
  const double c = (1 - std::fabs(2 * l - 1)) * s;
  const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 60) {
    r = c, g = x;
  } else if (h < 120) {
    r = x, g = c;
  } else if (h < 180) {
    g = c, b = x;
  } else if (h < 240) {
    g = x, b = c;
  } else {
    r = x, b = c;
  }
  const double m = l - c / 2;
  const auto byte = [m](double v) {
    return static_cast<unsigned char>(std::lround((v + m) * 255));
  };
  return {byte(r), byte(g), byte(b)};
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return ~crc;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((value >> shift) & 0xFFu);
  }
}

void appendChunk(std::string& png, std::string_view type, std::string_view data) {
  appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed.append(data);
  png.append(typed);
  appendBigEndian(png, crc32(typed));
}

// A zlib stream of stored blocks: nothing to compress with, and a palette
// picture is one byte a slot already.
std::string storedZlib(std::string_view data) {
  std::string out = "\x78\x01";
  std::size_t at = 0;
  do {
    const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
    const bool last = at + length == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFFu);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFFu);
    out += static_cast<char>((~length >> 8) & 0xFFu);
    out.append(data.substr(at, length));
    at += length;
  } while (at < data.size());
  std::uint32_t a = 1, b = 0;
  for (const char ch : data) {
    a = (a + static_cast<unsigned char>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  appendBigEndian(out, (b << 16) | a);
  return out;
}

std::string palettePng(std::int32_t width, std::int32_t height, std::string_view pixels,
                       std::string_view palette) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, no interlace
  appendChunk(png, "IHDR", header);
  appendChunk(png, "PLTE", palette);
  appendChunk(png, "IDAT", storedZlib(pixels));
  appendChunk(png, "IEND", "");
  return png;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
    if (at + 1 < bytes.size()) {
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    }
    if (at + 2 < bytes.size()) {
      group |= static_cast<unsigned char>(bytes[at + 2]);
    }
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += at + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += at + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string fixed(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string temperatureText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace

// The final frame lies beneath the others, so that it shows once they are
// done, and in a viewer that does not animate.
std::string animationOf(const std::vector<Frame>& frames, double seconds) {
  std::int32_t rows = 1, columns = 1;
  for (const Frame& frame : frames) {
    rows = std::max(rows, static_cast<std::int32_t>(frame.rows.size()));
    for (const auto& row : frame.rows) {
      columns = std::max(columns, static_cast<std::int32_t>(row.size()));
    }
  }
  // Each cell's colour: the band of its column and its row at the end.
  std::vector<unsigned char> colour;
  const Frame& last = frames.back();
  for (std::size_t r = 0; r < last.rows.size(); ++r) {
    for (std::size_t c = 0; c < last.rows[r].size(); ++c) {
      const auto cell = static_cast<std::size_t>(last.rows[r][c]);
      if (colour.size() <= cell) {
        colour.resize(cell + 1, 0);
      }
      const auto hue = static_cast<int>(c * kHues / static_cast<std::size_t>(columns));
      const auto shade = static_cast<int>(r * kShades / static_cast<std::size_t>(rows));
      colour[cell] = static_cast<unsigned char>(1 + hue * kShades + shade);
    }
  }
  std::string palette = "\xee\xee\xee";
  for (int hue = 0; hue < kHues; ++hue) {
    for (int shade = 0; shade < kShades; ++shade) {
      for (const unsigned char v : colourOf(hue, shade)) {
        palette += static_cast<char>(v);
      }
    }
  }
  const double slot =
      std::clamp(kLargestSide / static_cast<double>(std::max(rows, columns)), 0.5, 40.0);
  const double width = std::max(slot * columns, 360.0);
  const double pictureHeight = slot * rows;
  const double top = 52.0;
  const double height = top + pictureHeight + 10.0;
  const double step = seconds / static_cast<double>(frames.size());
  const double total = seconds + kHoldSeconds;

  std::ostringstream svg;
  svg.exceptions(std::ios::badbit);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << fixed(width + 20, 2)
      << "\" height=\"" << fixed(height, 2) << "\" viewBox=\"0 0 " << fixed(width + 20, 2) << ' '
      << fixed(height, 2) << "\" font-family=\"sans-serif\">\n"
      << "<title>orvalen run: " << frames.size() << " frames, stages 1 to " << last.stage
      << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"10\" y=\"20\" font-size=\"15\">orvalen run, " << last.stages
      << " stages: each cell in the colour of where it ends</text>\n"
      // The clock every frame keeps time by; it starts again as it ends.
      << "<rect width=\"0\" height=\"0\"><animate id=\"play\" attributeName=\"x\" from=\"0\" "
         "to=\"0\" begin=\"0s;play.end\" dur=\""
      << fixed(total, 3) << "s\"/></rect>\n";
  const auto drawFrame = [&](std::size_t k, bool animated) {
    const Frame& frame = frames[k];
    std::string pixels;
    pixels.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns + 1));
    for (std::int32_t r = 0; r < rows; ++r) {
      pixels += '\0';  // no filter
      const auto* row = r < static_cast<std::int32_t>(frame.rows.size())
                            ? &frame.rows[static_cast<std::size_t>(r)]
                            : nullptr;
      for (std::int32_t c = 0; c < columns; ++c) {
        unsigned char index = 0;
        if (row != nullptr && c < static_cast<std::int32_t>(row->size())) {
          const auto cell = static_cast<std::size_t>((*row)[static_cast<std::size_t>(c)]);
          index = cell < colour.size() ? colour[cell] : 0;
        }
        pixels += static_cast<char>(index);
      }
    }
    svg << "<g" << (animated ? " visibility=\"hidden\"" : "") << ">\n"
        << "<rect x=\"0\" y=\"26\" width=\"100%\" height=\"20\" fill=\"white\"/>\n"
        << "<text x=\"10\" y=\"41\" font-size=\"13\">stage " << frame.stage << " of "
        << frame.stages << ", T " << temperatureText(frame.temperature) << ", cost " << frame.cost
        << ", best " << frame.bestCost << "</text>\n"
        << "<image x=\"10\" y=\"" << fixed(top, 2) << "\" width=\"" << fixed(slot * columns, 2)
        << "\" height=\"" << fixed(pictureHeight, 2)
        << "\" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" "
           "href=\"data:image/png;base64,"
        << base64(palettePng(columns, rows, pixels, palette)) << "\"/>\n";
    if (animated) {
      svg << "<set attributeName=\"visibility\" to=\"visible\" begin=\"play.begin+"
          << fixed(step * static_cast<double>(k), 3) << "s\" dur=\"" << fixed(step, 3) << "s\"/>\n";
    }
    svg << "</g>\n";
  };
  // The end beneath, for a viewer that does not animate; then every frame.
  drawFrame(frames.size() - 1, false);
  for (std::size_t k = 0; k + 1 < frames.size(); ++k) {
    drawFrame(k, true);
  }
  svg << "</svg>\n";
  return svg.str();
}

namespace {

int animate(std::span<const std::string_view> arguments, KitIo& io) {
  ParsedOptions options;
  if (const auto done = kCommand.parse(arguments, io, options)) {
    return *done;
  }
  if (options.positional.size() != 2 || !options.has("output")) {
    return kCommand.usageError(io, "give NETLIST, DIR and -o FILE");
  }
  double seconds = 10.0;
  if (const auto text = options.value("seconds")) {
    const auto value = parseRealNumber(*text);
    if (!value || !(*value >= 1.0 && *value <= 600.0)) {
      return kCommand.usageError(io, "--seconds takes a number from 1 to 600");
    }
    seconds = *value;
  }
  const std::string output = *options.value("output");
  const std::string folder = options.positional[1];
  std::vector<NamedFile> inputs = {{"the netlist", options.positional[0]},
                                   {"the frames index", inFolder(folder, kFrameIndexName)}};
  const std::vector<NamedFile> frameFiles = frameFilesIn(folder);
  inputs.insert(inputs.end(), frameFiles.begin(), frameFiles.end());
  const NamedFile outputs[] = {{"the SVG", output}};
  if (const auto problem = checkOutputs(inputs, outputs)) {
    return kCommand.failure(io, *problem);
  }
  std::string error;
  const auto netlist = readPlacedNetlist(options.positional[0], error);
  if (!netlist) {
    return kCommand.failure(io, error);
  }
  auto frames = readFrames(folder, *netlist, error);
  if (!frames) {
    return kCommand.failure(io, error);
  }
  if (frames->empty()) {
    return kCommand.failure(io, "the frames of " + folder + " are none: the run placed nothing");
  }
  const std::size_t cells =
      std::max<std::size_t>(1, static_cast<std::size_t>(netlist->cellCount()));
  std::vector<Frame> shown;
  for (const std::size_t k :
       thinnedFrames(frames->size(), std::min(kMostFrames, kMostSlots / cells))) {
    shown.push_back(std::move((*frames)[k]));
  }
  const std::string svg = animationOf(shown, seconds);
  requireWholeSvg(svg);
  if (auto problem = writeOutputFile(output, svg)) {
    return kCommand.failure(io, *problem);
  }
  return 0;
}

}  // namespace
}  // namespace orvalen::kit
