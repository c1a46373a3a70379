#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The bundle name that a request path asks for: one trailing "/" dropped, percent-decoded and read
// as UTF-8 (invalid bytes become U+FFFD), one leading "/" removed; "index.html" when that leaves
// nothing. A path with a "%" that begins no escape is not percent-encoded and is taken as written.
std::string requested_name(std::string_view path);

}  // namespace tessellon
