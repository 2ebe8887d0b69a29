#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/number_format.h"
#include "netlist/line_reader.h"

namespace orvalen {

using InputFile = FilePtr;

// Opens an input: a regular file or a pipe. Nothing, with `reason` saying why
// ("No such file or directory", "it is a directory"), when the path names
// nothing, a directory or a device, or cannot be opened. `regular` tells a
// file that can be read again.
InputFile openInputFile(const std::string& path, bool& regular, std::string& reason);

// A text file of the kit's inputs read line by line, so that memory follows
// what a line holds and never the file's size. A file that is no text (a NUL
// byte, a line beyond the bound) ends the reading with a message that names
// the file and the line.
class TextInput {
 public:
  // Lines longer than this are no line of any text the kit reads.
  static constexpr std::size_t kDefaultLineLimit = std::size_t{64} << 10;

  // As openInputFile opens it; `error` is "cannot read PATH: reason".
  static std::optional<TextInput> open(const std::string& path, std::string& error);
  // The bytes a file called `name` would hold; they must outlive the reader.
  TextInput(std::string name, std::string_view bytes);

  // The next line, without its line feed and a carriage return before it;
  // false at the end, or when the input is no text (then failed() holds).
  bool next(std::string& line);
  bool failed() const { return !error_.empty(); }
  // Why the reading stopped early: the file, the line and the reason.
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }
  // The number of the line next() gave last, from 1.
  std::int64_t lineNumber() const { return lineNumber_; }
  void setLineLimit(std::size_t limit) { lineLimit_ = limit; }

  // "NAME line N: what", for a fault of the line read last.
  std::string atLine(std::string_view what) const;

 private:
  TextInput(std::string name, InputFile file);
  bool fill();

  std::string name_;
  InputFile file_;
  std::vector<char> buffer_;
  std::string_view pending_;  // read and not yet given out
  bool ended_ = false;
  std::int64_t lineNumber_ = 0;
  std::size_t lineLimit_ = kDefaultLineLimit;
  std::string error_;
};

// What separates words: a carriage return or form feed counts as a blank, so
// no name read can hold one and every name written reads back the same.
inline constexpr std::string_view kBlanks = " \t\r\v\f";

// The words of a line, split at blanks.
std::vector<std::string_view> wordsOf(std::string_view line);

// The line without the blanks around it.
std::string_view trimmed(std::string_view text);
// A line quoted in a message, cut short when it is long.
std::string quoted(std::string_view text);

// Numbers as the kit's inputs and options write them, nothing else: a whole
// number is decimal digits alone (no point, no exponent, no plus sign; a minus
// sign only where `low` is below 0) from `low` to `high`; nothing when the
// text is no such number or is out of range.
std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t low,
                                             std::int64_t high);
// An optional sign, then digits with an optional point and fraction (or a
// point and a fraction), then an optional exponent; nothing when the value
// lies beyond the double range ("1e999"), as no infinity is a number.
std::optional<double> parseRealNumber(std::string_view text);

// The whole content of a small regular file (for what the kit wrote), or
// nothing when it cannot be read or holds more than `limit` bytes.
std::optional<std::string> readFile(const std::string& path,
                                    std::size_t limit = std::size_t{64} << 20);

}  // namespace orvalen
