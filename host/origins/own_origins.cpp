#include "origins/own_origins.h"

#include <glib.h>

namespace tessellon {

std::string loopback_root_address(std::uint16_t port) {
  return "http://" + std::string(kLoopbackHost) + ":" + std::to_string(port);
}

std::string private_address(std::string_view bundle_path) {
  return std::string(kPrivateScheme) + "://" + std::string(kLoopbackHost) + std::string(bundle_path);
}

bool is_loopback_host(std::string_view host) {
  const bool named = host.size() == kLoopbackHost.size() &&
                     g_ascii_strncasecmp(host.data(), kLoopbackHost.data(), host.size()) == 0;
  return named || host == "127.0.0.1" || host == "::1";
}

bool is_own_origin(std::string_view uri, std::uint16_t port) {
  g_autoptr(GUri) parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const std::string scheme = g_uri_get_scheme(parsed) ? g_uri_get_scheme(parsed) : "";
  const std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
  const int uri_port = g_uri_get_port(parsed);
  const bool has_userinfo = g_uri_get_userinfo(parsed) != nullptr;
  if (has_userinfo) return false;
  if (scheme == kPrivateScheme) return host == kLoopbackHost;
  return scheme == "http" && is_loopback_host(host) && uri_port == port;
}

}  // namespace tessellon
