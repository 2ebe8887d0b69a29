#include "netlist/line_reader.h"

#include <algorithm>
#include <cstring>

namespace orvalen {

bool LineReader::fill() {
  if (file_ == nullptr) {
    return false;  // a buffer is read whole from the start
  }
  position_ = 0;
  end_ = std::fread(input_.data(), 1, input_.size(), file_);
  nextReturn_ = kUnknown;
  nextNul_ = kUnknown;
  return end_ > 0;
}

int LineReader::get() {
  if (position_ == end_ && !fill()) {
    return EOF;
  }
  const char c = data_[position_++];
  if (c == '\r') {
    if (position_ == end_ && !fill()) {
      return '\r';
    }
    if (data_[position_] == '\n') {
      ++position_;
      return '\n';
    }
  }
  return static_cast<unsigned char>(c);
}

std::size_t LineReader::nextOf(char c, std::size_t& known) {
  if (known == kUnknown || known < position_) {
    const void* found = std::memchr(data_ + position_, c, end_ - position_);
    known =
        found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data_) : end_;
  }
  return known;
}

bool LineReader::next(std::string_view& text) {
  constexpr std::size_t kLongest = kBufferSize - 1;
  // Most pieces lie whole in what is read now and hold no carriage return:
  // they are looked at where they stand. Where the next carriage return and
  // the next NUL byte lie is looked up once and kept until a piece passes
  // it, so a plain piece costs one scan for its line feed.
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
  // Otherwise character by character: a piece across the end of a block, a
  // carriage return, the last piece of the file.
  std::size_t length = 0;
  while (length < kLongest) {
    const int c = get();
    if (c == EOF) {
      break;
    }
    piece_[length++] = static_cast<char>(c);
    if (c == '\n') {
      break;
    }
  }
  if (length == 0) {
    return false;
  }
  const void* nul = std::memchr(piece_.data(), '\0', length);
  if (nul != nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(nul) - piece_.data());
  }
  text = std::string_view(piece_.data(), length);
  return true;
}

}  // namespace orvalen
