/*
 * Runs a table of byte strings through utf8_lossy(), covering valid text, malformed sequences and
 * an embedded NUL.
 */
#include "text/utf8_lossy.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpartOnce) {
  // Literals such as "a\xff" "b" are split because a hex escape would swallow the b. The NUL case
  // passes its length, as construction from a plain literal would stop at the NUL.
  const struct {
    std::string bytes, text;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xf0\x9f\x98\x80"},
      {"a\xff" "b", "a\xef\xbf\xbd" "b"},
      {"\xe2\x82", "\xef\xbf\xbd"},               // truncated sequence: one replacement
      {"\xe2\x82x", "\xef\xbf\xbdx"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},   // overlong
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate
      {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace tessellon
