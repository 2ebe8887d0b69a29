/*
 * Refills the block and gathers a piece byte by byte in piece_ when the inline path cannot hand it
 * out in place. Both paths advance the same position_, so they can alternate.
 */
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
  // Both marks are positions in the block just overwritten.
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
    // A return that ends the block needs the next block's first byte to be judged; c was copied
    // before the refill.
    if (position_ == end_ && !fill()) {
      return '\r';
    }
    if (data_[position_] == '\n') {
      ++position_;
      return '\n';
    }
  }
  // Byte 0xFF becomes 255 here, so it cannot pass for EOF.
  return static_cast<unsigned char>(c);
}

std::size_t LineReader::find(char c) const {
  const void* found = std::memchr(data_ + position_, c, end_ - position_);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data_)
                          : end_;
}

bool LineReader::nextByBytes(std::string_view& text) {
  constexpr std::size_t kLongest = kBufferSize - 1;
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
  // The bytes after a NUL are already consumed and do not reach the next piece.
  const void* nul = std::memchr(piece_.data(), '\0', length);
  if (nul != nullptr) {
    length = static_cast<std::size_t>(static_cast<const char*>(nul) - piece_.data());
  }
  text = std::string_view(piece_.data(), length);
  return true;
}

}  // namespace orvalen
