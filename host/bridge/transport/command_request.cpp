#include "bridge/transport/command_request.h"

namespace tessellon::bridge {
namespace {

ParsedRequest refuse(std::string why) {
  ParsedRequest r;
  r.error = std::move(why);
  return r;
}

// Compares without leaking through timing how much of the secret matched.
bool same_secret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
  return diff == 0;
}

}  // namespace

ParsedRequest parse_command_request(std::string_view json, std::string_view secret) {
  if (json.size() > kMaxMessageBytes)
    return refuse("Invalid command message: longer than " + std::to_string(kMaxMessageBytes / 1024) + " KiB");
  // Copying or writing a value recurses once per level: a deep one must never get that far.
  bool too_deep = false;
  const nlohmann::json message = nlohmann::json::parse(
      json,
      [&too_deep](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth >= kMaxMessageDepth) too_deep = true;  // depth counts from 0
        return !too_deep;
      },
      false);
  if (too_deep)
    return refuse("Invalid command message: nested deeper than " + std::to_string(kMaxMessageDepth) + " levels");
  if (message.is_discarded() || !message.is_object()) return refuse("Invalid command message: not an object");
  const auto token = message.find("secret");
  if (token == message.end() || !token->is_string() || !same_secret(token->get_ref<const std::string&>(), secret))
    return refuse("Command refused: the message did not come from the application's page");
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string() || command->get_ref<const std::string&>().empty())
    return refuse("Invalid command message: no command name");
  ParsedRequest request;
  request.ok = true;
  request.command = command->get<std::string>();
  const auto args = message.find("args");
  if (args != message.end() && !args->is_null()) {
    if (!args->is_object()) return refuse("Invalid arguments for " + request.command + ": not an object");
    request.args = *args;
  }
  return request;
}

}  // namespace tessellon::bridge
