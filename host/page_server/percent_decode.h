#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// Decodes every "%XX" escape (a "%" not followed by two hex digits stays as it is) and reads the
// bytes as UTF-8: each maximal invalid subsequence becomes U+FFFD.
std::string percent_decode_utf8_lossy(std::string_view text);

}  // namespace tessellon
