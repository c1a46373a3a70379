#include "app/web_engine/new_window_links.h"

#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/url_opener/url_opener.h"

namespace tessellon {

void open_new_window_request_in_browser(WebKitNavigationAction* action) {
  if (!action || !webkit_navigation_action_is_user_gesture(action)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return;
  // A frame's links lead to web pages; mail and phone addresses stay with the page's own links.
  const std::string_view address(uri);
  if (!address.starts_with("https://") && !address.starts_with("http://")) return;
  const bridge::CommandResult result = bridge::open_url(nlohmann::json{{"url", uri}});
  if (!result.ok) std::fprintf(stderr, "a link for a new window was not opened: %s\n", result.error.c_str());
}

}  // namespace tessellon
