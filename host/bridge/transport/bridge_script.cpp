#include "bridge/transport/bridge_script.h"

#include <sys/random.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bridge/url_opener/link_click_script.h"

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

}  // namespace tessellon::bridge
