#pragma once

// A small cell library and floorplan for the tests of LEF and DEF designs,
// with numbers chosen so that what they convert to is worked out by hand.
namespace orvalen::testing {

// Units 2000 per micron (a DEF of its own units overrides them); a site
// 0.8 x 10; INV 1.6 x 10 with pin A's shapes centred on (0.4, 3.7) and Y's on
// (1.2, 5); NAND 2.4 x 10 with A at (0.4, 5), B at (1.2, 5), Y at (2, 5).
inline constexpr const char* kCellsLef = R"(VERSION 5.4 ;
UNITS
  DATABASE MICRONS 2000 ;
END UNITS
LAYER metal1
  TYPE ROUTING ; DIRECTION HORIZONTAL ; PITCH 1 ; OFFSET 0.5 ;
END metal1
LAYER metal2
  TYPE ROUTING ; DIRECTION VERTICAL ; PITCH 0.8 ; OFFSET 0.4 ;
END metal2
SITE core
  CLASS CORE ; SYMMETRY Y ; SIZE 0.8 BY 10 ;
END core
MACRO INV
  CLASS CORE ; SIZE 1.6 BY 10 ; SYMMETRY X Y ; SITE core ;
  PIN A DIRECTION INPUT ; PORT LAYER metal1 ; RECT 0.2 3.3 0.6 4.1 ; END END A
  PIN Y DIRECTION OUTPUT ; PORT LAYER metal1 ; RECT 1.0 1.0 1.4 9.0 ; END END Y
  PIN vdd USE POWER ; PORT LAYER metal1 ; RECT 0 9.7 1.6 10.3 ; END END vdd
END INV
MACRO NAND
  CLASS CORE ; SIZE 2.4 BY 10 ; SYMMETRY X Y ; SITE core ;
  PIN A PORT LAYER metal1 ; RECT 0.2 4.8 0.6 5.2 ; END END A
  PIN B PORT LAYER metal1 ; RECT 1.0 4.8 1.4 5.2 ; END END B
  PIN Y PORT LAYER metal1 ; RECT 1.8 4.8 2.2 5.2 ; END END Y
END NAND
END LIBRARY
)";

// Units 1000 per micron: two rows of 20 sites, the second flipped; a fixed
// inverter; a pin at each side.
inline constexpr const char* kFloorplanDef = R"(VERSION 5.8 ;
DIVIDERCHAR "/" ;
BUSBITCHARS "[]" ;
DESIGN small ;
UNITS DISTANCE MICRONS 1000 ;
DIEAREA ( 0 0 ) ( 16000 20000 ) ;
ROW ROW_0 core 0 0 N DO 20 BY 1 STEP 800 0 ;
ROW ROW_1 core 0 10000 FS DO 20 BY 1 STEP 800 0 ;
TRACKS X 400 DO 20 STEP 800 LAYER metal2 ;
TRACKS Y 500 DO 20 STEP 1000 LAYER metal1 ;
COMPONENTS 6 ;
- i1 INV + UNPLACED ;
- i2 INV + UNPLACED ;
- n1 NAND + UNPLACED ;
- n2 NAND + UNPLACED ;
- i3 INV + UNPLACED ;
- f1 INV + FIXED ( 8000 10000 ) FS ;
END COMPONENTS
PINS 2 ;
- in + NET a + DIRECTION INPUT + LAYER metal2 ( -150 0 ) ( 150 300 ) + PLACED ( 400 0 ) N ;
- out + NET z + DIRECTION OUTPUT + LAYER metal2 ( -150 0 ) ( 150 300 ) + FIXED ( 15600 20000 ) S ;
END PINS
SPECIALNETS 1 ;
- vdd ( * vdd ) + USE POWER ;
END SPECIALNETS
NETS 6 ;
- a ( PIN in ) ( i1 A ) ( n1 A ) ;
- b ( i1 Y ) ( n1 B ) ( i2 A ) ;
- c ( n1 Y ) ( n2 A ) ( f1 A ) ;
- d ( i2 Y ) ( n2 B ) ( i3 A ) ;
- z ( n2 Y ) ( i3 Y ) ( f1 Y ) ( PIN out ) ;
- vdd ( * vdd ) + USE POWER ;
END NETS
END DESIGN
)";

}  // namespace orvalen::testing
