#pragma once

#include <string>

#include "bridge/command_result.h"
#include "bridge/token_store/secret_collection.h"

namespace tessellon::bridge {

// The page's two tokens, kept as one item per key in the default collection of the
// freedesktop Secret Service. Keys are non-empty UTF-8 text without NUL characters, values
// UTF-8 text without NUL characters (token_arguments reads both). Every operation starts at
// once and answers later through `done`, exactly once, on the thread-default main context of
// the caller. Operations may overlap.
class TokenStore {
 public:
  explicit TokenStore(SecretServiceLimits limits = {}) : limits_(limits) {}

  // The stored text, or null when nothing is stored under key.
  void get(const std::string& key, ReplyCallback done) const;
  // Null; whatever was stored under key is replaced.
  void set(const std::string& key, const std::string& value, ReplyCallback done) const;
  // Null, also when nothing was stored under key.
  void remove(const std::string& key, ReplyCallback done) const;

 private:
  SecretServiceLimits limits_;
};

// Every item carries the program's identifier as its "application" attribute, so that the product
// and a test build never share tokens. Set once at start, before the first command; until then the
// product's identifier.
void set_token_application(std::string application);

}  // namespace tessellon::bridge
