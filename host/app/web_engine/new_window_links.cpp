#include "app/web_engine/new_window_links.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/web_engine/twitch_window_address.h"
#include "bridge/url_opener/url_opener.h"

namespace tessellon {

void open_new_window_request_in_browser(WebKitNavigationAction* action) {
  if (!action || !webkit_navigation_action_is_user_gesture(action)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return;
  // Our page's own links go through the bridge's opener; what asks here is a frame's click.
  if (!is_twitch_window_address(uri)) {
    std::fprintf(stderr, "A new window for an address outside Twitch was refused: %s\n", uri);
    return;
  }
  const bridge::CommandResult result = bridge::open_url(nlohmann::json{{"url", uri}});
  if (!result.ok) std::fprintf(stderr, "a link for a new window was not opened: %s\n", result.error.c_str());
}

}  // namespace tessellon
