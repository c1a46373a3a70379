#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessellon::bridge {

struct ParsedRequest {
  bool ok = false;
  std::string error;  // why the message was refused, when !ok
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};

// How deep the page may nest a message (the message object is the first level).
inline constexpr int kMaxMessageDepth = 32;

// The longest message the page may send, in bytes. Any frame can post to the handler: a longer
// one is refused before anything reads it, so that no sender makes the UI thread parse megabytes.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;

// Checks one message from the page: a JSON object with this launch's secret, a command name
// and an argument object. Anything else, a message longer than kMaxMessageBytes or nested
// deeper than kMaxMessageDepth included, is refused with a one-line reason.
ParsedRequest parse_command_request(std::string_view json, std::string_view secret);

}  // namespace tessellon::bridge
