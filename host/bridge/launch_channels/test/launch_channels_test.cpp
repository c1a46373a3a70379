#include "bridge/launch_channels/launch_channels.h"

#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace tessellon::bridge {
namespace {

nlohmann::ordered_json take() {
  const CommandResult result = take_launch_channels();
  EXPECT_TRUE(result.ok);
  return result.value;
}

TEST(LaunchChannels, TakingEmptiesWhatLaunchesQueued) {
  EXPECT_EQ(take().dump(), R"({"logins":[],"rejected":[]})");
  queue_launch_channels({{"aurora_gg", "borealis_tv"}, {"--x"}});
  queue_launch_channels({{"borealis_tv", "cedar"}, {}});
  EXPECT_EQ(take().dump(), R"({"logins":["aurora_gg","borealis_tv","cedar"],"rejected":["--x"]})");
  EXPECT_EQ(take().dump(), R"({"logins":[],"rejected":[]})");
}

TEST(LaunchChannels, WaitingListsStayBounded) {
  take();
  ChannelArguments many;
  for (int i = 0; i < 150; ++i) {
    many.logins.push_back("channel_" + std::to_string(i));
    many.rejected.push_back("--option-" + std::to_string(i));
  }
  queue_launch_channels(many);
  const auto taken = take();
  ASSERT_EQ(taken["logins"].size(), 100u);
  EXPECT_EQ(taken["logins"][0], "channel_0");
  EXPECT_EQ(taken["logins"][99], "channel_99");
  EXPECT_EQ(taken["rejected"].size(), 20u);
}

TEST(LaunchChannels, RejectedArgumentsAreMadeShowableText) {
  take();
  const std::string invalid_utf8 = "caf\xC3";
  const std::string long_text(200, 'x');
  std::string accents = "ünïcödé-";
  for (int i = 0; i < 80; ++i) accents += "é";
  queue_launch_channels({{}, {invalid_utf8, long_text, accents}});
  const auto rejected = take()["rejected"];
  ASSERT_EQ(rejected.size(), 3u);
  EXPECT_EQ(rejected[0], "caf\xEF\xBF\xBD");
  EXPECT_EQ(rejected[1], std::string(59, 'x') + "…");
  const std::string cut = rejected[2];
  EXPECT_TRUE(cut.starts_with("ünïcödé-"));
  EXPECT_TRUE(cut.ends_with("é…")) << cut;  // cut between characters, never inside one
  EXPECT_EQ(g_utf8_strlen(cut.c_str(), -1), 60);
}

}  // namespace
}  // namespace tessellon::bridge
