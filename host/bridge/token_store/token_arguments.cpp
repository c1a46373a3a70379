/*
 * Checks one named argument of a command and returns either its text or a refusal. The public
 * readers share read_text(), and the key's reader adds the rule against empty text.
 */
#include "bridge/token_store/token_arguments.h"

#include <glib.h>

namespace tessellon::bridge {
namespace {

TextArgument refuse(std::string text) { return {{}, std::move(text)}; }

TextArgument read_text(const nlohmann::json& args, std::string_view name) {
  const std::string label(name);
  // Comes first because find() on anything but an object yields end(), which would be reported as
  // a missing argument.
  if (!args.is_object()) return refuse("Arguments must be a JSON object");
  const auto it = args.find(label);
  if (it == args.end()) return refuse("Missing argument: " + label);
  if (!it->is_string()) return refuse("Argument " + label + " must be text");
  const auto& text = it->get_ref<const std::string&>();
  // Secret-store attributes are C strings on the wire; holding values to the same rule
  // keeps every stored text readable as one.
  if (text.find('\0') != std::string::npos) {
    return refuse("Argument " + label + " must not contain NUL characters");
  }
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    return refuse("Argument " + label + " must be valid UTF-8 text");
  }
  return {text, {}};
}

}  // namespace

TextArgument read_key_argument(const nlohmann::json& args) {
  TextArgument key = read_text(args, "key");
  // A refused key has empty text too, so its own reason must be returned before the emptiness
  // check.
  if (!key.refusal.empty()) return key;
  if (key.text.empty()) return refuse("Argument key must not be empty");
  return key;
}

TextArgument read_value_argument(const nlohmann::json& args) { return read_text(args, "value"); }

}  // namespace tessellon::bridge
