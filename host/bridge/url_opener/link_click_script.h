#pragma once

namespace tessellon::bridge {

// A script expression "(function (invoke) { ... })" that the bridge calls in
// every top-level document with its invoke(command, args). It sends primary
// clicks on http(s), mailto and tel links that would open a new browsing
// context (target "_blank", or Ctrl or Shift held) to "plugin:opener|open_url"
// instead, unless another handler cancelled them or Alt or Meta is held. Only the
// user's clicks count: events that a script dispatched are left alone.
const char* link_click_script();

}  // namespace tessellon::bridge
