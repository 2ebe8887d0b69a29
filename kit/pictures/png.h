#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The images inside the kit's SVG pictures, built without a library.
namespace orvalen::kit {

// A PNG of 8-bit palette indices, `width` by `height`: `pixels` holds each
// row as a filter byte (0) and then its indices, `palette` three bytes (red,
// green, blue) for each index. The image data is stored, not compressed.
std::string palettePng(std::int32_t width, std::int32_t height, std::string_view pixels,
                       std::string_view palette);

// Bytes as base64 text with its '=' padding, as a data: address holds them.
std::string base64(std::string_view bytes);

}  // namespace orvalen::kit
