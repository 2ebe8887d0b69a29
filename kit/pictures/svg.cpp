/*
 * Gives pictures their shared pieces: escaped text, estimated text widths, the opening of an SVG
 * document, colours, and round steps for axes. The functions hold no state and return strings or
 * numbers from their arguments. The header escapes its title and subtitle itself, while its width
 * function measures them at the same font sizes, so the two must change together. The header
 * leaves the svg element open, and the caller has to close it.
 */
#include "kit/pictures/svg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace orvalen::kit {

// Decodes one UTF-8 character at a time, checks its code and copies the original bytes or an
// entity. Tabs and line breaks fall under the lower limit of 0x20 and become '?' as well.
std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07u;
    }
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    // The least code for each length rejects overlong forms: the bytes C0 80 decode to 0, below
    // the 0x80 that two bytes must reach.
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && code >= kLeast[length] && code <= 0x10FFFF &&
            (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF && code >= 0x20;
    if (!valid) {
      out += '?';
      // Only the lead byte is skipped, so a good character right after a broken sequence is still
      // read.
      ++i;
      continue;
    }
    switch (code) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

double textWidth(std::string_view text, double fontSize) {
  double ems = 0;
  for (const char c : text) {
    // The classification functions of the C library need an unsigned value; a negative char would
    // be undefined there.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) {
      continue;  // inside a character
    }
    ems += (std::isupper(byte) != 0 || c == 'm' || c == 'w' || byte >= 0x80) ? 0.72 : 0.58;
  }
  return ems * fontSize;
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string svgHeader(double width, double height, const std::string& title,
                      const std::string& subtitle) {
  std::ostringstream svg;
  // A failed allocation inside the stream must reach the caller, not cut the picture.
  svg.exceptions(std::ios::badbit);
  svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number(width) << "\" height=\""
      << number(height) << "\" viewBox=\"0 0 " << number(width) << ' ' << number(height)
      << "\" font-family=\"sans-serif\">\n"
      << "<title>" << xmlText(title) << "</title>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text id=\"title\" x=\"" << number(kOuter) << "\" y=\"24\" font-size=\"16\">"
      << xmlText(title) << "</text>\n";
  if (!subtitle.empty()) {
    svg << "<text id=\"subtitle\" x=\"" << number(kOuter)
        << "\" y=\"44\" font-size=\"12\" fill=\"#444444\">" << xmlText(subtitle) << "</text>\n";
  }
  return svg.str();
}

double svgHeaderWidth(const std::string& title, const std::string& subtitle) {
  return 2 * kOuter + std::max(textWidth(title, 16), textWidth(subtitle, 12));
}

std::string hex(const Rgb& colour) {
  // Clamping comes before rounding, so each channel fits two hex digits and the text fits its
  // eight bytes with the final zero.
  const auto channel = [](double value) {
    return static_cast<int>(std::lround(std::clamp(value, 0.0, 255.0)));
  };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(colour.r), channel(colour.g),
                channel(colour.b));
  return text;
}

Rgb alongRamp(std::span<const Rgb> anchors, double t) {
  const double position = std::clamp(t, 0.0, 1.0) * static_cast<double>(anchors.size() - 1);
  // At t = 1 the position is the last anchor itself; holding the index to the last pair gives f =
  // 1 there instead of reading past the end.
  const auto low = std::min(static_cast<std::size_t>(position), anchors.size() - 2);
  const double f = position - static_cast<double>(low);
  const Rgb& a = anchors[low];
  const Rgb& b = anchors[low + 1];
  return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
}

Rgb fromHue(double hue) {
  // HSL with saturation 0.65 and lightness 0.55.
  constexpr double kSaturation = 0.65, kLightness = 0.55;
  // Chroma is 0.9 * 0.65 = 0.585 here. Each sixth of the circle gives one channel the full chroma
  // and another the rising or falling x, and m then lifts the three to the lightness.
  const double chroma = (1 - std::fabs(2 * kLightness - 1)) * kSaturation;
  const double h = hue / 60.0;
  const double x = chroma * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  Rgb c;
  if (h < 1) {
    c = {chroma, x, 0};
  } else if (h < 2) {
    c = {x, chroma, 0};
  } else if (h < 3) {
    c = {0, chroma, x};
  } else if (h < 4) {
    c = {0, x, chroma};
  } else if (h < 5) {
    c = {x, 0, chroma};
  } else {
    c = {chroma, 0, x};
  }
  const double m = kLightness - chroma / 2;
  return {255 * (c.r + m), 255 * (c.g + m), 255 * (c.b + m)};
}

bool isDark(const Rgb& c) {
  return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b < 128;
}

double roundStep(double rough, double least) {
  // The negated comparison also catches NaN, which leaves with 1e300 as infinity does. A finite
  // value at or below the least step gives that step as it is.
  if (!(rough > least) || !std::isfinite(rough)) {
    return std::isfinite(rough) ? least : 1e300;
  }
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  // For 37 the power is 10, and 10 and 20 are too small, so the step is 50; 70 passes the loop and
  // gives 100.
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) {
      return factor * power;
    }
  }
  return 10 * power;
}

int decimalsOf(double step) {
  // The small tolerance absorbs rounding in the logarithm, so a step of 0.01 needs 2 decimals and
  // not 3; 0.05 needs 2 as well.
  return step >= 1 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
}

// With a slot of 16 and 40 needed, 1 and 2 give 16 and 32, so the step is 5.
std::int64_t labelStep(double slot, double needed) {
  for (std::int64_t power = 1; power <= 1'000'000'000'000; power *= 10) {
    for (const std::int64_t f : {1, 2, 5}) {
      if (static_cast<double>(f * power) * slot >= needed) {
        return f * power;
      }
    }
  }
  return 1;
}

}  // namespace orvalen::kit
