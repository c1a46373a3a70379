#pragma once

#include <chrono>

#include <nlohmann/json.hpp>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// How long a token command may wait on the desktop secret store. A hung service must not
// leave the page waiting, while an unlock prompt waits for the user and so gets longer.
struct TokenStoreLimits {
  std::chrono::milliseconds answer{std::chrono::seconds(5)};   // each call to the service
  std::chrono::milliseconds prompt{std::chrono::minutes(2)};   // an unlock prompt on screen
};

// The page's two tokens, kept as one item per key in the default collection of the
// freedesktop Secret Service. Every command starts at once and answers later through
// `done`, exactly once, on the thread-default main context of the caller (argument
// refusals are answered before the call returns). Commands may overlap.
class TokenStore {
 public:
  explicit TokenStore(TokenStoreLimits limits = {}) : limits_(limits) {}

  // {key} -> the stored text, or null when nothing is stored under key.
  void get(const nlohmann::json& args, ReplyCallback done) const;
  // {key, value} -> null; whatever was stored under key is replaced.
  void set(const nlohmann::json& args, ReplyCallback done) const;
  // {key} -> null, also when nothing was stored under key.
  void remove(const nlohmann::json& args, ReplyCallback done) const;

 private:
  TokenStoreLimits limits_;
};

// The bridge commands get_stored_token, set_stored_token and remove_stored_token.
void get_stored_token(const nlohmann::json& args, ReplyCallback done);
void set_stored_token(const nlohmann::json& args, ReplyCallback done);
void remove_stored_token(const nlohmann::json& args, ReplyCallback done);

}  // namespace tessellon::bridge
