#include "bridge/transport/bridge_script.h"

#include <sys/random.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "bridge/url_opener/link_click_script.h"

namespace tessellon::bridge {

std::string bridge_script(std::string_view handler_name, std::string_view secret) {
  // The handler and the secret are captured once; later changes to window.webkit or to
  // hostBridge by other scripts cannot redirect the calls. The secret never appears in the
  // source text of a function that page scripts can reach.
  const std::string handler = nlohmann::json(handler_name).dump();
  const std::string token = nlohmann::json(secret).dump();
  // The message crosses as JSON text: the engine's own copy of a deeply nested object can take
  // the web process down, and text is all the host reads.
  return "(function () {\n"
         "  const channel = window.webkit.messageHandlers[" + handler + "];\n"
         "  const post = channel.postMessage.bind(channel);\n"
         "  const stringify = JSON.stringify;\n"
         "  const parse = JSON.parse;\n"
         "  const secret = " + token + ";\n"
         "  const invoke = (command, args, options) => {\n"
         "    let text;\n"
         "    try {\n"
         "      text = stringify({ secret, command, args: args === undefined ? {} : args, options });\n"
         "    } catch (error) {\n"
         "      return Promise.reject('Invalid arguments for ' + command + ': ' + String(error && error.message));\n"
         "    }\n"
         "    return post(text).then(\n"
         "      (reply) => parse(reply),\n"
         "      (error) => { throw (error && typeof error.message === 'string') ? error.message : String(error); });\n"
         "  };\n"
         "  Object.defineProperty(window, 'hostBridge', {\n"
         "    value: Object.freeze({ invoke: (command, args, options) => invoke(command, args, options) }),\n"
         "    configurable: true, enumerable: false, writable: false,\n"
         "  });\n"
         "  (" + std::string(link_click_script()) + ")(invoke);\n"
         "})();\n";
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
