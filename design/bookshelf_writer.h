#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "design/design.h"

namespace orvalen {

// The files of a Bookshelf design, as text; readBookshelf reads them back as
// the design they were written from.
struct BookshelfTexts {
  std::string aux;
  std::string nodes;
  std::string nets;
  std::string wts;  // every net of weight 1 unless the design weighs it
  std::string pl;   // the design's positions; nodes without one at 0 0
  std::string scl;
};

// `name` is the files' stem ("d" gives d.nodes, ...); `directions` the pins'
// directions ('I', 'O' or 'B'), net by net, or empty for 'B' throughout;
// `rowOrientations` each row's Siteorient, or empty for "N"; `comment` a
// "# " line under each header.
BookshelfTexts formatBookshelf(const BookshelfDesign& design, const std::string& name,
                               const std::vector<std::vector<char>>& directions,
                               const std::vector<std::string>& rowOrientations,
                               std::string_view comment);

}  // namespace orvalen
