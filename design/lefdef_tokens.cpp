/*
 * Splits a LEF or DEF stream into words that callers pull one at a time. peek calls readLine until
 * the queue holds enough words, next takes from its front, and need and skipStatement build on
 * next. Errors leave through fail as exceptions. Each token keeps its own line number, since
 * looking ahead can move line_ past the word being handed out.
 */
#include "design/lefdef_tokens.h"

#include <utility>

#include "design/format_error.h"
#include "design/text_input.h"

namespace orvalen {

LefDefTokens::LefDefTokens(std::istream& in, std::string fileName)
    : in_(in), fileName_(std::move(fileName)) {}

void LefDefTokens::fail(std::int64_t line, std::string_view what) const {
  throw FormatError(fileName_ + " line " + std::to_string(line) + ": " + std::string(what));
}

bool LefDefTokens::readLine() {
  if (ended_) {
    return false;
  }
  std::string text;
  std::streambuf* buffer = in_.rdbuf();
  bool any = false;
  for (;;) {
    const int c = buffer != nullptr ? buffer->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      ended_ = true;
      break;
    }
    any = true;
    if (c == '\n') {
      break;
    }
    if (c == '\0') {
      // line_ still counts only finished lines here, hence the + 1.
      fail(line_ + 1, "holds a NUL byte: it is no text file");
    }
    // Tested before the append, so a line of exactly kLineLimit characters passes and one more
    // throws.
    if (text.size() >= kLineLimit) {
      fail(line_ + 1, "is longer than " + std::to_string(kLineLimit) + " characters");
    }
    text.push_back(static_cast<char>(c));
  }
  // Nothing was read before the end, so a final newline does not count as one more line.
  if (!any) {
    return false;
  }
  line_ += 1;
  std::size_t i = 0;
  while (i < text.size()) {
    i = text.find_first_not_of(kBlanks, i);
    if (i == std::string::npos) {
      break;
    }
    // Seen only where a word starts: in "a#b" the '#' stays part of the word.
    if (text[i] == '#') {
      break;
    }
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        fail(line_, "a quoted string does not end on its line");
      }
      pending_.push_back({text.substr(i + 1, close - i - 1), line_, true});
      i = close + 1;
      continue;
    }
    std::size_t end = text.find_first_of(kBlanks, i);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view word(text.data() + i, end - i);
    // "10;" as well as "10 ;": real files vary.
    std::size_t semicolons = 0;
    // "10;;" gives "10", ";", ";", while "a;b" stays one word.
    while (!word.empty() && word.back() == ';') {
      word.remove_suffix(1);
      ++semicolons;
    }
    if (!word.empty()) {
      pending_.push_back({std::string(word), line_, false});
    }
    for (; semicolons > 0; --semicolons) {
      pending_.push_back({";", line_, false});
    }
    i = end;
  }
  // True even for a blank line that queued nothing, which is why peek loops.
  return true;
}

const LefDefTokens::Token* LefDefTokens::peek(std::size_t ahead) {
  while (pending_.size() <= ahead) {
    if (!readLine()) {
      return nullptr;
    }
  }
  // The pointer survives further peeks, as a deque keeps its elements in place when it grows at
  // the back, but not the next() that takes this word.
  return &pending_[ahead];
}

std::optional<LefDefTokens::Token> LefDefTokens::next() {
  if (peek() == nullptr) {
    return std::nullopt;
  }
  Token token = std::move(pending_.front());
  pending_.pop_front();
  return token;
}

LefDefTokens::Token LefDefTokens::need(std::string_view what) {
  auto token = next();
  if (!token) {
    fail(line_, "the file ends where " + std::string(what) + " was expected");
  }
  return std::move(*token);
}

void LefDefTokens::skipStatement() {
  for (;;) {
    const Token token = need("';'");
    // A quoted ";" is text and does not end the statement.
    if (!token.quoted && token.text == ";") {
      return;
    }
  }
}

std::string upperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return upper;
}

// Only the token is folded to upper case, so `keyword` must be given in capitals to match.
bool isKeyword(const LefDefTokens::Token& token, std::string_view keyword) {
  if (token.quoted || token.text.size() != keyword.size()) {
    return false;
  }
  for (std::size_t i = 0; i < keyword.size(); ++i) {
    char c = token.text[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    if (c != keyword[i]) {
      return false;
    }
  }
  return true;
}

std::string wordText(const LefDefTokens::Token& token) {
  return token.quoted ? "the string " + quoted(token.text) : quoted(token.text);
}

}  // namespace orvalen
