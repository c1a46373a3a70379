#include "bridge/transport/command_request.h"

#include <gtest/gtest.h>

namespace tessellon::bridge {
namespace {

constexpr std::string_view kSecret = "0123abcd";

TEST(CommandRequest, AcceptsOurMessagesAndRefusesEverythingElseWithAReason) {
  struct Case {
    const char* json;
    bool ok;
    const char* error_or_command;
  };
  const Case cases[] = {
      {R"({"secret":"0123abcd","command":"get_network_stats","args":{}})", true, "get_network_stats"},
      {R"({"secret":"0123abcd","command":"plugin:opener|open_url","args":{"url":"https://x"}})", true,
       "plugin:opener|open_url"},
      {R"({"secret":"0123abcd","command":"get_all_network_stats"})", true, "get_all_network_stats"},
      {R"({"secret":"0123abcd","command":"x","args":null})", true, "x"},
      {R"("just text")", false, "Invalid command message: not an object"},
      {R"([1,2])", false, "Invalid command message: not an object"},
      {"{not json", false, "Invalid command message: not an object"},
      {"", false, "Invalid command message: not an object"},
      {R"({"command":"get_network_stats"})", false,
       "Command refused: the message did not come from the application's page"},
      {R"({"secret":"0123abce","command":"get_network_stats"})", false,
       "Command refused: the message did not come from the application's page"},
      {R"({"secret":"0123abcd0","command":"get_network_stats"})", false,
       "Command refused: the message did not come from the application's page"},
      {R"({"secret":12,"command":"get_network_stats"})", false,
       "Command refused: the message did not come from the application's page"},
      {R"({"secret":"0123abcd"})", false, "Invalid command message: no command name"},
      {R"({"secret":"0123abcd","command":7})", false, "Invalid command message: no command name"},
      {R"({"secret":"0123abcd","command":"get_stored_token","args":"twitch"})", false,
       "Invalid arguments for get_stored_token: not an object"},
      {R"({"secret":"0123abcd","command":"get_stored_token","args":[]})", false,
       "Invalid arguments for get_stored_token: not an object"},
  };
  for (const Case& c : cases) {
    const ParsedRequest r = parse_command_request(c.json, kSecret);
    EXPECT_EQ(r.ok, c.ok) << c.json;
    EXPECT_EQ(c.ok ? r.command : r.error, c.error_or_command) << c.json;
  }
}

TEST(CommandRequest, RefusesMessagesNestedTooDeeplyWithoutRecursingIntoThem) {
  const auto nested = [](int levels) {
    return R"({"secret":"0123abcd","command":"get_network_stats","args":{"v":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}}";
  };
  // The message and args objects are two levels of their own.
  EXPECT_TRUE(parse_command_request(nested(kMaxMessageDepth - 2), kSecret).ok);
  for (const int levels : {kMaxMessageDepth - 1, 30000}) {
    const ParsedRequest r = parse_command_request(nested(levels), kSecret);
    EXPECT_FALSE(r.ok) << levels;
    EXPECT_EQ(r.error, "Invalid command message: nested deeper than 32 levels") << levels;
  }
}

TEST(CommandRequest, RefusesMessagesOverSixtyFourKibibytesBeforeReadingThem) {
  const auto padded = [](std::size_t bytes) {
    const std::string head = R"({"secret":"0123abcd","command":"get_network_stats","args":{"v":")";
    const std::string tail = "\"}}";
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
  };
  EXPECT_TRUE(parse_command_request(padded(kMaxMessageBytes), kSecret).ok);
  // Too long is refused whatever it holds: 10 MB of text, a message nested 3 million levels deep.
  for (const std::string& json : {padded(kMaxMessageBytes + 1), padded(10 << 20),
                                  std::string(3000000, '[') + std::string(3000000, ']')}) {
    const ParsedRequest r = parse_command_request(json, kSecret);
    EXPECT_FALSE(r.ok) << json.size();
    EXPECT_EQ(r.error, "Invalid command message: longer than 64 KiB") << json.size();
  }
}

TEST(CommandRequest, KeepsTheArgumentObject) {
  const ParsedRequest r =
      parse_command_request(R"({"secret":"0123abcd","command":"set_stored_token","args":{"key":"k","value":"é"}})",
                            kSecret);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.args.at("key"), "k");
  EXPECT_EQ(r.args.at("value"), "é");
}

}  // namespace
}  // namespace tessellon::bridge
