#pragma once

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// The bridge commands get_stored_token {key}, set_stored_token {key, value} and
// remove_stored_token {key}: the arguments are read and checked (a refusal is answered before
// the call returns), then the TokenStore does the work.
void get_stored_token(const nlohmann::json& args, ReplyCallback done);
void set_stored_token(const nlohmann::json& args, ReplyCallback done);
void remove_stored_token(const nlohmann::json& args, ReplyCallback done);

}  // namespace tessellon::bridge
