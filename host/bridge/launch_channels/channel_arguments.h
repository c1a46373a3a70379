#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessellon::bridge {

// The channels named on a command line: Twitch logins, or addresses of Twitch channel pages.
struct ChannelArguments {
  std::vector<std::string> logins;    // lower case, each once, in the order given
  std::vector<std::string> rejected;  // arguments that name no channel, as given
};

// The login that one argument names, in lower case: a login of 1 to 25 letters, digits and
// underscores, or http(s)://[www.|m.]twitch.tv/<login> with an optional trailing slash and query.
// Anything else names none.
std::optional<std::string> channel_login(std::string_view argument);

// Sorts the arguments (the program path not among them) into logins and rejected ones.
ChannelArguments parse_channel_arguments(std::span<const std::string> arguments);

}  // namespace tessellon::bridge
