#pragma once

// Every command handler of the bridge in the one shape that the generated dispatch table
// calls: the request's argument object in, exactly one answer through done.

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"
#include "bridge/token_store/token_commands.h"

namespace tessellon::bridge {

void handle_get_all_network_stats(const nlohmann::json& args, ReplyCallback done);
void handle_get_network_stats(const nlohmann::json& args, ReplyCallback done);
void handle_open_url(const nlohmann::json& args, ReplyCallback done);
void handle_take_launch_channels(const nlohmann::json& args, ReplyCallback done);

}  // namespace tessellon::bridge
