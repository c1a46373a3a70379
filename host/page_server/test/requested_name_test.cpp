#include "page_server/requested_name.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(RequestedName, TrimsTheSlashesAroundTheName) {
  const struct {
    std::string path, name;
  } cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"//", ""},  // one slash each side: nothing is left, and the fallbacks find the document
      {"/index.html", "index.html"},
      {"/index.html/", "index.html"},
      {"/guide/", "guide"},
      {"/assets/main.js", "assets/main.js"},
      {"no-slash", "no-slash"},
      {"%2F", ""},  // an encoded slash is trimmed only as a leading one, once decoded
  };
  for (const auto& c : cases) EXPECT_EQ(requested_name(c.path), c.name) << c.path;
}

TEST(RequestedName, DecodesEscapesAndReplacesInvalidUtf8) {
  const struct {
    std::string path, name;
  } cases[] = {
      {"/%69ndex%2ehtml", "index.html"},
      {"/%41%4a%4A", "AJJ"},
      {"/%20", " "},
      {"/caf%C3%A9", "caf\xC3\xA9"},  // two-byte sequence
      {"/%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"/caf%E9", std::string("caf") + kFffd},  // a Latin-1 byte
      {"/%FF%FE", std::string(kFffd) + kFffd},  // never valid bytes
      {"/%E2%82", std::string(kFffd) + kFffd},  // a truncated sequence: each byte replaced
      {"/%E2%82%41", std::string(kFffd) + kFffd + "A"},
      {"/%C0%AF", std::string(kFffd) + kFffd},                        // overlong
      {"/%ED%A0%80", std::string(kFffd) + kFffd + kFffd},             // surrogate
      {"/%F4%90%80%80", std::string(kFffd) + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"/%80a", std::string(kFffd) + "a"},                            // stray continuation
      {"/a%00b", std::string("a") + kFffd + "b"},                     // NUL names no file
      {"/raw\xC3", std::string("raw") + kFffd},                       // raw bytes count too
  };
  for (const auto& c : cases) EXPECT_EQ(requested_name(c.path), c.name) << c.path;
}

TEST(RequestedName, APercentThatBeginsNoEscapeLeavesThePathAsWritten) {
  for (const char* path : {"/100%", "/%4", "/%zz%4g", "/%%41", "/%41%", "/a%2"})
    EXPECT_EQ(requested_name(path), std::string(path + 1)) << path;
  EXPECT_EQ(requested_name("/caf\xE9%"), std::string("caf") + kFffd + "%");
}

}  // namespace
}  // namespace tessellon
