#pragma once

#include "kit_support.h"

// A Bookshelf design of three cells on one row of 12 sites and a pad p on
// the core's edge, with a net a-b-p and a net b-c, written into a folder as
// d.aux and the files it names; legal.pl places it legally.
namespace orvalen::kit {

inline void writeTinyBookshelf(const Folder& folder) {
  folder.write("d.aux", "RowBasedPlacement : d.nodes d.nets d.pl d.scl\n");
  folder.write("d.nodes",
               "UCLA nodes 1.0\nNumNodes : 4\nNumTerminals : 1\n a 2 4\n b 3 4\n c 2 4\n"
               " p 1 1 terminal\n");
  folder.write("d.nets",
               "UCLA nets 1.0\nNumNets : 2\nNumPins : 5\nNetDegree : 3 n1\n a B\n b B\n p B\n"
               "NetDegree : 2 n2\n b B\n c B\n");
  folder.write("d.pl", "UCLA pl 1.0\n a 0 0\n b 0 0\n c 0 0\n p 12 2 /FIXED\n");
  folder.write("d.scl",
               "UCLA scl 1.0\nNumRows : 1\nCoreRow Horizontal\n Coordinate : 0\n Height : 4\n"
               " Sitewidth : 1\n Sitespacing : 1\n Siteorient : 1\n Sitesymmetry : 1\n"
               " SubrowOrigin : 0 NumSites : 12\nEnd\n");
  folder.write("legal.pl", "UCLA pl 1.0\n a 0 0 : N\n b 2 0 : N\n c 8 0 : N\n p 12 2 : N /FIXED\n");
}

}  // namespace orvalen::kit
