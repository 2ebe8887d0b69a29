#pragma once

#include <string>
#include <string_view>

namespace orvalen::kit {

// `text` as a JSON string, quotes included: valid UTF-8 whatever the bytes
// (a byte that starts no sequence becomes U+FFFD), and no "<" so that it
// cannot end the script element it stands in.
std::string jsonString(std::string_view text);

// A length as a JSON number; null for one beyond the doubles, as JSON has no
// infinity.
std::string jsonLength(double value);

}  // namespace orvalen::kit
