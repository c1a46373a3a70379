/*
 * Checks how a request target is turned into a body and a content type from an in-memory bundle of
 * assets. One shared fixture bundle feeds a table of targets, and a second test uses bundles whose
 * main document is absent or corrupt. Since nearly every failed lookup ends at the main document,
 * a result counts as right only when both body and type match.
 */
#include "page_server/page_resolver.h"

#include <gtest/gtest.h>

#include "fixture_bundle.h"

namespace tessellon {
namespace {

using testing::FixtureBundle;

// Each body differs from the others, so comparing bodies shows which entry was served, even where
// several entries share the type text/html.
const std::string kDocument = "<!DOCTYPE html>\n<html><head><title>doc</title></head></html>\n";
const std::string kScript = "const tag = '<script>';\nexport { tag };\n";
const std::string kStyle = ":root{color:red}\n";
const std::string kIcon = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>\n";
const std::string kGuide = "<!DOCTYPE html>\n<title>guide</title>\n";
const std::string kDocs = "<!DOCTYPE html>\n<title>docs</title>\n";
const std::string kNotes = "<!DOCTYPE html>\n<title>notes</title>\n";
const std::string kCafe = "plain words\n";
const std::string kOdd = "odd\n";
// Added with add_raw in place of a body, so that the entry exists by name but yields no content.
const std::vector<unsigned char> kCorrupt{0x1b, 0xff, 0xff, 0xff, 0x00, 0x42};

// Some entries exist for one lookup rule: "/notes" is corrupt beside a good "/notes.html", so the
// next lookup can succeed, while "/broken.css" has no such sibling and must end at the document.
// The key "/%zz?v" holds a literal percent and question mark, reachable only if the target is
// neither decoded nor cut at the query.
FixtureBundle page_bundle() {
  FixtureBundle bundle;
  bundle.add("/index.html", kDocument)
      .add("/assets/main-Bx1.js", kScript)
      .add("/assets/style-Cq2.css", kStyle)
      .add("/icon.svg", kIcon)
      .add("/guide/index.html", kGuide)
      .add("/docs.html", kDocs)
      .add_raw("/notes", kCorrupt)
      .add("/notes.html", kNotes)
      .add_raw("/broken.css", kCorrupt)
      .add("/caf\xC3\xA9.txt", kCafe)
      .add("/%zz?v", kOdd);
  return bundle;
}

TEST(Resolve, PathsFindTheirFileAndType) {
  const FixtureBundle bundle = page_bundle();
  // The body member is a reference, so each row must name a string that outlives the table, as the
  // namespace constants do; a temporary is no substitute.
  const struct {
    const char* target;
    const std::string& body;
    const char* type;
  } cases[] = {
      {"/", kDocument, "text/html"},
      {"", kDocument, "text/html"},
      {"/index.html", kDocument, "text/html"},
      {"/index.html/", kDocument, "text/html"},
      {"/index.html?x=1&y=/a/", kDocument, "text/html"},
      {"/index.html#top", kDocument, "text/html"},
      {"/%69ndex%2Ehtml", kDocument, "text/html"},
      {"/assets/main-Bx1.js", kScript, "text/javascript"},
      {"/assets/style-Cq2.css?v=3", kStyle, "text/css"},
      {"http://localhost:1420/assets/style-Cq2.css", kStyle, "text/css"},
      {"/icon.svg", kIcon, "image/svg+xml"},
      // Lookups: name + ".html", then name + "/index.html".
      {"/docs", kDocs, "text/html"},
      {"/guide", kGuide, "text/html"},
      {"/guide/", kGuide, "text/html"},
      // Not in the bundle: the document, typed by sniffing unless the name ends in ".svg".
      {"/nowhere", kDocument, "text/html"},
      {"/nowhere.js", kDocument, "text/html"},
      {"/nowhere.svg", kDocument, "image/svg+xml"},
      {"/assets", kDocument, "text/html"},
      {"/assets/", kDocument, "text/html"},
      // A corrupt entry counts as absent and the next lookup is tried.
      {"/notes", kNotes, "text/html"},
      {"/broken.css", kDocument, "text/html"},
      // Percent-decoding as UTF-8; invalid sequences cannot name a file.
      {"/caf%C3%A9.txt", kCafe, "text/plain"},
      {"/caf%E9.txt", kDocument, "text/html"},
      {"/%FF%FE", kDocument, "text/html"},
      // Not a URI (bad escape): the whole target, query included, is the path.
      {"/%zz?v", kOdd, "text/html"},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve(bundle.assets(), c.target);
    // Stops the test at the first target with no result, because the next two lines dereference
    // it. The target is printed since the loop gives no other clue to the row.
    ASSERT_TRUE(resolved.has_value()) << c.target;
    EXPECT_EQ(resolved->body, c.body) << c.target;
    EXPECT_EQ(resolved->content_type, c.type) << c.target;
  }
}

// The fallback needs a readable "/index.html"; without one, a miss gives nullopt, yet assets that
// do exist still resolve.
TEST(Resolve, NothingWithoutAUsableDocument) {
  FixtureBundle without;
  without.add("/assets/main-Bx1.js", kScript);
  FixtureBundle corrupt;
  corrupt.add_raw("/index.html", kCorrupt).add("/assets/main-Bx1.js", kScript);

  // Both bundles must behave alike, which shows that a corrupt document is treated as a missing
  // one.
  for (const FixtureBundle* bundle : {&without, &corrupt}) {
    EXPECT_EQ(resolve(bundle->assets(), "/"), std::nullopt);
    EXPECT_EQ(resolve(bundle->assets(), "/missing"), std::nullopt);
    const auto script = resolve(bundle->assets(), "/assets/main-Bx1.js");
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->body, kScript);
  }
  // With no assets at all, even the root target gives nullopt.
  EXPECT_EQ(resolve({}, "/"), std::nullopt);
}

}  // namespace
}  // namespace tessellon
