/*
 * Scans once from left to right, copying well-formed sequences and writing a replacement for the
 * rest, and advances at least one byte each round.
 */
#include "text/utf8_lossy.h"

namespace tessellon {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Stays 0 for bytes that cannot start a sequence: 0x80-0xC1 and 0xF5-0xFF.
    size_t trail = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // valid range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      // The narrowed bounds exclude overlong forms (E0, F0), surrogates (ED) and values above
      // U+10FFFF (F4).
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    }
    size_t valid = 1;
    while (valid <= trail && i + valid < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i + valid]);
      if (c < lo || c > hi) break;
      lo = 0x80;
      hi = 0xBF;
      ++valid;
    }
    if (trail != 0 && valid == trail + 1) {
      out.append(bytes.substr(i, valid));
    } else {
      out.append(kReplacement);
    }
    // E2 82 78 skips two bytes, then copies the x; ED A0 80 fails at A0, so it skips one byte
    // three times.
    i += valid;
  }
  return out;
}

}  // namespace tessellon
