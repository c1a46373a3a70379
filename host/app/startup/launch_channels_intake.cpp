#include "app/startup/launch_channels_intake.h"

#include <cstdio>
#include <string>

#include "bridge/launch_channels/launch_channels.h"
#include "origins/own_origins.h"

namespace tessellon {

bridge::ChannelArguments launch_channels_of(std::span<const std::string> command_line) {
  return bridge::parse_channel_arguments(command_line.empty() ? command_line : command_line.subspan(1));
}

bridge::ChannelArguments own_launch_channels(std::span<const std::string> command_line) {
  bridge::ChannelArguments channels = launch_channels_of(command_line);
  for (const std::string& argument : channels.rejected)
    std::fprintf(stderr, "Not a Twitch channel name or channel address, ignored: %s\n", argument.c_str());
  return channels;
}

void hand_launch_channels_to_page(const bridge::ChannelArguments& channels, WebKitWebView* view) {
  if (channels.logins.empty() && channels.rejected.empty()) return;
  bridge::queue_launch_channels(channels);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  // Another document has no business knowing; our page asks for the channels when it starts anyway.
  if (!uri || !is_own_origin(uri)) return;
  const std::string script = std::string("window.dispatchEvent(new Event('") + kLaunchChannelsEvent + "'));";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tessellon
