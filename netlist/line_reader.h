#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace orvalen {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Reads a text file as a fixed 1024-byte line buffer would: a carriage return
// before a line feed is dropped, and each piece holds at most 1023 characters,
// ending after its line feed when that comes first, so a longer line arrives in
// several pieces. A piece's text ends at its first NUL byte.
class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 1024;

  explicit LineReader(std::FILE* file) : file_(file) {}
  // Reads the bytes of a buffer that outlives the reader, as it would a file.
  explicit LineReader(std::string_view bytes) : data_(bytes.data()), end_(bytes.size()) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next piece, valid until the next call; false at the end of the file
  // (or on a read error).
  bool next(std::string_view& text) {
    // Inline, for the pieces most files are made of: whole in what is read
    // now and holding no carriage return, they are looked at where they
    // stand. Where the next carriage return and the next NUL byte lie is
    // kept until a piece passes it, so such a piece costs one scan for its
    // line feed.
    constexpr std::size_t kLongest = kBufferSize - 1;
    if (position_ < end_) {
      const char* start = data_ + position_;
      const std::size_t window = std::min(end_ - position_, kLongest);
      const void* feed = std::memchr(start, '\n', window);
      const std::size_t span =
          feed != nullptr ? static_cast<std::size_t>(static_cast<const char*>(feed) - start) + 1
                          : window;
      if ((feed != nullptr || span == kLongest) && nextOf('\r', nextReturn_) >= position_ + span) {
        const std::size_t nul = nextOf('\0', nextNul_);
        text = std::string_view(start, std::min(nul, position_ + span) - position_);
        position_ += span;
        return true;
      }
    }
    return nextByBytes(text);
  }

 private:
  int get();
  bool fill();
  // The next piece taken character by character: one across the end of a
  // block, one with a carriage return, the last piece of the file.
  bool nextByBytes(std::string_view& text);
  // The first position at or after position_ that holds `c` (end_ when none
  // does), kept in `known` until position_ passes it.
  std::size_t nextOf(char c, std::size_t& known) {
    if (known == kUnknown || known < position_) {
      known = find(c);
    }
    return known;
  }
  std::size_t find(char c) const;

  std::FILE* file_ = nullptr;
  std::array<char, 1 << 16> input_{};
  // What is read now: input_ for a file, the whole buffer otherwise.
  const char* data_ = input_.data();
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  std::size_t nextReturn_ = kUnknown;
  std::size_t nextNul_ = kUnknown;
  std::array<char, kBufferSize> piece_{};
};

}  // namespace orvalen
