#include "bridge/launch_channels/channel_arguments.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tessellon::bridge {
namespace {

// Host and scheme compare in any case; the login's case does not matter on Twitch.
const std::regex kLogin("[a-z0-9_]{1,25}", std::regex::icase);
const std::regex kChannelAddress(R"(https?://(?:www\.|m\.)?twitch\.tv/([a-z0-9_]{1,25})/?(?:\?[^#\s]*)?)",
                                 std::regex::icase);

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::optional<std::string> channel_login(std::string_view argument) {
  const std::string text(argument);
  if (std::regex_match(text, kLogin)) return lower(text);
  std::smatch match;
  if (std::regex_match(text, match, kChannelAddress)) return lower(match[1].str());
  return std::nullopt;
}

ChannelArguments parse_channel_arguments(std::span<const std::string> arguments) {
  ChannelArguments parsed;
  for (const std::string& argument : arguments) {
    if (const auto login = channel_login(argument)) {
      if (std::ranges::find(parsed.logins, *login) == parsed.logins.end()) parsed.logins.push_back(*login);
    } else {
      parsed.rejected.push_back(argument);
    }
  }
  return parsed;
}

}  // namespace tessellon::bridge
