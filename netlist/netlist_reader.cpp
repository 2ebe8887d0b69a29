#include "netlist/netlist_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "netlist/number_text.h"

namespace orvalen {
namespace {

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The decimal digits that begin the eight bytes at `bytes`: how many there
// are (8 when all are digits) and, when fewer than eight, their value.
std::int32_t leadingDigits(const char* bytes, std::size_t& digits) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, 8);
  // Each byte less '0': a digit becomes 0 to 9. A byte below '0' borrows
  // from the bytes after it, which only ever follow the first non-digit.
  const std::uint64_t values = word - 0x3030303030303030;
  // The high bit of each byte of 10 or more (or that wrapped below zero),
  // exact up to the first such byte.
  const std::uint64_t others = (values | (values + 0x7676767676767676)) & 0x8080808080808080;
  digits = others == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(others)) / 8;
  if (digits == 0 || digits == 8) {
    return 0;
  }
  // The digits moved to the top bytes, as if written with leading zeros;
  // then pairs, fours and the eight combined (the first byte is the first,
  // most significant, digit).
  std::uint64_t n = values << (64 - 8 * digits);
  n = (n * 10 + (n >> 8)) & 0x00FF00FF00FF00FF;
  n = (n * 100 + (n >> 16)) & 0x0000FFFF0000FFFF;
  n = (n * 10000 + (n >> 32)) & 0x00000000FFFFFFFF;
  return static_cast<std::int32_t>(n);
}

// Splits a line at runs of blanks, tabs and line feeds.
class Tokens {
 public:
  explicit Tokens(std::string_view line) : rest_(line) {}

  bool next(std::string_view& token) {
    std::size_t i = 0;
    if (!skipSeparators(i)) {
      return false;
    }
    const std::size_t end = tokenEnd(i);
    token = rest_.substr(i, end - i);
    rest_ = rest_.substr(end);
    return true;
  }

  // The next token's first character and the number after its first `skip`
  // characters (0 or 1), as parseDecimalInteger reads it; false when no token
  // is left.
  bool nextNumber(std::size_t skip, char& lead, std::int32_t& value) {
    std::size_t i = 0;
    if (!skipSeparators(i)) {
      return false;
    }
    lead = rest_[i];
    const std::size_t start = i + skip;
    if (rest_.size() - start >= 8) {
      // Eight bytes at once: the number's end found without a branch a
      // digit, which a predictor cannot learn for numbers of mixed lengths.
      std::size_t digits = 0;
      const std::int32_t plain = leadingDigits(rest_.data() + start, digits);
      if (digits > 0 && digits < 8 && isSeparator(rest_[start + digits])) {
        value = plain;
        rest_ = rest_.substr(start + digits);
        return true;
      }
    }
    const std::size_t end = tokenEnd(start);
    value = parseDecimalInteger(rest_.substr(start, end - start));
    rest_ = rest_.substr(end);
    return true;
  }

 private:
  // Moves `i` to where the next token starts; false (and nothing left) when
  // no token is.
  bool skipSeparators(std::size_t& i) {
    while (i < rest_.size() && isSeparator(rest_[i])) {
      ++i;
    }
    if (i == rest_.size()) {
      rest_ = {};
      return false;
    }
    return true;
  }

  // Where the token that goes on at `from` ends.
  std::size_t tokenEnd(std::size_t from) const {
    while (from < rest_.size() && !isSeparator(rest_[from])) {
      ++from;
    }
    return from;
  }

  std::string_view rest_;
};

// The number on the width line.
std::int32_t widthFromWidthLine(LineReader& lines) {
  std::string_view line;
  std::string_view token;
  if (!lines.next(line) || !Tokens(line).next(token)) {
    return 0;  // an empty file or a width line without a token gives no columns
  }
  return parseDecimalInteger(token);
}

// Calls visit(lead, number, tokens) for each further line of a net or a cell
// (its first token beginning with N or C), the number read after the lead,
// until it answers false; other lines and lines without a token are passed over.
template <class Visit>
void forEachNetAndCellLine(LineReader& lines, Visit visit) {
  std::string_view line;
  while (lines.next(line)) {
    Tokens tokens(line);
    char lead = 0;
    std::int32_t number = 0;
    if (tokens.nextNumber(1, lead, number) && (lead == 'N' || lead == 'C') &&
        !visit(lead, number, tokens)) {
      return;
    }
  }
}

// A net or cell line's part in the sizes: the highest number of its kind and
// the count of its lines.
void countLine(NetlistSizes& sizes, char lead, std::int32_t number) {
  if (lead == 'N') {
    sizes.countNetLine(number);
  } else {
    sizes.countCellLine(number);
  }
}

// A net line's weight: its next token, 0 when there is none.
std::int32_t readWeight(Tokens& tokens) {
  char lead = 0;
  std::int32_t weight = 0;
  tokens.nextNumber(0, lead, weight);
  return weight;
}

// A cell line's nets: up to five tokens, each read after its first
// character; how many there are.
std::size_t readNets(Tokens& tokens, std::array<std::int32_t, Cell::kMaxNets>& nets) {
  std::size_t count = 0;
  char lead = 0;
  while (count < nets.size() && tokens.nextNumber(1, lead, nets[count])) {
    ++count;
  }
  return count;
}

// The line to the builder; true while the builder keeps all it was given.
bool addLine(NetlistBuilder& builder, char lead, std::int32_t number, Tokens& tokens) {
  if (lead == 'N') {
    builder.addNet(number, readWeight(tokens));
    return builder.keepsAllWeights();
  }
  std::array<std::int32_t, Cell::kMaxNets> nets{};
  const std::size_t count = readNets(tokens, nets);
  builder.addCell(number, std::span(nets.data(), count));
  return builder.keepsAllCells();
}

