/*
 * Builds PNG images in memory and turns bytes into base64 text. A picture starts with the
 * signature, then takes its header, palette, stored image data and end mark through one chunk
 * writer, which adds the length before and the checksum after. Nothing is kept between calls. The
 * caller must pass pixels and a palette that match the width and height, as they are written as
 * given.
 */
#include "kit/pictures/png.h"

#include <algorithm>

namespace orvalen::kit {
namespace {

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) {
      // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
      // polynomial is applied without a branch.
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
  // The checksum covers the type and the data but not the length, so these two are joined first.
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
  // The body runs once even for empty data, since the stream needs a block marked as last.
  do {
    // A stored block gives its length in 16 bits: 70,000 bytes become blocks of 65,535 and 4,465.
    const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
    const bool last = at + length == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFFu);
    out += static_cast<char>(length >> 8);
    // The length is followed by its complement, both low byte first, unlike the big-endian
    // checksum at the end.
    out += static_cast<char>(~length & 0xFFu);
    out += static_cast<char>((~length >> 8) & 0xFFu);
    out.append(data.substr(at, length));
    at += length;
  } while (at < data.size());
  // Adler-32 of the uncompressed data; the remainder at each step keeps both sums within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (const char ch : data) {
    a = (a + static_cast<unsigned char>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  appendBigEndian(out, (b << 16) | a);
  return out;
}

}  // namespace

std::string palettePng(std::int32_t width, std::int32_t height, std::string_view pixels,
                       std::string_view palette) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(width));
  appendBigEndian(header, static_cast<std::uint32_t>(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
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
    // One byte in the last group leaves two '=' and two bytes leave one: the single byte "M" gives
    // "TQ==".
    out += at + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += at + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace orvalen::kit
