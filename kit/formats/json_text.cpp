/*
 * Turns text and lengths into JSON literals that may also stand inside an HTML script element.
 * jsonString walks the bytes once: ASCII is copied or escaped, and a byte from 0x80 up goes to
 * sequenceLength, whose answer decides between copying a whole sequence and writing a replacement.
 */
#include "kit/formats/json_text.h"

#include <cmath>
#include <cstdio>

#include "design/number_format.h"

namespace orvalen::kit {
namespace {

// Appends the code point as UTF-8 escapes a JSON reader takes.
void appendEscaped(std::string& out, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", value);
  out += text;
}

// The length of the UTF-8 sequence at `at`, or 0 when none starts there.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(at);
  std::size_t length = 0;
  // Only some leads narrow the second byte: E0 and F0 raise the lower bound to refuse overlong
  // forms, and F4 lowers the upper one to stop at U+10FFFF.
  unsigned low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x80) {
      const std::size_t length = sequenceLength(text, at);
      if (length == 0) {
        // One byte is passed over, not a whole sequence, so what follows gets its own test: a lone
        // E2 82 gives two replacements, and a good character after it survives.
        out += "\\ufffd";
        ++at;
      } else {
        out.append(text.substr(at, length));
        at += length;
      }
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<' || byte == '>' || byte == '&' || byte == 0x7F) {
      appendEscaped(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
    ++at;
  }
  out += '"';
  return out;
}

std::string jsonLength(double value) {
  return std::isfinite(value) ? lengthText(value) : "null";
}

}  // namespace orvalen::kit
