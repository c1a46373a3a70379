#include "app/web_engine/main_frame_admission.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(MainFrameAdmission, AdmitsEachLoadTheHostStartedOnce) {
  MainFrameAdmission admission;
  admission.expect("tessellon://localhost/index.html");
  EXPECT_TRUE(admission.admit("tessellon://localhost/index.html"));
  EXPECT_FALSE(admission.admit("tessellon://localhost/index.html")) << "a second load of the same address";

  admission.expect("http://localhost:1420");
  EXPECT_TRUE(admission.admit("http://localhost:1420/")) << "the engine answers the root with its slash";
  EXPECT_FALSE(admission.admit("http://localhost:1420/")) << "a reload the page asked for itself";
}

TEST(MainFrameAdmission, RefusesEveryOtherMainFrameDocument) {
  MainFrameAdmission admission;
  admission.expect("http://localhost:1420");
  // Arriving while the host's own load is still under way: none takes its place.
  for (const char* other : {"http://localhost:1420/automation/bridge.html", "http://localhost:1420/?reset",
                            "http://localhost:1421/", "http://127.0.0.1:1420/", "about:blank", "https://evil.example/",
                            "tessellon://localhost/index.html", "not a uri", ""})
    EXPECT_FALSE(admission.admit(other)) << other;
  EXPECT_TRUE(admission.admit("http://localhost:1420/")) << "the host's load still comes in";
}

TEST(MainFrameAdmission, ACommittedDocumentCountsOnlyWhenAdmittedOrStartedByTheHost) {
  MainFrameAdmission admission;
  admission.expect("tessellon://localhost/index.html");
  EXPECT_TRUE(admission.committed("tessellon://localhost/index.html")) << "committed with no response decision";
  EXPECT_FALSE(admission.admit("tessellon://localhost/index.html")) << "and not admitted a second time";

  admission.expect("http://localhost:1420");
  EXPECT_TRUE(admission.admit("http://localhost:1420/"));
  EXPECT_TRUE(admission.committed("http://localhost:1420/"));
  // Documents that come with no response to refuse.
  for (const char* blank : {"about:blank", "data:text/html,<p>x</p>", "http://localhost:1420/other"})
    EXPECT_FALSE(admission.committed(blank)) << blank;
}

TEST(MainFrameAdmission, ADriverMayMoveBetweenOurOwnDocumentsOnly) {
  MainFrameAdmission admission(/*driver_navigates=*/true);
  EXPECT_TRUE(admission.admit("http://localhost:1420/automation/bridge.html"));
  EXPECT_TRUE(admission.admit("http://localhost:1420/"));
  for (const char* foreign : {"http://localhost:1421/", "https://evil.example/", "about:blank"})
    EXPECT_FALSE(admission.admit(foreign)) << foreign;

  admission.expect("http://localhost:1420");
  EXPECT_TRUE(admission.admit("http://localhost:1420/automation/bridge.html"));
  EXPECT_FALSE(admission.expecting()) << "the driver's document replaced the host's load in flight";
}

TEST(MainFrameAdmission, ExpectsTheHostsLoadUntilItsOwnDocumentArrives) {
  MainFrameAdmission admission;
  EXPECT_FALSE(admission.expecting());
  admission.expect("tessellon://localhost/index.html");
  EXPECT_TRUE(admission.admit("tessellon://localhost/index.html"));
  // The page server's load starts before the first document has committed.
  admission.expect("http://localhost:1420");
  EXPECT_TRUE(admission.committed("tessellon://localhost/index.html"));
  EXPECT_TRUE(admission.expecting()) << "the first document is not the page server's";
  EXPECT_FALSE(admission.admit("https://evil.example/"));
  EXPECT_TRUE(admission.expecting());
  EXPECT_TRUE(admission.admit("http://localhost:1420/"));
  EXPECT_FALSE(admission.expecting());

  admission.expect("http://localhost:1420");
  EXPECT_TRUE(admission.committed("http://localhost:1420/")) << "an error page commits with no response decision";
  EXPECT_FALSE(admission.expecting());
}

}  // namespace
}  // namespace tessellon
