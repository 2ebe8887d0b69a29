// The kind of file a path's ending names, in any case.
#include "design/file_kind.h"

#include <gtest/gtest.h>

#include "design/lefdef_design.h"

namespace orvalen {
namespace {

TEST(FileKind, TheEndingInAnyCaseAndNothingElse) {
  struct Case {
    const char* path;
    FileKind kind;
  };
  // Only the last ending of a name counts, so "d.aux.pl" is kOther, and something must stand
  // before the dot, so a bare ".aux" is kOther too.
  const Case cases[] = {
      {"d.aux", FileKind::kAux},  {"dir/D.AUX", FileKind::kAux}, {"d.Aux", FileKind::kAux},
      {"d.def", FileKind::kDef},  {"D.DEF", FileKind::kDef},     {"d.dEf", FileKind::kDef},
      {".aux", FileKind::kOther}, {".DEF", FileKind::kOther},    {"d.aux.pl", FileKind::kOther},
      {"daux", FileKind::kOther}, {"d.auxx", FileKind::kOther},  {"d.de", FileKind::kOther},
      {"", FileKind::kOther},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fileKindOf(c.path), c.kind) << c.path;
    // Both shorthands are tried on every path, so a .def path must also be refused by isAuxPath,
    // and a kOther path by both.
    EXPECT_EQ(isAuxPath(c.path), c.kind == FileKind::kAux) << c.path;
    EXPECT_EQ(isDefPath(c.path), c.kind == FileKind::kDef) << c.path;
  }
}

}  // namespace
}  // namespace orvalen
