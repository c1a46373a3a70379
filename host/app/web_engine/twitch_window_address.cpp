#include "app/web_engine/twitch_window_address.h"

#include <algorithm>
#include <array>
#include <string>

#include <glib.h>

namespace tessellon {
namespace {

constexpr std::array<std::string_view, 5> kTwitchHosts{"twitch.tv", "www.twitch.tv", "m.twitch.tv",
                                                       "dashboard.twitch.tv", "help.twitch.tv"};

}  // namespace

bool is_twitch_window_address(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  gchar* lower_host = host ? g_ascii_strdown(host, -1) : nullptr;
  const bool allowed = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && lower_host &&
                       std::ranges::find(kTwitchHosts, std::string_view(lower_host)) != kTwitchHosts.end() &&
                       !g_uri_get_userinfo(parsed) && (g_uri_get_port(parsed) == -1 || g_uri_get_port(parsed) == 443);
  g_free(lower_host);
  g_uri_unref(parsed);
  return allowed;
}

}  // namespace tessellon
