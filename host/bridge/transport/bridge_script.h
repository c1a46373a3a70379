#pragma once

#include <string>
#include <string_view>

namespace tessellon::bridge {

// The script placed at the start of every top-level document: it defines `hostBridge` with a
// per-launch secret kept inside its closure, and the link-click handler.
std::string bridge_script(std::string_view handler_name, std::string_view secret);

// The expression "(function (handlerName, secret, installLinkClicks) { ... })" of
// bridge_script.js, which bridge_script calls.
const char* bridge_script_function();

// A fresh random secret (hex) for one launch.
std::string new_bridge_secret();

}  // namespace tessellon::bridge
