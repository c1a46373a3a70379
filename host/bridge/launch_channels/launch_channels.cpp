#include "bridge/launch_channels/launch_channels.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <glib.h>

namespace tessellon::bridge {
namespace {

// Helix looks up a hundred logins at once, far more than the grid holds.
constexpr std::size_t kMaxWaitingLogins = 100;
constexpr std::size_t kMaxWaitingRejected = 20;
constexpr glong kMaxShownCharacters = 60;

ChannelArguments& waiting() {
  static ChannelArguments channels;
  return channels;
}

// Cut at a character boundary, with an ellipsis; command lines need not be valid UTF-8.
std::string shown(const std::string& argument) {
  g_autofree gchar* valid = g_utf8_make_valid(argument.data(), static_cast<gssize>(argument.size()));
  std::string text = valid;
  if (g_utf8_strlen(text.c_str(), -1) <= kMaxShownCharacters) return text;
  const char* cut = g_utf8_offset_to_pointer(text.c_str(), kMaxShownCharacters - 1);
  return text.substr(0, static_cast<std::size_t>(cut - text.c_str())) + "…";
}

}  // namespace

void queue_launch_channels(const ChannelArguments& channels) {
  ChannelArguments& queue = waiting();
  for (const std::string& login : channels.logins) {
    if (std::ranges::find(queue.logins, login) != queue.logins.end()) continue;
    if (queue.logins.size() < kMaxWaitingLogins) {
      queue.logins.push_back(login);
    } else {
      std::fprintf(stderr, "More than %zu channels are waiting for the page; not adding %s\n", kMaxWaitingLogins,
                   login.c_str());
    }
  }
  for (const std::string& argument : channels.rejected)
    if (queue.rejected.size() < kMaxWaitingRejected) queue.rejected.push_back(shown(argument));
}

CommandResult take_launch_channels() {
  ChannelArguments taken = std::exchange(waiting(), {});
  return CommandResult::reply({{"logins", std::move(taken.logins)}, {"rejected", std::move(taken.rejected)}});
}

}  // namespace tessellon::bridge
