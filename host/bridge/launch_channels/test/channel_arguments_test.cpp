#include "bridge/launch_channels/channel_arguments.h"

#include <array>
#include <optional>
#include <random>
#include <regex>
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

TEST(ChannelLogin, TakesTimeLinearInAnAddressOfAMegabyte) {
  // A backtracking pattern recursed once per character of the query here, and overflowed the stack.
  const std::string query(1 << 20, 'a');
  EXPECT_EQ(channel_login("https://twitch.tv/a?" + query), "a");
  EXPECT_EQ(channel_login("https://twitch.tv/a?" + query + "#"), std::nullopt);
  EXPECT_EQ(channel_login(std::string(1 << 20, '_')), std::nullopt);
}

// The rule once written as a pattern, used here only as the reference on short arguments.
std::optional<std::string> reference_login(const std::string& text) {
  static const std::regex login("[a-z0-9_]{1,25}", std::regex::icase);
  static const std::regex address(R"(https?://(?:www\.|m\.)?twitch\.tv/([a-z0-9_]{1,25})/?(?:\?[^#\s]*)?)",
                                  std::regex::icase);
  std::smatch match;
  std::string found;
  if (std::regex_match(text, login)) {
    found = text;
  } else if (std::regex_match(text, match, address)) {
    found = match[1].str();
  } else {
    return std::nullopt;
  }
  for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return found;
}

TEST(ChannelLogin, AgreesWithTheReferenceOnTenThousandRandomArguments) {
  // Addresses put together from right and wrong parts, then a few bytes changed, so that many
  // arguments come close to matching.
  const std::vector<std::vector<std::string>> parts{
      {"https://", "http://", "HTTPS://", "ftp://", "https:/", ""},
      {"", "", "www.", "m.", "WWW.", "clips.", "www.m."},
      {"twitch.tv/", "twitch.tv/", "TWITCH.TV/", "twitch.tv", "twitch.tv:8080/", "twitch.tvx/"},
      {""},  // the login, made below
      {"", "/", "//", "/videos"},
      {"", "?", "?a=b&c", "?x#y", "? a", "?\t", "?\xC3\xA9"},
  };
  const std::string login_bytes = "aZ9_";
  const std::string changed_bytes = "a_/?#. \x01\xFF";
  std::mt19937 random(20250104);
  const auto below = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int matched = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string login;
    for (std::size_t n = below(28); n > 0; --n) login += login_bytes[below(login_bytes.size())];
    std::string argument;
    if (i % 5 == 0) {
      argument = login;
    } else {
      for (const auto& choices : parts) argument += choices.size() == 1 ? login : choices[below(choices.size())];
    }
    for (std::size_t n = below(3); n > 0 && !argument.empty(); --n)
      argument[below(argument.size())] = changed_bytes[below(changed_bytes.size())];
    const auto found = channel_login(argument);
    ASSERT_EQ(found, reference_login(argument)) << '"' << argument << '"';
    if (found) ++matched;
  }
  // The case table above holds the fine points; this only shows that the fuzz reached both answers.
  EXPECT_GT(matched, 500);
  EXPECT_LT(matched, 9000);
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
