#include <gtest/gtest.h>

#include <algorithm>

#include "page_server/brotli_inflate.h"
#include "page_server/page_asset.h"
#include "page_server/page_resolver.h"

namespace tessellon {
namespace {

std::string expected_type(std::string_view path) {
  if (path == "/index.html") return "text/html";
  if (path.ends_with(".js") || path.ends_with(".mjs")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  return "";
}

TEST(CompiledBundle, EveryFileIsServedWhole) {
  const auto bundle = compiled_page_bundle();
  ASSERT_FALSE(bundle.empty());
  EXPECT_TRUE(std::is_sorted(bundle.begin(), bundle.end(),
                             [](const PageAsset& a, const PageAsset& b) { return a.path < b.path; }));

  for (const PageAsset& asset : bundle) {
    SCOPED_TRACE(std::string(asset.path));
    ASSERT_TRUE(asset.path.starts_with("/"));
    const auto original = brotli_inflate(asset.data);
    ASSERT_TRUE(original.has_value());
    const auto served = resolve(bundle, asset.path);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->body, *original);
    if (const std::string type = expected_type(asset.path); !type.empty()) {
      EXPECT_EQ(served->content_type, type);
    }
  }
}

TEST(CompiledBundle, RootIsTheDocument) {
  const auto bundle = compiled_page_bundle();
  const auto document = std::find_if(bundle.begin(), bundle.end(),
                                     [](const PageAsset& a) { return a.path == "/index.html"; });
  ASSERT_NE(document, bundle.end());
  const auto root = resolve(bundle, "/");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->body, brotli_inflate(document->data));
  EXPECT_EQ(root->content_type, "text/html");
}

}  // namespace
}  // namespace tessellon
