#pragma once

#include <string_view>

namespace tessellon {

// Whether a frame's new window may go to the system browser: only https:// addresses of Twitch's
// own sites (twitch.tv, www., m., dashboard. and help.twitch.tv), on the default port, with no
// user name before the host. Anything else a frame's click asks for could be a page made to look as
// if it came from us.
bool is_twitch_window_address(std::string_view uri);

}  // namespace tessellon
