/*
 * Tells a path's kind by its last characters alone, without opening the file; the first ending
 * that matches wins.
 */
#include "design/file_kind.h"

#include <cstddef>

namespace orvalen {
namespace {

// `ending` must be in lower case: only the path's letters are lowered, ASCII ones alone.
bool endsCaseless(std::string_view path, std::string_view ending) {
  if (path.size() <= ending.size()) {
    return false;
  }
  const std::string_view tail = path.substr(path.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const char c = tail[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != ending[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

FileKind fileKindOf(std::string_view path) {
  return endsCaseless(path, ".aux")   ? FileKind::kAux
         : endsCaseless(path, ".def") ? FileKind::kDef
                                      : FileKind::kOther;
}

}  // namespace orvalen
