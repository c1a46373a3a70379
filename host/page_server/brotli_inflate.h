#pragma once

#include <optional>
#include <span>
#include <string>

namespace tessellon {

// Decompresses one complete Brotli stream. Nothing when the data is corrupt, truncated or followed
// by trailing bytes.
std::optional<std::string> brotli_inflate(std::span<const unsigned char> compressed);

}  // namespace tessellon
