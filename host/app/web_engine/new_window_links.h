#pragma once

#include <webkit2/webkit2.h>

namespace tessellon {

// What becomes of a request for a new window (a target=_blank link or window.open, from the page or
// from a frame such as Twitch's player): the window never opens; an address that the user's
// own click asked for goes to the system browser through the URL opener and its rules, when it is one
// of Twitch's https addresses (one line on standard error otherwise). Requests that no user gesture
// started are dropped, so scripts cannot open addresses on their own.
void open_new_window_request_in_browser(WebKitNavigationAction* action);

}  // namespace tessellon