// Hands the builder the lines that follow; with `untilUnsure`, only up to the
// first after which it no longer keeps all it was given.
void addLines(LineReader& lines, NetlistBuilder& builder, bool untilUnsure) {
  forEachNetAndCellLine(lines, [&](char lead, std::int32_t number, Tokens& tokens) {
    return addLine(builder, lead, number, tokens) || !untilUnsure;
  });
}

Netlist readNetsAndCells(LineReader& lines, const NetlistSizes& sizes, std::ostream& err) {
  NetlistBuilder builder(sizes);
  std::string_view line;
  lines.next(line);  // the width line
  addLines(lines, builder, false);
  return std::move(builder).build(err);
}

// The first pass, which also builds the netlist for as long as no line to
// come can take out what the lines so far gave (while no net line's place
// reaches the highest net number so far and the cells fit the slots of a
// lattice of the highest cell number so far). Every line of nearly every file
// is sure, and the second pass is then not needed; where one is not, the
// builder and what it holds are let go, and the pass only counts.
struct FirstPass {
  NetlistSizes sizes;
  std::optional<NetlistBuilder> builder;
};

// Cells and weights are asked storage for at most this many at first, from
// the size of the file (a line of a cell or a net takes a few bytes more than
// this); storage asked for and not written costs nothing. Where the address
// space is too small for it, they grow as they come instead.
constexpr std::size_t kBytesPerLineAtLeast = 16;
constexpr std::size_t kMostAskedAtFirst = std::size_t{4} << 20;

FirstPass readOnce(LineReader& lines, std::size_t bytes) {
  FirstPass pass;
  const std::int32_t width = widthFromWidthLine(lines);
  const std::size_t expected = std::min(bytes / kBytesPerLineAtLeast, kMostAskedAtFirst);
  try {
    pass.builder.emplace(width).reserve(expected, expected);
  } catch (const std::bad_alloc&) {
    pass.builder.emplace(width);
  }
  addLines(lines, *pass.builder, true);
  pass.sizes = pass.builder->sizes();
  if (!pass.builder->keepsAllSoFar()) {
    pass.builder.reset();
    forEachNetAndCellLine(lines, [&](char lead, std::int32_t number, Tokens&) {
      countLine(pass.sizes, lead, number);
      return true;
    });
  }
  return pass;
}

// Reads the whole stream into `bytes`; false when it holds more than `limit`
// bytes or cannot be read.
bool readAtMost(std::FILE* file, std::size_t limit, std::string& bytes) {
  std::array<char, 1 << 16> block{};
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) {
      return std::ferror(file) == 0;
    }
    if (bytes.size() + got > limit) {
      return false;
    }
    bytes.append(block.data(), got);
  }
}

}  // namespace

FilePtr openNetlistFile(const std::string& path) {
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

NetlistSizes scanNetlistSizes(LineReader& lines) {
  NetlistSizes sizes;
  sizes.columnCount = NetlistSizes::columnsOf(widthFromWidthLine(lines));
  forEachNetAndCellLine(lines, [&](char lead, std::int32_t number, Tokens&) {
    countLine(sizes, lead, number);
    return true;
  });
  return sizes;
}

Netlist loadNetlist(const std::string& path, std::ostream& err, const NetlistOpener& open) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    // A pipe or a device cannot be read twice: its bytes are kept for both passes.
    const FilePtr file = open(path);
    std::string bytes;
    if (!file || !readAtMost(file.get(), kMaxUnseekableBytes, bytes)) {
      return Netlist();
    }
    return loadNetlistText(bytes, err);
  }
  FirstPass first;
  if (const FilePtr file = open(path)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    LineReader lines(file.get());
    first = readOnce(lines, error ? 0 : static_cast<std::size_t>(size));
  }
  const NetlistSizes& sizes = first.sizes;
  if (!sizes.usable()) {
    return Netlist(sizes.columnCount, sizes.netCount, sizes.cellCount, {}, {});
  }
  // Opened again as for the second pass, even when the first kept all it
  // needs: a file that cannot be opened again gives what it always gave.
  const FilePtr file = open(path);
  if (!file) {
    return Netlist();
  }
  if (first.builder) {
    return std::move(*first.builder).build(err);
  }
  LineReader lines(file.get());
  return readNetsAndCells(lines, sizes, err);
}

Netlist loadNetlistText(std::string_view bytes, std::ostream& err) {
  LineReader once(bytes);
  FirstPass first = readOnce(once, bytes.size());
  const NetlistSizes& sizes = first.sizes;
  if (!sizes.usable()) {
    return Netlist(sizes.columnCount, sizes.netCount, sizes.cellCount, {}, {});
  }
  if (first.builder) {
    return std::move(*first.builder).build(err);
  }
  LineReader second(bytes);
  return readNetsAndCells(second, sizes, err);
}

Netlist readNetlist(const std::string& path, std::ostream& err, const NetlistOpener& open) {
  return loadNetlist(path, err, open);
}

Netlist readNetlistText(std::string_view bytes, std::ostream& err) {
  return loadNetlistText(bytes, err);
}

CellLattice placeInFileOrder(const Netlist& netlist) {
  return CellLattice::packedInOrder(netlist.columnCount(), netlist.cellCount(),
                                    static_cast<std::int64_t>(netlist.cells().size()));
}

}  // namespace orvalen
