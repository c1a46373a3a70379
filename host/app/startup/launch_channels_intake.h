#pragma once

#include <span>
#include <string>

#include <webkit2/webkit2.h>

#include "bridge/launch_channels/channel_arguments.h"

namespace tessellon {

// The channels that a launch's command line names (its program path left out).
bridge::ChannelArguments launch_channels_of(std::span<const std::string> command_line);

// The same for this process's own command line; the arguments that name no channel are
// reported on standard error, to whoever launched it.
bridge::ChannelArguments own_launch_channels(std::span<const std::string> command_line);

// Takes a launch's channels for the page (take_launch_channels) and, when the main view shows
// our own page, tells it that channels are waiting. view may be null.
void hand_launch_channels_to_page(const bridge::ChannelArguments& channels, WebKitWebView* view);

// Sent to our own page as a DOM event of its window; it carries nothing, the page asks the bridge.
inline constexpr const char* kLaunchChannelsEvent = "tessellon:launch-channels";

}  // namespace tessellon
