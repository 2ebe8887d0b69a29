#pragma once

#include <stdexcept>
#include <string>

namespace orvalen {

// A file that does not follow its format; the message names the file and the
// line, "NAME line N: what", as the Bookshelf readers say it.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace orvalen
