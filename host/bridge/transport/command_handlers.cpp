#include "bridge/transport/command_handlers.h"

#include "bridge/launch_channels/launch_channels.h"
#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/url_opener/url_opener.h"

namespace tessellon::bridge {

// The statistics commands take no arguments: any given are ignored.
void handle_get_all_network_stats(const nlohmann::json&, ReplyCallback done) { get_all_network_stats(std::move(done)); }

void handle_get_network_stats(const nlohmann::json&, ReplyCallback done) { get_network_stats(std::move(done)); }

void handle_open_url(const nlohmann::json& args, ReplyCallback done) { done(open_url(args)); }

// Takes no arguments: any given are ignored.
void handle_take_launch_channels(const nlohmann::json&, ReplyCallback done) { done(take_launch_channels()); }

}  // namespace tessellon::bridge
