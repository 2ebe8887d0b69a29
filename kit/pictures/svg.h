#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "design/number_format.h"

// What the SVG pictures of the kit share: the head of a document, text made
// safe for XML, coordinates as the pictures write them, the room a text takes,
// colours, and the round steps of axes and legends.
namespace orvalen::kit {

// ---- Numbers and text ---------------------------------------------------------

// Coordinates and sizes: at most two decimals, no trailing zeros.
inline std::string number(double value) {
  return trimmedDecimals(value, 2);
}

// Text as XML character data: markup escaped, and every byte that is no
// character XML allows (a control character, broken UTF-8) shown as '?', so
// that no name or file name can break the picture.
std::string xmlText(std::string_view text);

// About how wide a sans-serif text is drawn, a little wider than most fonts
// draw it: capitals and wide letters 0.72 of the font size, others 0.58.
double textWidth(std::string_view text, double fontSize);

// A path's last name, without its folders: what a title tells of a file.
std::string fileName(const std::string& path);

// ---- The document ---------------------------------------------------------------

// The margin around a picture's content.
inline constexpr double kOuter = 16;

// The start of a picture `width` by `height`: the XML declaration, the open
// <svg> element, a white ground, the title (also as the document's <title>)
// and, when given, the subtitle under it.
std::string svgHeader(double width, double height, const std::string& title,
                      const std::string& subtitle);

// How wide a picture must be for its title and subtitle.
double svgHeaderWidth(const std::string& title, const std::string& subtitle);

// ---- Colours ----------------------------------------------------------------------

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// "#rrggbb", each channel rounded and held to 0 to 255.
std::string hex(const Rgb& colour);

// The colour at `t` (0 to 1) of a ramp through evenly spaced anchors (two at least).
Rgb alongRamp(std::span<const Rgb> anchors, double t);

// The colour of a hue (0 to 360 degrees) at saturation 0.65 and lightness 0.55.
Rgb fromHue(double hue);

// Whether a text on the colour reads better white than black.
bool isDark(const Rgb& c);

// ---- Steps of axes and legends ---------------------------------------------------

// The round step (1, 2 or 5 times a power of ten) at or above `rough`, and
// no smaller than `least`.
double roundStep(double rough, double least);

// The decimals a value on a grid of `step` needs (at most 6).
int decimalsOf(double step);

// The smallest round step (1, 2, 5, 10, 20 ...) whose labels, `slot` apart
// for each unit, leave `needed` for each label.
std::int64_t labelStep(double slot, double needed);

}  // namespace orvalen::kit
