/*
 * Feeds LEF text held in strings to the reader and checks the library it builds, the pin centres
 * it derives and the exact message of each fault. Most tests go through one helper that reads a
 * string under a fixed file name, and two of them share a sample library. Merging is tried on
 * libraries read that way, one after the other into the same target. The last test reads a real
 * file instead and checks rules its cells must keep, skipping itself where the file is not there.
 */
#include "design/lef.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvalen {
namespace {

// The name passed here opens each fault message, so the expected texts below all start with
// "cells.lef". A FormatError from the reader passes through to the caller.
LefLibrary lef(const std::string& text) {
  std::istringstream in(text);
  return readLef(in, "cells.lef");
}

// A library written for these tests: two layers, a site, and macros whose
// pins' centres are worked out by hand below.
const char* const kLibrary = R"(VERSION 5.4 ;
# a comment ; with a semicolon
BUSBITCHARS "[]" ;
units
  DATABASE MICRONS 2000 ;
END UNITS
MANUFACTURINGGRID 0.05 ;
LAYER metal1
  TYPE ROUTING ;
  DIRECTION HORIZONTAL ;
  PITCH 1 ;
  OFFSET 0.5 ;
  WIDTH 0.3 ;
END metal1
LAYER metal2
  TYPE ROUTING ;
  DIRECTION VERTICAL ;
  PITCH 0.8 0.9 ;
END metal2
VIA M2_M1 DEFAULT
  LAYER metal1 ;
    RECT -0.2 -0.2 0.2 0.2 ;
END M2_M1
SITE core
  CLASS CORE ;
  SYMMETRY Y ;
  SIZE 0.8 BY 10 ;
END core
MACRO INV
  CLASS CORE ;
  FOREIGN INV 0 0 ;
  ORIGIN 0 0 ;
  SIZE 1.6 BY 10 ;
  SYMMETRY X Y ;
  SITE core ;
  PIN A
    DIRECTION INPUT ;
    PORT
      LAYER metal1 ;
        RECT 0.2 3.0 0.6 4.0 ;
        RECT 0.1 3.5 0.5 5.0 ;
    END
  END A
  PIN Y
    DIRECTION OUTPUT ;
    USE SIGNAL ;
    PORT
      LAYER metal2 ;
        POLYGON 1.0 1.0 1.4 1.0 1.4 9.0 ;
    END
    PORT
      LAYER metal1 ;
        RECT MASK 2 1.2 0.6 1.3 0.8 ;
    END
  END Y
  OBS
    LAYER metal1 ;
      RECT 0 0 1.6 10 ;
  END
END INV
MACRO SHIFTED
  CLASS CORE TIEHIGH ;
  ORIGIN 0.4 1 ;
  SIZE 2.4 BY 10 ;
  PIN Z
    PORT
      LAYER metal1 ;
        RECT 0 0 0.4 2 ;
    END
  END Z
  PIN NOSHAPE
  END NOSHAPE
END SHIFTED
END LIBRARY
anything after the library is no part of it
)";

// The sample opens its units block with a small "units", so the 2000 also shows that the keyword
// is taken in either case. The line after END LIBRARY would not parse as a statement and must be
// left unread.
TEST(LefReader, ReadsUnitsLayersSitesAndMacros) {
  const LefLibrary library = lef(kLibrary);
  EXPECT_EQ(library.databaseUnitsPerMicron, 2000);
  EXPECT_DOUBLE_EQ(library.manufacturingGrid, 0.05);
  ASSERT_EQ(library.layers.size(), 2u);
  EXPECT_EQ(library.layers[0].direction, "HORIZONTAL");
  // One PITCH number holds for both directions, so "PITCH 1" fills X and Y; metal2 gives two, 0.8
  // for X and 0.9 for Y.
  EXPECT_DOUBLE_EQ(library.layers[0].pitchX, 1);
  EXPECT_DOUBLE_EQ(library.layers[0].pitchY, 1);
  EXPECT_DOUBLE_EQ(library.layers[0].offsetY, 0.5);
  EXPECT_DOUBLE_EQ(library.layers[0].width, 0.3);
  EXPECT_DOUBLE_EQ(library.layers[1].pitchX, 0.8);
  EXPECT_DOUBLE_EQ(library.layers[1].pitchY, 0.9);
  ASSERT_EQ(library.sites.size(), 1u);
  EXPECT_EQ(library.sites[0].siteClass, "CORE");
  EXPECT_EQ(library.sites[0].symmetry, "Y");
  EXPECT_DOUBLE_EQ(library.sites[0].width, 0.8);
  EXPECT_DOUBLE_EQ(library.sites[0].height, 10);
  ASSERT_EQ(library.macros.size(), 2u);
  const LefLibrary::Macro& inv = library.macros[0];
  EXPECT_EQ(inv.macroClass, "CORE");
  EXPECT_EQ(inv.site, "core");
  EXPECT_EQ(inv.symmetry, "X Y");
  EXPECT_EQ(inv.foreign, "INV");
  EXPECT_DOUBLE_EQ(inv.width, 1.6);
  EXPECT_EQ(library.macros[1].macroClass, "CORE TIEHIGH");
  // The address is compared, so the lookup has to return the library's own element and not an
  // equal one. Names, unlike keywords, are matched with their case.
  EXPECT_EQ(library.findMacro("SHIFTED"), &library.macros[1]);
  EXPECT_EQ(library.findMacro("shifted"), nullptr);
}

