#include "app/web_engine/main_frame_admission.h"

#include <glib.h>

#include "origins/own_origins.h"

namespace tessellon {
namespace {

// The address as the engine reports it: "http://localhost:1420" is answered for ".../".
std::optional<std::string> normalised(std::string_view uri) {
  g_autoptr(GUri) parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return std::nullopt;
  std::string path = g_uri_get_path(parsed);
  g_autoptr(GUri) rebuilt = g_uri_build(G_URI_FLAGS_NONE, g_uri_get_scheme(parsed), g_uri_get_userinfo(parsed),
                                        g_uri_get_host(parsed), g_uri_get_port(parsed),
                                        path.empty() ? "/" : path.c_str(), g_uri_get_query(parsed), nullptr);
  g_autofree gchar* text = g_uri_to_string(rebuilt);
  return std::string(text);
}

}  // namespace

void MainFrameAdmission::expect(std::string uri) { expected_ = normalised(uri); }

bool MainFrameAdmission::admit(std::string_view uri) {
  const auto arrived = normalised(uri);
  if (!arrived) return false;
  if (expected_ && arrived == expected_) {
    expected_.reset();
    admitted_ = arrived;
    return true;
  }
  if (driver_navigates_ && is_own_origin(uri)) {
    // The driver's document replaces whatever load of the host's was still in flight.
    expected_.reset();
    admitted_ = arrived;
    return true;
  }
  return false;
}

bool MainFrameAdmission::committed(std::string_view uri) {
  const auto arrived = normalised(uri);
  if (!arrived) return false;
  // A document of the host's that committed without a response decision (the engine does not ask
  // for every scheme) is still the host's.
  if (expected_ && arrived == expected_) {
    expected_.reset();
    admitted_ = arrived;
  }
  return arrived == admitted_;
}

}  // namespace tessellon
