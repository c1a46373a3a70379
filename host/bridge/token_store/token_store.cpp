#include "bridge/token_store/token_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/token_store/async_step.h"
#include "bridge/token_store/pending_command.h"
#include "bridge/token_store/secret_error_text.h"

namespace tessellon::bridge {
namespace {

std::string& token_application() {
  static std::string application = "com.larkmere.tessellon";
  return application;
}
constexpr char kLabelPrefix[] = "Tessellon: ";

// Items are found by application and key alone: an item of a collection that was loaded
// locked from disk shows only its attributes, and a match on the schema name finds nothing.
SecretSchema token_schema() {
  SecretSchema schema{};
  schema.name = "com.larkmere.tessellon.Token";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

const SecretSchema kTokenSchema = token_schema();

enum class Operation { get, set, remove };

const char* command_name(Operation operation) {
  switch (operation) {
    case Operation::get: return "get_stored_token";
    case Operation::set: return "set_stored_token";
    case Operation::remove: return "remove_stored_token";
  }
  return "?";
}

// One read, store or removal of a token in the unlocked default collection.
struct TokenCommand {
  TokenCommand(Operation kind, std::string key, std::string value, ReplyCallback done)
      : kind(kind), key(std::move(key)), value(std::move(value)),
        pending(std::make_shared<PendingCommand>(std::move(done))) {}
  ~TokenCommand() {
    for (SecretItem* item : doomed) g_object_unref(item);
    g_clear_object(&collection);
  }

  const Operation kind;
  const std::string key;
  const std::string value;  // set only
  const std::shared_ptr<PendingCommand> pending;
  SecretCollection* collection = nullptr;
  std::vector<SecretItem*> doomed;  // remove: items still to delete
};

using CommandRef = std::shared_ptr<TokenCommand>;

void reply(const CommandRef& command, nlohmann::ordered_json value) {
  command->pending->answer(CommandResult::reply(std::move(value)));
}

void refuse(const CommandRef& command, std::string text) {
  command->pending->answer(CommandResult::refuse(std::move(text)));
}

bool any_locked(GList* items) {
  for (GList* each = items; each != nullptr; each = each->next) {
    if (secret_item_get_locked(SECRET_ITEM(each->data))) return true;
  }
  return false;
}

// Replies with the secret's text, taking over the reference to it.
void reply_text(const CommandRef& command, SecretValue* taken) {
  g_autoptr(SecretValue) secret = taken;
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret, &length);
  std::string text(bytes, length);
  // NUL bytes fail this check too.
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
    return refuse(command, "The token in the secret store is not UTF-8 text");
  }
  reply(command, std::move(text));
}

// The item no longer exists: the service reports the object, or its interface, missing.
bool is_gone(const GError* error) {
  return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

void run_operation(const CommandRef& command);
void delete_next(const CommandRef& command);

void on_found(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_secret_loaded(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_stored(const CommandRef& command, GObject*, GAsyncResult* result);
void on_found_for_removal(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_deleted(const CommandRef& command, GObject* source, GAsyncResult* result);

void run_operation(const CommandRef& command) {
  g_autoptr(GHashTable) attributes =
      secret_attributes_build(&kTokenSchema, "application", token_application().c_str(), "key", command->key.c_str(), nullptr);
  GCancellable* cancellable = command->pending->cancellable();
  switch (command->kind) {
    case Operation::get:
      secret_collection_search(command->collection, &kTokenSchema, attributes,
                               static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                               cancellable, resume<TokenCommand, on_found>, hold(command));
      break;
    case Operation::set: {
      g_autoptr(SecretValue) secret =
          secret_value_new(command->value.data(), static_cast<gssize>(command->value.size()), "text/plain");
      const std::string label = kLabelPrefix + command->key;
      secret_item_create(command->collection, &kTokenSchema, attributes, label.c_str(), secret,
                         SECRET_ITEM_CREATE_REPLACE, cancellable, resume<TokenCommand, on_stored>, hold(command));
      break;
    }
    case Operation::remove:
      secret_collection_search(command->collection, &kTokenSchema, attributes,
                               static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), cancellable,
                               resume<TokenCommand, on_found_for_removal>, hold(command));
      break;
  }
}

void on_found(const CommandRef& command, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autolist(SecretItem) found = secret_collection_search_finish(SECRET_COLLECTION(source), result, &error);
  // A found item that vanished before the search could load it: look again.
  if (is_gone(error)) return run_operation(command);
  if (error != nullptr) {
    return refuse(command, describe_secret_error("Cannot read the token from the secret store", error));
  }
  if (found == nullptr) return reply(command, nullptr);
  // A locked item is never "absent": its secret is merely out of reach.
  if (any_locked(found)) return refuse(command, kSecretStoreLocked);

  SecretItem* item = SECRET_ITEM(found->data);
  SecretValue* secret = secret_item_get_secret(item);
  if (secret != nullptr) return reply_text(command, secret);
  // The search could not load the secret and does not say why: ask again for the reason.
  secret_item_load_secret(item, command->pending->cancellable(), resume<TokenCommand, on_secret_loaded>,
                          hold(command));
}

void on_secret_loaded(const CommandRef& command, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  SecretItem* item = SECRET_ITEM(source);
  if (!secret_item_load_secret_finish(item, result, &error)) {
    // Removed between the search and the read, by another command: nothing is stored.
    if (is_gone(error)) return reply(command, nullptr);
    return refuse(command, describe_secret_error("Cannot read the token from the secret store", error));
  }
  SecretValue* secret = secret_item_get_secret(item);
  if (secret == nullptr) return refuse(command, "The secret store gave no secret for the token");
  reply_text(command, secret);
}

void on_stored(const CommandRef& command, GObject*, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretItem) item = secret_item_create_finish(result, &error);
  if (item == nullptr) {
    return refuse(command, describe_secret_error("Cannot store the token in the secret store", error));
  }
  reply(command, nullptr);
}

void on_found_for_removal(const CommandRef& command, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autolist(SecretItem) found = secret_collection_search_finish(SECRET_COLLECTION(source), result, &error);
  if (is_gone(error)) return run_operation(command);  // as when reading
  if (error != nullptr) {
    return refuse(command, describe_secret_error("Cannot remove the token from the secret store", error));
  }
  if (any_locked(found)) return refuse(command, kSecretStoreLocked);
  for (GList* each = found; each != nullptr; each = each->next) {
    command->doomed.push_back(SECRET_ITEM(each->data));
  }
  g_list_free(g_steal_pointer(&found));  // the items now belong to `doomed`
  delete_next(command);
}

void delete_next(const CommandRef& command) {
  if (command->doomed.empty()) return reply(command, nullptr);
  secret_item_delete(command->doomed.back(), command->pending->cancellable(), resume<TokenCommand, on_deleted>,
                     hold(command));
}

void on_deleted(const CommandRef& command, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  // An item that another command removed meanwhile is just as gone.
  if (!secret_item_delete_finish(SECRET_ITEM(source), result, &error) && !is_gone(error)) {
    return refuse(command, describe_secret_error("Cannot remove the token from the secret store", error));
  }
  g_object_unref(command->doomed.back());
  command->doomed.pop_back();
  delete_next(command);
}

// Notes each answer in the debug log, naming the command and the key, never a value.
ReplyCallback logged(Operation kind, std::string key, ReplyCallback done) {
  return [kind, key = std::move(key), done = std::move(done)](CommandResult result) {
    if (result.ok) {
      g_debug("%s %s: answered", command_name(kind), key.c_str());
    } else {
      g_debug("%s %s: refused: %s", command_name(kind), key.c_str(), result.error.c_str());
    }
    done(std::move(result));
  };
}

void start(Operation kind, SecretServiceLimits limits, const std::string& key, std::string value,
           ReplyCallback done) {
  auto command = std::make_shared<TokenCommand>(kind, key, std::move(value), logged(kind, key, std::move(done)));
  open_unlocked_collection(command->pending, limits, [command](SecretCollection* collection) {
    command->collection = collection;
    run_operation(command);
  });
}

}  // namespace

void TokenStore::get(const std::string& key, ReplyCallback done) const {
  start(Operation::get, limits_, key, {}, std::move(done));
}

void TokenStore::set(const std::string& key, const std::string& value, ReplyCallback done) const {
  start(Operation::set, limits_, key, value, std::move(done));
}

void TokenStore::remove(const std::string& key, ReplyCallback done) const {
  start(Operation::remove, limits_, key, {}, std::move(done));
}

void set_token_application(std::string application) { token_application() = std::move(application); }

}  // namespace tessellon::bridge