// The centre is that of the box around all shapes of all ports, not a mean of the shapes' centres.
// For Y of INV the box runs over x 1.0 to 1.4 and y 0.6 to 9.0, giving (1.2, 4.8); a mean of the
// two boxes' centres would put y at 2.85.
TEST(LefReader, PinCentresAreTheCentresOfAllTheirShapes) {
  const LefLibrary library = lef(kLibrary);
  struct Case {
    const char* macro;
    const char* pin;
    double x, y;
    bool hasShape;
    const char* layer;
  };
  // The layer expected is that of the first shape: Y starts on metal2, and its later metal1
  // rectangle does not change that. A pin without shapes has an empty layer and takes half the
  // macro's size, 2.4 / 2 and 10 / 2, with no ORIGIN added.
  const Case cases[] = {
      // Rectangles x 0.1..0.6, y 3.0..5.0.
      {"INV", "A", 0.35, 4.0, true, "metal1"},
      // A polygon 1.0..1.4 x 1.0..9.0 and a second port's rectangle 1.2..1.3 x 0.6..0.8.
      {"INV", "Y", 1.2, 4.8, true, "metal2"},
      // Rectangle centre (0.2, 1) moved by ORIGIN (0.4, 1).
      {"SHIFTED", "Z", 0.6, 2.0, true, "metal1"},
      // No shape: the macro's centre.
      {"SHIFTED", "NOSHAPE", 1.2, 5.0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.macro) + " " + c.pin);
    const LefLibrary::Macro* macro = library.findMacro(c.macro);
    ASSERT_NE(macro, nullptr);
    const LefLibrary::Pin* pin = macro->findPin(c.pin);
    ASSERT_NE(pin, nullptr);
    // A small tolerance is needed because sums such as 0.1 + 0.6 are not exact in binary.
    EXPECT_NEAR(pin->x, c.x, 1e-12);
    EXPECT_NEAR(pin->y, c.y, 1e-12);
    EXPECT_EQ(pin->hasShape, c.hasShape);
    EXPECT_EQ(pin->layer, c.layer);
  }
  // These chained lookups have no null check of their own; they rely on the loop above, whose
  // ASSERTs end the test if INV or one of its pins is missing.
  EXPECT_EQ(library.findMacro("INV")->findPin("Y")->use, "SIGNAL");
  EXPECT_EQ(library.findMacro("INV")->findPin("A")->direction, "INPUT");
}

TEST(LefReader, StatementsSpanLinesAndSemicolonsMayTouchWords) {
  // "CORE;" has to split into a word and an end of statement, and SIZE runs over three lines. The
  // rectangle from 0 to 1 puts the pin's x at 0.5.
  const LefLibrary library =
      lef("SITE s CLASS CORE; SIZE\n 1\n BY 2 ; END s\n"
          "MACRO M SIZE 2 BY 2; PIN P PORT LAYER m ; RECT 0 0\n 1 1 ; END END P END M\n");
  ASSERT_EQ(library.sites.size(), 1u);
  EXPECT_DOUBLE_EQ(library.sites[0].height, 2);
  EXPECT_DOUBLE_EQ(library.macros[0].pins[0].x, 0.5);
}

