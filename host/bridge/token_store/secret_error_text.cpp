#include "bridge/token_store/secret_error_text.h"

#include <gio/gio.h>

namespace tessellon::bridge {

std::string describe_secret_error(std::string_view what, const GError* error) {
  std::string text(what);
  if (error == nullptr) return text;

  g_autoptr(GError) stripped = g_error_copy(error);
  g_dbus_error_strip_remote_error(stripped);
  std::string message;
  bool in_space = false;
  for (const char c : std::string_view(stripped->message)) {
    const bool space = static_cast<unsigned char>(c) < 0x20 || c == ' ';
    if (space) {
      in_space = !message.empty();
    } else {
      if (in_space) message += ' ';
      in_space = false;
      message += c;
    }
  }

  if (!message.empty()) text += ": " + message;
  return text;
}

std::string describe_duration(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

}  // namespace tessellon::bridge
