#include "bridge/launch_channels/channel_arguments.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessellon::bridge {
namespace {

struct Case {
  const char* argument;
  std::optional<std::string> login;
};

TEST(ChannelLogin, NamesAChannelOnlyByLoginOrTwitchChannelAddress) {
  const Case cases[] = {
      {"aurora_gg", "aurora_gg"},
      {"Aurora_GG", "aurora_gg"},
      {"a", "a"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy"},  // 25
      {"abcdefghijklmnopqrstuvwxyz", std::nullopt},                // 26
      {"", std::nullopt},
      {"aurora-gg", std::nullopt},
      {"aurora gg", std::nullopt},
      {"aurora.gg", std::nullopt},
      {"--some-arg", std::nullopt},
      {"ÄÖÜ", std::nullopt},
      {"https://www.twitch.tv/borealis_tv", "borealis_tv"},
      {"http://twitch.tv/borealis_tv", "borealis_tv"},
      {"https://m.twitch.tv/borealis_tv/", "borealis_tv"},
      {"https://www.twitch.tv/Borealis_TV?referrer=raid&x=1", "borealis_tv"},
      {"https://www.twitch.tv/borealis_tv/?sr=a", "borealis_tv"},
      {"HTTPS://WWW.TWITCH.TV/borealis_tv", "borealis_tv"},
      {"twitch.tv/borealis_tv", std::nullopt},
      {"www.twitch.tv/borealis_tv", std::nullopt},
      {"ftp://twitch.tv/borealis_tv", std::nullopt},
      {"https://www.twitch.tv/", std::nullopt},
      {"https://www.twitch.tv/borealis_tv/videos", std::nullopt},
      {"https://www.twitch.tv/borealis_tv#chat", std::nullopt},
      {"https://www.twitch.tv/borealis_tv//", std::nullopt},
      {"https://clips.twitch.tv/borealis_tv", std::nullopt},
      {"https://twitch.tv.evil.example/borealis_tv", std::nullopt},
      {"https://evil.example/twitch.tv/borealis_tv", std::nullopt},
      {"https://www.twitch.tv:8080/borealis_tv", std::nullopt},
      {"https://user@twitch.tv/borealis_tv", std::nullopt},
      {"https://www.twitch.tv/borealis-tv", std::nullopt},
      {"https://www.twitch.tv/borealis_tv ", std::nullopt},
      {" aurora_gg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(channel_login(c.argument), c.login) << '"' << c.argument << '"';
}

TEST(ParseChannelArguments, KeepsTheOrderOnceEachAndRejectsTheRestAsGiven) {
  const std::vector<std::string> arguments{"aurora_gg", "--verbose", "https://www.twitch.tv/borealis_tv",
                                           "AURORA_GG", "twitch.tv/x", "https://twitch.tv/aurora_gg/"};
  const ChannelArguments parsed = parse_channel_arguments(arguments);
  EXPECT_EQ(parsed.logins, (std::vector<std::string>{"aurora_gg", "borealis_tv"}));
  EXPECT_EQ(parsed.rejected, (std::vector<std::string>{"--verbose", "twitch.tv/x"}));
}

TEST(ParseChannelArguments, NoArgumentsNameNothing) {
  const ChannelArguments parsed = parse_channel_arguments({});
  EXPECT_TRUE(parsed.logins.empty());
  EXPECT_TRUE(parsed.rejected.empty());
}

}  // namespace
}  // namespace tessellon::bridge
