#pragma once

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"
#include "bridge/url_opener/open_rate_limit.h"

namespace tessellon::bridge {

// "plugin:opener|open_url" {url, with?}: hands a mailto:, tel:, http:// or
// https:// address to the desktop's opener, detached, and replies null once
// one has started. `with` is accepted and ignored: the desktop's default
// handler is always used. Past the process's rate limit the address is
// refused and nothing starts.
CommandResult open_url(const nlohmann::json& args);

// The same against a given limit and time.
CommandResult open_url(const nlohmann::json& args, OpenRateLimit& limit, OpenRateLimit::Clock::time_point now);

}  // namespace tessellon::bridge
