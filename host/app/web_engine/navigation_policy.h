#pragma once

#include <webkit2/webkit2.h>

namespace tessellon {

// Keeps a view's top-level document on our own origins, whatever its frames load: a foreign
// document is refused, a failed foreign load leaves the page as it was, and no new window ever
// opens (a user's click on a frame's link goes to the system browser instead).
void keep_on_own_origins(WebKitWebView* view);

}  // namespace tessellon
