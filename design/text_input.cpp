/*
 * Reads a text input block by block, hands it out line by line, and checks the words and numbers
 * such lines hold. A reader starts from an opened file or from bytes in memory; next() takes
 * pieces from pending_, calls fill() when that is empty, and joins the pieces of a line that
 * crosses blocks. A failure is kept in error_, and from then on next() gives no line. The number
 * parsers check the form of the whole text before they give a value, so a stray character refuses
 * it.
 */
#include "design/text_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace orvalen {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 16;

// Stdio can fail without setting errno, so 0 gets a general wording.
std::string reasonOf(int error) {
  return error != 0 ? std::error_code(error, std::generic_category()).message() : "a read error";
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Gives `i` itself when no digit stands there, which the callers use to tell an empty run.
std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

InputFile openInputFile(const std::string& path, bool& regular, std::string& reason) {
  InputFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = reasonOf(errno);
    return nullptr;
  }
  struct stat status {};
  // The kind is asked of the open stream, not of the path, so it is that of the file that will be
  // read. A directory may open without an error, hence the test below.
  if (::fstat(::fileno(file.get()), &status) != 0) {
    reason = reasonOf(errno);
    return nullptr;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "it is a directory";
    return nullptr;
  }
  // A device such as /dev/zero may never end; only files and pipes are inputs.
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
    reason = "it is a device, not a file";
    return nullptr;
  }
  regular = S_ISREG(status.st_mode);
  return file;
}

std::optional<TextInput> TextInput::open(const std::string& path, std::string& error) {
  bool regular = false;
  std::string reason;
  InputFile file = openInputFile(path, regular, reason);
  if (!file) {
    error = "cannot read " + path + ": " + reason;
    return std::nullopt;
  }
  return TextInput(path, std::move(file));
}

// pending_ will point into buffer_. Moving the reader keeps it valid, as a moved vector hands over
// its storage.
TextInput::TextInput(std::string name, InputFile file)
    : name_(std::move(name)), file_(std::move(file)), buffer_(kBlock) {}

// With ended_ set from the start, fill() returns before it touches the null file_ or the empty
// buffer_.
TextInput::TextInput(std::string name, std::string_view bytes)
    : name_(std::move(name)), pending_(bytes), ended_(true) {}

// Called when pending_ is empty, because the read overwrites the bytes that pending_ views.
bool TextInput::fill() {
  if (ended_) {
    return false;
  }
  // Cleared so that an older error is not reported as the reason of this read.
  errno = 0;
  const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_.get());
  if (got == 0) {
    ended_ = true;
    if (std::ferror(file_.get()) != 0) {
      error_ = "cannot read " + name_ + ": " + reasonOf(errno);
    }
    return false;
  }
  pending_ = std::string_view(buffer_.data(), got);
  return true;
}

// "a\n\nb" gives "a", "" and "b", then false: `any` tells an empty line from the end, and a last
// line needs no line feed.
bool TextInput::next(std::string& line) {
  if (failed()) {
    return false;
  }
  line.clear();
  bool any = false;
  for (;;) {
    if (pending_.empty() && !fill()) {
      break;
    }
    any = true;
    const std::size_t end = pending_.find('\n');
    const std::string_view piece = pending_.substr(0, end);
    // The piece stops at the line feed, so a NUL further on is reported with its own line. The
    // number is raised first because this line is not yet counted.
    if (piece.find('\0') != std::string_view::npos) {
      lineNumber_ += 1;
      error_ =
          name_ + " line " + std::to_string(lineNumber_) + " holds a NUL byte: it is no text file";
      return false;
    }
    // Tested before the append, so `line` does not grow past the limit. A carriage return at the
    // end still counts here.
    if (line.size() + piece.size() > lineLimit_) {
      lineNumber_ += 1;
      error_ = name_ + " line " + std::to_string(lineNumber_) + " is longer than " +
               std::to_string(lineLimit_) + " characters";
      return false;
    }
    line.append(piece);
    if (end != std::string_view::npos) {
      pending_.remove_prefix(end + 1);
      break;
    }
    pending_ = {};
  }
  // A read error in the middle of a line drops the part already gathered.
  if (failed() || !any) {
    return false;
  }
  lineNumber_ += 1;
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return true;
}

std::string TextInput::atLine(std::string_view what) const {
  return name_ + " line " + std::to_string(lineNumber_) + ": " + std::string(what);
}

// The words are views into `line` and last as long as its characters. A line of blanks gives an
// empty list.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (true) {
    i = line.find_first_not_of(kBlanks, i);
    if (i == std::string_view::npos) {
      return words;
    }
    const std::size_t end = std::min(line.find_first_of(kBlanks, i), line.size());
    words.push_back(line.substr(i, end - i));
    i = end;
  }
}

std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t low,
                                             std::int64_t high) {
  // Where `low` is 0 or more the minus sign stays in `digits` and fails the digit test.
  const bool negative = !text.empty() && text.front() == '-' && low < 0;
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || skipDigits(digits, 0) != digits.size()) {
    return std::nullopt;
  }
  // Accumulated as a negative number, whose range holds the lowest int64.
  std::int64_t value = 0;
  for (const char c : digits) {
    if (__builtin_mul_overflow(value, 10, &value) ||
        __builtin_sub_overflow(value, c - '0', &value)) {
      return std::nullopt;
    }
  }
  if (!negative) {
    // 9223372036854775808 without a sign accumulates to INT64_MIN, which has no positive
    // counterpart.
    if (value == INT64_MIN) {
      return std::nullopt;
    }
    value = -value;
  }
  if (value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// `integer` and `fraction` are the ends of those parts. "1." and ".5" pass; "." has integer 0 and
// fraction 1, so no digit on either side, and is refused. The form is checked first because strtod
// alone would also take leading blanks, hexadecimal and "nan".
std::optional<double> parseRealNumber(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    ++i;
  }
  const std::size_t integer = skipDigits(text, i);
  std::size_t fraction = integer;
  if (fraction < text.size() && text[fraction] == '.') {
    fraction = skipDigits(text, fraction + 1);
  }
  // Digits before the point, or after it.
  if (integer == i && fraction <= integer + 1) {
    return std::nullopt;
  }
  std::size_t end = fraction;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
      ++exponent;
    }
    end = skipDigits(text, exponent);
    // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
    if (end == exponent) {
      return std::nullopt;
    }
  }
  if (end != text.size()) {
    return std::nullopt;
  }
  // strtod of the checked text: underflow gives a value near 0, overflow an
  // infinity, which is no number here as "inf" is none.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) {
    return {};
  }
  return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  text = trimmed(text);
  std::string shown = "'";
  shown.append(text.substr(0, kShown));
  shown.append(text.size() > kShown ? "...'" : "'");
  return shown;
}

// An empty file gives an empty string, not nothing. A pipe is refused, as `regular` is false for
// it.
std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
  bool regular = false;
  std::string reason;
  const InputFile file = openInputFile(path, regular, reason);
  if (!file || !regular) {
    return std::nullopt;
  }
  std::string content;
  std::vector<char> block(std::size_t{1} << 16);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file.get());
    if (got == 0) {
      break;
    }
    if (content.size() + got > limit) {
      return std::nullopt;
    }
    content.append(block.data(), got);
  }
  // fread gives 0 both at the end and on an error, so a cut-off content is told apart here.
  if (std::ferror(file.get()) != 0) {
    return std::nullopt;
  }
  return content;
}

}  // namespace orvalen
