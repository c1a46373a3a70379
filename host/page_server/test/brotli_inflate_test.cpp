#include "page_server/brotli_inflate.h"

#include <gtest/gtest.h>

#include "fixture_bundle.h"

namespace tessellon {
namespace {

using testing::brotli_compress;

// Deterministic text that spans many 4096-byte work buffers and does not compress to nothing.
std::string varied_text(size_t size) {
  std::string text;
  uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    text += "word" + std::to_string(state >> 16) + ' ';
  }
  text.resize(size);
  return text;
}

TEST(BrotliInflate, RestoresContentOfAnySize) {
  for (const std::string& content : {std::string(), std::string("hello"), varied_text(300'000)}) {
    EXPECT_EQ(brotli_inflate(brotli_compress(content)), content) << "size " << content.size();
  }
}

TEST(BrotliInflate, RejectsDataThatIsNotOneCompleteStream) {
  const auto valid = brotli_compress(varied_text(20'000));
  const std::vector<unsigned char> truncated(valid.begin(), valid.begin() + valid.size() / 2);
  std::vector<unsigned char> trailing = valid;
  trailing.push_back(0x00);
  const std::vector<unsigned char> garbage{'n', 'o', 't', ' ', 'b', 'r', 'o', 't', 'l', 'i'};

  const struct {
    const char* label;
    std::vector<unsigned char> data;
  } cases[] = {
      {"empty", {}},
      {"truncated", truncated},
      {"trailing byte", trailing},
      {"garbage", garbage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brotli_inflate(c.data), std::nullopt) << c.label;
  }
}

}  // namespace
}  // namespace tessellon
