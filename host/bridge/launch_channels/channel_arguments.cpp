#include "bridge/launch_channels/channel_arguments.h"

#include <algorithm>

namespace tessellon::bridge {
namespace {

constexpr std::size_t kMaxLoginLength = 25;

// ASCII only, whatever the process's locale says about other bytes.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool login_character(char c) {
  const char l = ascii_lower(c);
  return (l >= 'a' && l <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Host and scheme compare in any case; the login's case does not matter on Twitch.
bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != prefix[i]) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool is_login(std::string_view text) {
  return !text.empty() && text.size() <= kMaxLoginLength &&
         std::ranges::all_of(text, login_character);
}

// What may follow "?": anything but a fragment or white space.
bool is_query(std::string_view text) {
  return text.find_first_of("# \t\n\v\f\r") == std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), ascii_lower);
  return result;
}

// The login of http(s)://[www.|m.]twitch.tv/<login>[/][?query]. One pass, left to right: the
// time taken is linear in the argument's length whatever it holds.
std::optional<std::string_view> address_login(std::string_view text) {
  if (!take_prefix(text, "https://") && !take_prefix(text, "http://")) return std::nullopt;
  if (!take_prefix(text, "www.")) take_prefix(text, "m.");
  if (!take_prefix(text, "twitch.tv/")) return std::nullopt;
  const std::size_t end = std::min(text.find_first_of("/?"), text.size());
  const std::string_view login = text.substr(0, end);
  if (!is_login(login)) return std::nullopt;
  text.remove_prefix(end);
  if (text.starts_with('/')) text.remove_prefix(1);
  if (text.empty()) return login;
  if (text.starts_with('?') && is_query(text.substr(1))) return login;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> channel_login(std::string_view argument) {
  if (is_login(argument)) return lower(argument);
  if (const auto login = address_login(argument)) return lower(*login);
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
