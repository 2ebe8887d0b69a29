#pragma once

#include <cstdint>
#include <deque>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace orvalen {

// The words of a LEF or DEF file: split at blanks, each ';' ending a word
// split off, a "quoted string" one word, '#' to the end of the line a comment.
// Lines are read one at a time, so memory follows a line, never the file.
class LefDefTokens {
 public:
  struct Token {
    std::string text;
    std::int64_t line = 0;
    bool quoted = false;
  };

  static constexpr std::size_t kLineLimit = std::size_t{1} << 20;

  LefDefTokens(std::istream& in, std::string fileName);

  // The next word, or nothing at the end of the file.
  std::optional<Token> next();
  // The next word (or the one `ahead` after it) without taking it.
  const Token* peek(std::size_t ahead = 0);
  // The next word; a FormatError when the file ends first, saying `what` was
  // expected.
  Token need(std::string_view what);
  // Reads past words up to and with the next ';'.
  void skipStatement();

  [[noreturn]] void fail(std::int64_t line, std::string_view what) const;
  [[noreturn]] void fail(const Token& at, std::string_view what) const { fail(at.line, what); }
  const std::string& fileName() const { return fileName_; }
  std::int64_t line() const { return line_; }

 private:
  bool readLine();

  std::istream& in_;
  std::string fileName_;
  std::deque<Token> pending_;
  std::int64_t line_ = 0;
  bool ended_ = false;
};

// True when `token` is the keyword `keyword` in any case (and not a quoted string).
bool isKeyword(const LefDefTokens::Token& token, std::string_view keyword);
std::string upperCase(std::string_view text);
// The word quoted for a message.
std::string wordText(const LefDefTokens::Token& token);

}  // namespace orvalen
