#pragma once

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// "plugin:opener|open_url" {url, with?}: hands a mailto:, tel:, http:// or
// https:// address to the desktop's opener, detached, and replies null once
// one has started. `with` is accepted and ignored: the desktop's default
// handler is always used.
CommandResult open_url(const nlohmann::json& args);

}  // namespace tessellon::bridge
