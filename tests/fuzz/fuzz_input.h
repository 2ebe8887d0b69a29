#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netlist/netlist_reader.h"

namespace orvalen::fuzz {

// Ends the process loudly, so that the fuzzer records the input.
inline void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
  }
}

// Opens the fuzz input itself as the netlist file, for each pass anew.
inline NetlistOpener openerOf(const std::uint8_t* data, std::size_t size) {
  return [=](const std::string&) {
    std::FILE* file = std::tmpfile();
    if (file != nullptr && size > 0) {
      std::fwrite(data, 1, size, file);
      std::rewind(file);
    }
    return FilePtr(file);
  };
}

// A file holding the fuzz input, for code that opens netlists by path.
class InputFile {
 public:
  InputFile(const std::uint8_t* data, std::size_t size) {
    char name[] = "/tmp/orvalen-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    check(fd >= 0, "temporary file");
    path_ = name;
    std::FILE* file = ::fdopen(fd, "wb");
    if (size > 0) {
      std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
  }
  ~InputFile() { std::remove(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orvalen::fuzz
