#pragma once

#include <webkit2/webkit2.h>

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

// A script run at the start of the top frame of our own documents only: no frame, and no foreign or blank page
// that takes the main frame, ever runs it. (Patterns cannot name a port: the main frame's admission keeps the
// loopback name to our page server.) The caller owns the result.
WebKitUserScript* new_own_document_script(const std::string& source);

}  // namespace tessellon::bridge
