#pragma once

#include <string_view>

// What a file holds, as its name's ending tells, in any case: the ending
// every command goes by when it picks how to read a path.
namespace orvalen {

enum class FileKind { kOther, kAux, kDef };

// kAux for a name ending in ".aux", kDef for ".def", in any mix of cases;
// the ending alone names nothing.
FileKind fileKindOf(std::string_view path);

inline bool isAuxPath(std::string_view path) {
  return fileKindOf(path) == FileKind::kAux;
}

}  // namespace orvalen
