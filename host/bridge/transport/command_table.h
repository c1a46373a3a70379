#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// Runs the command of that exact name with its argument object and answers through done,
// exactly once: at once for the synchronous commands, later for the statistics tool and the secret store.
void dispatch_command(std::string_view name, const nlohmann::json& args, ReplyCallback done);

}  // namespace tessellon::bridge
