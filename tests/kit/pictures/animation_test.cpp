// The animation of a run's frames read back as a viewer would: one image a
// frame, shown in turn, each cell in the colour of the slot it ends in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "design/report.h"
#include "kit/formats/frames.h"
#include "kit_support.h"
#include "svg_reader.h"
#include "test_support.h"

namespace orvalen::kit {
namespace {

// Eight cells on four nets in rows of five slots; T0 100 cools through 21 stages.
constexpr const char* kNetlist =
    "20\nN1 3\nN2 1\nN3 2\nN4 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N4\nC4 N4 N1\nC5 N1 N3\n"
    "C6 N2 N4\nC7 N1 N2 N3\nC8 N4 N4\n";

// The netlist in a folder, and a folder for its frames.
struct Watched {
  Folder folder;
  std::string net = folder.file("design.net");
  std::string frames = folder.file("frames");
  Watched() {
    folder.write("design.net", kNetlist);
    std::filesystem::create_directories(frames);
  }
};

// The bytes of each base64 PNG of a picture's images, in order.
std::vector<std::string> pngsOf(const std::vector<Element>& all) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string mark = "data:image/png;base64,";
  std::vector<std::string> pngs;
  for (const Element& image : select(all, "image", "")) {
    const std::string href = image["href"];
    EXPECT_TRUE(href.starts_with(mark)) << href.substr(0, 40);
    std::string bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (const char ch : href.substr(mark.size())) {
      if (ch == '=') {
        break;
      }
      group = group << 6 | static_cast<std::uint32_t>(digits.find(ch));
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((group >> bits) & 0xFF);
      }
    }
    pngs.push_back(bytes);
  }
  return pngs;
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
  }
  return value;
}

// The palette indices of a PNG of stored deflate blocks, row by row.
std::vector<std::string> pixelRows(const std::string& png, std::uint32_t& width) {
  width = bigEndian(png, 16);
  const std::uint32_t height = bigEndian(png, 20);
  std::string data;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = bigEndian(png, at);
    if (png.substr(at + 4, 4) == "IDAT") {
      data += png.substr(at + 8, length);
    }
    at += 12 + length;
  }
  std::string inflated;
  for (std::size_t at = 2; at + 5 <= data.size();) {
    const bool last = (data[at] & 1) != 0;
    const std::size_t length = static_cast<unsigned char>(data[at + 1]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(data[at + 2]))
                                   << 8;
    inflated += data.substr(at + 5, length);
    at += 5 + length;
    if (last) {
      break;
    }
  }
  std::vector<std::string> rows;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::size_t from = r * (width + 1);
    EXPECT_EQ(inflated[from], '\0');  // no filter
    rows.push_back(inflated.substr(from + 1, width));
  }
  return rows;
}

// Each cell keeps the colour of its final slot: in the last frame the colour
// follows the slot's column and row bands, in the first it follows the cell.
TEST(Animation, ColoursEachCellByWhereItEnds) {
  Watched w;
  ASSERT_EQ(kit({"run", "--seed", "4", "--frames", w.frames, "--every", "7", w.net, "100"}).status,
            0);
  const std::string svg = w.folder.file("run.svg");
  const Result result = kit({"animate", w.net, w.frames, "-o", svg, "--seconds", "4"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string error;
  const auto frames = readFrames(w.frames, *readPlacedNetlist(w.net, error), error);
  ASSERT_TRUE(frames) << error;
  ASSERT_EQ(frames->size(), 4u);  // stages 1, 7, 14 and 21
  const auto all = elementsOf(*readFile(svg));
  const std::vector<std::string> texts = textsOf(select(all, "text", ""));
  for (const Frame& frame : *frames) {
    const std::string caption = "stage " + std::to_string(frame.stage) + " of 21, T ";
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.starts_with(caption);
    })) << caption;
  }
  // The last frame beneath, the others over it in turn, 1 s each of 4 s,
  // then 2 s of the end before the play starts again.
  const auto shows = select(all, "set", "");
  ASSERT_EQ(shows.size(), 3u);
  for (std::size_t k = 0; k < shows.size(); ++k) {
    EXPECT_EQ(shows[k]["begin"], "play.begin+" + std::to_string(k) + ".000s");
    EXPECT_EQ(shows[k]["dur"], "1.000s");
  }
  const auto clock = select(all, "animate", "");
  ASSERT_EQ(clock.size(), 1u);
  EXPECT_EQ(clock[0]["dur"], "6.000s");  // and 2 s at the end
  const auto pngs = pngsOf(all);
  ASSERT_EQ(pngs.size(), frames->size());
  std::size_t rows = 0, columns = 0;
  for (const Frame& frame : *frames) {
    rows = std::max(rows, frame.rows.size());
    for (const auto& row : frame.rows) {
      columns = std::max(columns, row.size());
    }
  }
  std::map<std::int32_t, int> colour;
  const Frame& last = frames->back();
  for (std::size_t r = 0; r < last.rows.size(); ++r) {
    for (std::size_t c = 0; c < last.rows[r].size(); ++c) {
      colour[last.rows[r][c]] =
          1 + static_cast<int>(c * 15 / columns) * 16 + static_cast<int>(r * 16 / rows);
    }
  }
  // pngs[0] is the last frame, then frames 0, 1, 2 ...
  for (std::size_t k = 0; k < pngs.size(); ++k) {
    const Frame& frame = k == 0 ? last : (*frames)[k - 1];
    const std::string& png = pngs[k];
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // An empty IEND chunk and its well-known CRC end every PNG.
    EXPECT_EQ(png.substr(png.size() - 12), std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12));
    std::uint32_t width = 0;
    const auto pixels = pixelRows(png, width);
    ASSERT_EQ(width, columns);
    ASSERT_EQ(pixels.size(), rows);
    for (std::size_t r = 0; r < rows; ++r) {
      for (std::size_t c = 0; c < columns; ++c) {
        const bool held = r < frame.rows.size() && c < frame.rows[r].size();
        EXPECT_EQ(static_cast<unsigned char>(pixels[r][c]), held ? colour[frame.rows[r][c]] : 0)
            << "frame " << k << " row " << r << " column " << c;
      }
    }
  }
}

}  // namespace
}  // namespace orvalen::kit
