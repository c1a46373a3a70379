#include "app/web_engine/twitch_window_address.h"

#include <gtest/gtest.h>

namespace tessellon {
namespace {

TEST(TwitchWindowAddress, OnlyTwitchSitesOverHttpsGoToTheBrowser) {
  const struct {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"https://www.twitch.tv/aurora_gg", true},
      {"https://twitch.tv/", true},
      {"https://m.twitch.tv/aurora_gg?x=1#y", true},
      {"https://dashboard.twitch.tv/u/aurora_gg", true},
      {"https://help.twitch.tv/s/article/x", true},
      {"HTTPS://WWW.TWITCH.TV/aurora_gg", true},
      {"https://www.twitch.tv:443/aurora_gg", true},
      {"http://www.twitch.tv/aurora_gg", false},
      {"https://clips.twitch.tv/x", false},
      {"https://player.twitch.tv/?channel=x", false},
      {"https://twitch.tv.evil.example/", false},
      {"https://evil.example/twitch.tv", false},
      {"https://eviltwitch.tv/", false},
      {"https://www.twitch.tv@evil.example/", false},
      {"https://user@www.twitch.tv/", false},
      {"https://www.twitch.tv:8443/", false},
      {"https://www.twitch.tv./", false},
      {"mailto:help@twitch.tv", false},
      {"javascript:alert(1)", false},
      {"//www.twitch.tv/", false},
      {"", false},
      {"not an address", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_twitch_window_address(c.uri), c.allowed) << c.uri;
}

}  // namespace
}  // namespace tessellon
