#include "kit/pictures/animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "design/number_format.h"
#include "kit/pictures/png.h"

namespace orvalen::kit {
namespace {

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

// The slots every frame is drawn on: its rows and columns are the most any
// frame holds.
struct Extent {
  std::int32_t rows = 1;
  std::int32_t columns = 1;
};

Extent extentOf(const std::vector<Frame>& frames) {
  Extent extent;
  for (const Frame& frame : frames) {
    extent.rows = std::max(extent.rows, static_cast<std::int32_t>(frame.rows.size()));
    for (const auto& row : frame.rows) {
      extent.columns = std::max(extent.columns, static_cast<std::int32_t>(row.size()));
    }
  }
  return extent;
}

// Each cell's palette index, by cell number: the band of its column and its
// row in the last frame.
std::vector<unsigned char> endColours(const Frame& last, const Extent& extent) {
  std::vector<unsigned char> colour;
  for (std::size_t r = 0; r < last.rows.size(); ++r) {
    for (std::size_t c = 0; c < last.rows[r].size(); ++c) {
      const auto cell = static_cast<std::size_t>(last.rows[r][c]);
      if (colour.size() <= cell) {
        colour.resize(cell + 1, 0);
      }
      const auto hue = static_cast<int>(c * kHues / static_cast<std::size_t>(extent.columns));
      const auto shade = static_cast<int>(r * kShades / static_cast<std::size_t>(extent.rows));
      colour[cell] = static_cast<unsigned char>(1 + hue * kShades + shade);
    }
  }
  return colour;
}

// The palette: a light grey for an empty slot, then each hue's shades.
std::string paletteBytes() {
  std::string palette = "\xee\xee\xee";
  for (int hue = 0; hue < kHues; ++hue) {
    for (int shade = 0; shade < kShades; ++shade) {
      for (const unsigned char v : colourOf(hue, shade)) {
        palette += static_cast<char>(v);
      }
    }
  }
  return palette;
}

// A frame's rows of palette indices, as palettePng takes them.
std::string framePixels(const Frame& frame, const std::vector<unsigned char>& colour,
                        const Extent& extent) {
  std::string pixels;
  pixels.reserve(static_cast<std::size_t>(extent.rows) *
                 static_cast<std::size_t>(extent.columns + 1));
  for (std::int32_t r = 0; r < extent.rows; ++r) {
    pixels += '\0';  // no filter
    const auto* row = r < static_cast<std::int32_t>(frame.rows.size())
                          ? &frame.rows[static_cast<std::size_t>(r)]
                          : nullptr;
    for (std::int32_t c = 0; c < extent.columns; ++c) {
      unsigned char index = 0;
      if (row != nullptr && c < static_cast<std::int32_t>(row->size())) {
        const auto cell = static_cast<std::size_t>((*row)[static_cast<std::size_t>(c)]);
        index = cell < colour.size() ? colour[cell] : 0;
      }
      pixels += static_cast<char>(index);
    }
  }
  return pixels;
}

}  // namespace

// The final frame lies beneath the others, so that it shows once they are
// done, and in a viewer that does not animate.
std::string animationOf(const std::vector<Frame>& frames, double seconds) {
  const Extent extent = extentOf(frames);
  const std::int32_t rows = extent.rows, columns = extent.columns;
  const Frame& last = frames.back();
  const std::vector<unsigned char> colour = endColours(last, extent);
  const std::string palette = paletteBytes();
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
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << fixedDecimals(width + 20, 2)
      << "\" height=\"" << fixedDecimals(height, 2) << "\" viewBox=\"0 0 "
      << fixedDecimals(width + 20, 2) << ' ' << fixedDecimals(height, 2)
      << "\" font-family=\"sans-serif\">\n"
      << "<title>orvalen run: " << frames.size() << " frames, stages 1 to " << last.stage
      << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"10\" y=\"20\" font-size=\"15\">orvalen run, " << last.stages
      << " stages: each cell in the colour of where it ends</text>\n"
      // The clock every frame keeps time by; it starts again as it ends.
      << "<rect width=\"0\" height=\"0\"><animate id=\"play\" attributeName=\"x\" from=\"0\" "
         "to=\"0\" begin=\"0s;play.end\" dur=\""
      << fixedDecimals(total, 3) << "s\"/></rect>\n";
  const auto drawFrame = [&](std::size_t k, bool animated) {
    const Frame& frame = frames[k];
    svg << "<g" << (animated ? " visibility=\"hidden\"" : "") << ">\n"
        << "<rect x=\"0\" y=\"26\" width=\"100%\" height=\"20\" fill=\"white\"/>\n"
        << "<text x=\"10\" y=\"41\" font-size=\"13\">stage " << frame.stage << " of "
        << frame.stages << ", T " << briefTemperature(frame.temperature, 4) << ", cost "
        << frame.cost << ", best " << frame.bestCost << "</text>\n"
        << "<image x=\"10\" y=\"" << fixedDecimals(top, 2) << "\" width=\""
        << fixedDecimals(slot * columns, 2) << "\" height=\"" << fixedDecimals(pictureHeight, 2)
        << "\" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" "
           "href=\"data:image/png;base64,"
        << base64(palettePng(columns, rows, framePixels(frame, colour, extent), palette))
        << "\"/>\n";
    if (animated) {
      svg << "<set attributeName=\"visibility\" to=\"visible\" begin=\"play.begin+"
          << fixedDecimals(step * static_cast<double>(k), 3) << "s\" dur=\""
          << fixedDecimals(step, 3) << "s\"/>\n";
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

}  // namespace orvalen::kit