TEST(LefReader, FaultsNameTheFileAndLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The line named is where the fault shows, which is not always where the block starts: a wrong
  // END is reported on its own line and also names the line that opened the block. A missing SIZE
  // is reported at the start of the site, and a text that stops early at its last line. The VIA
  // case shows that its block too must be closed, and 1e300 that a well-formed number can still be
  // refused as a length.
  const Case cases[] = {
      {"UNITS\n DATABASE MICRONS 0 ;\nEND UNITS\n",
       "cells.lef line 2: expected database units per micron from 1 to 1000000, not '0'"},
      {"SITE core\n SIZE 1 BY x ;\nEND core\n",
       "cells.lef line 2: expected a length in microns, not 'x'"},
      {"SITE core\n CLASS CORE ;\nEND core\n",
       "cells.lef line 1: the site 'core' has no SIZE above 0"},
      {"MACRO A\n SIZE 1 BY 1 ;\nEND B\n",
       "cells.lef line 3: expected END A for the block of line 1, not END 'B'"},
      {"MACRO A\n SIZE 1 BY 1 ;\n PIN P\n  PORT\n   RECT 0 0 1 ;\n  END\n END P\nEND A\n",
       "cells.lef line 5: a RECT of the PORT of line 4 has 3 numbers"},
      {"MACRO A\n SIZE 1 BY 1 ;\nEND A\nMACRO A\n SIZE 2 BY 1 ;\nEND A\n",
       "cells.lef line 4: a second macro 'A'"},
      {"MACRO A\n SIZE 1 BY 1 ;\n", "cells.lef line 2: the file ends where END A was expected"},
      {"VIA v\n LAYER m ;\n", "cells.lef line 2: the file ends inside the block 'v' of line 1"},
      {"MACRO A\n SIZE 1e300 BY 1 ;\nEND A\n",
       "cells.lef line 2: expected a length in microns, not '1e300'"},
      {"BUSBITCHARS \"[] ;\n", "cells.lef line 1: a quoted string does not end on its line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The exception is caught by hand because its text is compared, which EXPECT_THROW alone does
    // not do. ADD_FAILURE records a missing error and lets the remaining cases run.
    try {
      lef(c.text);
      ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(LefReader, NulByteEndsTheReading) {
  try {
    // The length is given because a string built from the bare literal would stop at the NUL: 14
    // characters for the first line and 6 for the second make 20.
    lef(std::string("VERSION 5.4 ;\nA\0B ;\n", 20));
    ADD_FAILURE() << "no error";
  } catch (const FormatError& error) {
    EXPECT_EQ(std::string(error.what()), "cells.lef line 2: holds a NUL byte: it is no text file");
  }
}

TEST(LefReader, MergingKeepsTheFirstOfEachName) {
  LefLibrary library =
      lef("UNITS DATABASE MICRONS 1000 ; END UNITS\nLAYER m1 TYPE ROUTING ; END m1\n");
  // The second library brings a new site and another m1. The site is added, while m1 stays a
  // ROUTING layer and is not replaced by the CUT one. It states no units, so the 1000 of the first
  // stays.
  mergeLef(library, lef("SITE s SIZE 1 BY 2 ; END s\nLAYER m1 TYPE CUT ; END m1\n"), "b.lef");
  EXPECT_EQ(library.databaseUnitsPerMicron, 1000);
  ASSERT_EQ(library.layers.size(), 1u);
  EXPECT_EQ(library.layers[0].type, "ROUTING");
  EXPECT_EQ(library.sites.size(), 1u);
  // Units that differ, 100 against 1000, cannot be merged and must throw.
  EXPECT_THROW(mergeLef(library, lef("UNITS DATABASE MICRONS 100 ; END UNITS\n"), "c.lef"),
               FormatError);
}

// The library the open flow installs, when it is there.
TEST(LefReader, ReadsTheInstalledCellLibrary) {
  const std::filesystem::path path = ORVALEN_CELL_LEF;
  // GTEST_SKIP returns from the test, so nothing below runs without the file.
  if (path.empty() || !std::filesystem::exists(path)) {
    GTEST_SKIP() << "the OSU 0.18 library is not installed";
  }
  std::ifstream in(path);
  const LefLibrary library = readLef(in, path.string());
  EXPECT_EQ(library.databaseUnitsPerMicron, 1000);
  const LefLibrary::Site* core = library.findSite("core");
  // The checks in the loop read core->height, so a missing site has to end the test here.
  ASSERT_NE(core, nullptr);
  EXPECT_DOUBLE_EQ(core->height, 10);
  EXPECT_GT(library.macros.size(), 20u);
  for (const LefLibrary::Macro& macro : library.macros) {
    SCOPED_TRACE(macro.name);
    EXPECT_TRUE(macro.hasSize);
    // Each cell is exactly one row tall, so its height must equal that of the core site.
    EXPECT_DOUBLE_EQ(macro.height, core->height);
    for (const LefLibrary::Pin& pin : macro.pins) {
      // A pin's shapes lie on the cell, rails reaching a little beyond.
      EXPECT_GE(pin.x, -0.5);
      EXPECT_LE(pin.x, macro.width + 0.5);
      EXPECT_GE(pin.y, -0.5);
      EXPECT_LE(pin.y, macro.height + 0.5);
    }
  }
  const LefLibrary::Layer* metal2 = library.findLayer("metal2");
  ASSERT_NE(metal2, nullptr);
  EXPECT_EQ(metal2->direction, "VERTICAL");
  EXPECT_DOUBLE_EQ(metal2->pitchX, 0.8);
}

}  // namespace
}  // namespace orvalen
