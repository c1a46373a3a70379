#include "page_server/requested_name.h"

#include <glib.h>


namespace tessellon {
namespace {

std::string percent_decoded(std::string_view path) {
  g_autoptr(GBytes) bytes = g_uri_unescape_bytes(path.data(), static_cast<gssize>(path.size()), nullptr, nullptr);
  if (!bytes) return std::string(path);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data ? data : "", size);
}

std::string valid_utf8(const std::string& bytes) {
  g_autofree gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  return text;
}

}  // namespace

std::string requested_name(std::string_view path) {
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string name = valid_utf8(percent_decoded(path));
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

}  // namespace tessellon
