#include "origins/own_origins.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(OwnOrigins, TopLevelDocumentsStayOnThePrivateSchemeAndTheLoopbackServer) {
  struct Case {
    const char* uri;
    bool ours;
  };
  const Case cases[] = {
      {"tessellon://localhost/index.html", true},
      {"http://localhost:1420", true},
      {"http://localhost:1420/", true},
      {"http://localhost:1420/assets/x.js?q=1#f", true},
      {"http://127.0.0.1:1420/", true},
      {"http://[::1]:1420/", true},
      {"http://LocalHost:1420/", true},
      {"http://localhost/", false},
      {"http://localhost:1421/", false},
      {"https://localhost:1420/", false},
      {"http://localhost.evil.example:1420/", false},
      {"http://user@localhost:1420/", false},
      {"tessellon://elsewhere/index.html", false},
      {"https://www.twitch.tv/activate", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"not a uri", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_own_origin(c.uri), c.ours) << c.uri;
}

TEST(OwnOrigins, LoopbackHostsAreTheNameAndItsTwoAddresses) {
  for (const char* host : {"localhost", "LOCALHOST", "LocalHost", "127.0.0.1", "::1"})
    EXPECT_TRUE(is_loopback_host(host)) << host;
  for (const char* host : {"", "[::1]", "localhost.", "localhos", "localhostx", "x.localhost", "127.0.0.2",
                           "127.0.0.1.", "::2", "0:0:0:0:0:0:0:1x"})
    EXPECT_FALSE(is_loopback_host(host)) << host;
}

TEST(OwnOrigins, RootAddressHasNoTrailingSlash) {
  EXPECT_EQ(loopback_root_address(), "http://localhost:1420");
  EXPECT_EQ(private_address("/index.html"), "tessellon://localhost/index.html");
}

}  // namespace
}  // namespace tessellon
