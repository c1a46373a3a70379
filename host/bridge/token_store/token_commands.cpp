/*
 * Connects the bridge's token commands to the TokenStore: arguments are checked first, and the
 * first refusal is answered at once without reaching the store.
 */
#include "bridge/token_store/token_commands.h"

#include <utility>

#include "bridge/token_store/token_arguments.h"
#include "bridge/token_store/token_store.h"

namespace tessellon::bridge {

void get_stored_token(const nlohmann::json& args, ReplyCallback done) {
  const TextArgument key = read_key_argument(args);
  if (!key.refusal.empty()) return done(CommandResult::refuse(key.refusal));
  // The temporary store may be gone before the answer arrives: its limits and the key are copied
  // when the command starts.
  TokenStore().get(key.text, std::move(done));
}

void set_stored_token(const nlohmann::json& args, ReplyCallback done) {
  const TextArgument key = read_key_argument(args);
  if (!key.refusal.empty()) return done(CommandResult::refuse(key.refusal));
  // Read only once the key has passed, so with both wrong the key is reported.
  const TextArgument value = read_value_argument(args);
  if (!value.refusal.empty()) return done(CommandResult::refuse(value.refusal));
  TokenStore().set(key.text, value.text, std::move(done));
}

void remove_stored_token(const nlohmann::json& args, ReplyCallback done) {
  const TextArgument key = read_key_argument(args);
  if (!key.refusal.empty()) return done(CommandResult::refuse(key.refusal));
  TokenStore().remove(key.text, std::move(done));
}

}  // namespace tessellon::bridge
