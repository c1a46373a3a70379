#include "page_server/percent_decode.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(PercentDecode, DecodesEscapesAndReplacesInvalidUtf8) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"/index.html", "/index.html"},
      {"/%69ndex%2ehtml", "/index.html"},
      {"%41%4a%4A", "AJJ"},
      {"100%", "100%"},                  // lone "%" at the end
      {"%4", "%4"},                      // one hex digit only
      {"%zz%4g", "%zz%4g"},              // not hex
      {"%%41", "%A"},                    // first "%" literal, then an escape
      {"%20", " "},
      {"%00", std::string(1, '\0')},     // NUL is valid UTF-8
      {"caf%C3%A9", "caf\xC3\xA9"},      // two-byte sequence
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"caf%E9", std::string("caf") + kFffd},                         // Latin-1 byte
      {"%FF%FE", std::string(kFffd) + kFffd},                         // never valid bytes
      {"%E2%82", kFffd},                                              // truncated: one U+FFFD
      {"%E2%82%41", std::string(kFffd) + "A"},                        // cut short by ASCII
      {"%C0%AF", std::string(kFffd) + kFffd},                         // overlong
      {"%ED%A0%80", std::string(kFffd) + kFffd + kFffd},              // surrogate
      {"%F4%90%80%80", std::string(kFffd) + kFffd + kFffd + kFffd},   // above U+10FFFF
      {"%80a", std::string(kFffd) + "a"},                             // stray continuation
      {"raw\xC3", std::string("raw") + kFffd},                        // raw bytes count too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode_utf8_lossy(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace tessellon
