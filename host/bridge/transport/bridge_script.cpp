#include "bridge/transport/bridge_script.h"

#include <sys/random.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bridge/url_opener/link_click_script.h"
#include "origins/own_origins.h"

namespace tessellon::bridge {

std::string bridge_script(std::string_view handler_name, std::string_view secret) {
  // The handler and the secret are arguments of one call: the secret never appears in the
  // source text of a function that page scripts can reach.
  return std::string("(") + bridge_script_function() + ")(" + nlohmann::json(handler_name).dump() + ", " +
         nlohmann::json(secret).dump() + ", " + link_click_script() + ");\n";
}

std::string new_bridge_secret() {
  unsigned char bytes[32];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    throw std::runtime_error("no randomness for the command bridge");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

WebKitUserScript* new_own_document_script(const std::string& source) {
  const std::string private_pattern = std::string(kPrivateScheme) + "://" + std::string(kLoopbackHost) + "/*";
  const std::string loopback_pattern = "http://" + std::string(kLoopbackHost) + "/*";
  const gchar* const allowed[] = {private_pattern.c_str(), loopback_pattern.c_str(), nullptr};
  return webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
}

}  // namespace tessellon::bridge
