#include "page_server/content_type.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0", 29);
const std::string kDocument = "<!DOCTYPE html>\n<html lang=\"en\"><head><title>t</title></head></html>\n";

TEST(ContentType, SvgNameThenSignatureThenExtension) {
  const struct {
    const char* name;
    std::string body;
    const char* expected;
  } cases[] = {
      // Text without a signature: the extension decides.
      {"assets/main.js", "const a = 1;\nexport { a };\n", "text/javascript"},
      {"assets/main.mjs", "export default 1;\n", "text/javascript"},
      {"assets/style.css", ":root{color:red}body{margin:0}\n", "text/css"},
      {"theme.less", "@c: red;\n", "text/css"},
      {"data.json", "{\"a\": 1}\n", "application/json"},
      {"notes.txt", "plain words\n", "text/plain"},
      {"noext", "plain words\n", "text/html"},
      {"archive.tar.gz", "plain words\n", "text/html"},  // only the last extension counts
      {"trailing.", "plain words\n", "text/html"},
      {"empty.css", "", "text/css"},
      // Markup words inside a script or stylesheet are not a signature.
      {"assets/app.js", "const t = '<html><script>x</script>';\n", "text/javascript"},
      {"assets/app.css", "/* <!DOCTYPE html> */ a{color:red}\n", "text/css"},
      // A signature beats the extension...
      {"index.html", kDocument, "text/html"},
      {"fallback.js", kDocument, "text/html"},
      {"picture", kPng, "image/png"},
      {"picture.css", kPng, "image/png"},
      // ...except for ".svg" names.
      {"missing.svg", kDocument, "image/svg+xml"},
      {"icon.svg", kPng, "image/svg+xml"},
      // Unrecognised binary data: the extension again.
      {"blob.bin", std::string("\x01\x02\x03\x00\xFF\xFE\x7F", 7), "application/octet-stream"},
      {"blob", std::string("\x01\x02\x03\x00\xFF\xFE\x7F", 7), "text/html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.name, c.body), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tessellon
