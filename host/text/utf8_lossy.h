#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// Bytes read as UTF-8, each invalid sequence replaced by U+FFFD following the Unicode "maximal
// subpart" rule (a lead byte with a valid prefix of continuation bytes yields one U+FFFD for the
// whole prefix). NUL is kept.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tessellon
