#pragma once

#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace tessellon::bridge {

// What a command answers: one JSON value, or a one-line refusal text for the page.
struct CommandResult {
  bool ok = true;
  nlohmann::ordered_json value;  // the reply when ok
  std::string error;             // the refusal text when !ok

  static CommandResult reply(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
  static CommandResult refuse(std::string text) { return {false, nullptr, std::move(text)}; }
};

// Handlers that finish later (secret store prompts) answer through this.
using ReplyCallback = std::function<void(CommandResult)>;

}  // namespace tessellon::bridge
