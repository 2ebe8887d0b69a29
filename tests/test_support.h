#pragma once

#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "model/placement_state.h"
#include "netlist/netlist_reader.h"

namespace orvalen::testing {

// A netlist written to a file of its own for the length of a test.
class TempFile {
 public:
  explicit TempFile(std::string_view content) {
    static std::atomic<int> serial{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("orvalen-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
                .string();
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Loaded {
  PlacementState state;
  std::string err;
};

inline Loaded loadText(std::string_view content) {
  TempFile file(content);
  Loaded loaded;
  std::ostringstream err;
  loadNetlist(file.path(), loaded.state, err);
  loaded.err = err.str();
  return loaded;
}

// Occurrences of `needle` in `text`.
inline int countOf(std::string_view text, std::string_view needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace orvalen::testing
