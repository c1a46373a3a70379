#include "bridge/token_store/token_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/token_store/pending_command.h"
#include "bridge/token_store/secret_error_text.h"
#include "bridge/token_store/token_arguments.h"

namespace tessellon::bridge {
namespace {

constexpr char kApplication[] = "com.larkmere.tessellon";
constexpr char kLabelPrefix[] = "Tessellon: ";
constexpr char kLocked[] = "The secret store is locked: unlocking was refused or dismissed";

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

enum class Command { get, set, remove };

const char* command_name(Command command) {
  switch (command) {
    case Command::get: return "get_stored_token";
    case Command::set: return "set_stored_token";
    case Command::remove: return "remove_stored_token";
  }
  return "?";
}

std::string no_answer_text(std::chrono::milliseconds limit) {
  return "The Secret Service did not answer within " + describe_duration(limit);
}

std::string unanswered_prompt_text(std::chrono::milliseconds limit) {
  return "The secret store's unlock prompt was not answered within " + describe_duration(limit);
}

struct ErrorSlot {
  GError* error = nullptr;
  ~ErrorSlot() { g_clear_error(&error); }
  GError** out() { return &error; }
};

struct ItemList {
  GList* items;
  ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// One token command on its way through the service: connect, find the default collection,
// unlock it, then read, store or remove the item.
struct TokenCommand {
  TokenCommand(Command kind, TokenStoreLimits limits, std::string key, std::string value,
               ReplyCallback done)
      : kind(kind), limits(limits), key(std::move(key)), value(std::move(value)),
        pending(std::move(done)) {}
  ~TokenCommand() {
    for (SecretItem* item : doomed) g_object_unref(item);
    g_clear_object(&collection);
    g_clear_object(&service);
  }

  const Command kind;
  const TokenStoreLimits limits;
  const std::string key;
  const std::string value;  // set only
  PendingCommand pending;
  SecretService* service = nullptr;
  SecretCollection* collection = nullptr;
  std::vector<SecretItem*> doomed;  // remove: items still to delete
};

using CommandRef = std::shared_ptr<TokenCommand>;
using Step = void (*)(const CommandRef&, GObject*, GAsyncResult*);

// Carries a reference to the command through one asynchronous call. The step runs only
// while the command still waits for its answer: after a deadline the result is dropped.
template <Step step>
void resume(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<CommandRef> command(static_cast<CommandRef*>(data));
  if (!(*command)->pending.answered()) step(*command, source, result);
}

gpointer hold(const CommandRef& command) { return new CommandRef(command); }

void reply(const CommandRef& command, nlohmann::ordered_json value) {
  command->pending.answer(CommandResult::reply(std::move(value)));
}

void refuse(const CommandRef& command, std::string text) {
  command->pending.answer(CommandResult::refuse(std::move(text)));
}

const char* collection_path(const CommandRef& command) {
  return g_dbus_proxy_get_object_path(G_DBUS_PROXY(command->collection));
}

bool holds_path(GVariant* paths, const char* path) {
  GVariantIter iter;
  g_variant_iter_init(&iter, paths);
  const char* each = nullptr;
  while (g_variant_iter_next(&iter, "&o", &each)) {
    if (g_strcmp0(each, path) == 0) return true;
  }
  return false;
}

bool any_locked(GList* items) {
  for (GList* each = items; each != nullptr; each = each->next) {
    if (secret_item_get_locked(SECRET_ITEM(each->data))) return true;
  }
  return false;
}

// Replies with the secret's text, taking over the reference to it.
void reply_text(const CommandRef& command, SecretValue* secret) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(secret, &length);
  std::string text(bytes, length);
  secret_value_unref(secret);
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

void run_command(const CommandRef& command);
void delete_next(const CommandRef& command);

void on_service(const CommandRef& command, GObject*, GAsyncResult* result);
void on_collection(const CommandRef& command, GObject*, GAsyncResult* result);
void on_unlock(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_prompt_ready(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_prompted(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_found(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_secret_loaded(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_stored(const CommandRef& command, GObject*, GAsyncResult* result);
void on_found_for_removal(const CommandRef& command, GObject* source, GAsyncResult* result);
void on_deleted(const CommandRef& command, GObject* source, GAsyncResult* result);

void start(Command kind, TokenStoreLimits limits, std::string key, std::string value,
           ReplyCallback done) {
  auto command = std::make_shared<TokenCommand>(kind, limits, std::move(key), std::move(value),
                                                std::move(done));
  command->pending.set_deadline(limits.answer, no_answer_text(limits.answer));
  secret_service_get(SECRET_SERVICE_NONE, command->pending.cancellable(), resume<on_service>,
                     hold(command));
}

void on_service(const CommandRef& command, GObject*, GAsyncResult* result) {
  ErrorSlot error;
  command->service = secret_service_get_finish(result, error.out());
  if (command->service == nullptr) {
    return refuse(command, describe_secret_error("Cannot reach the Secret Service", error.error));
  }
  secret_collection_for_alias(command->service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                              command->pending.cancellable(), resume<on_collection>,
                              hold(command));
}

void on_collection(const CommandRef& command, GObject*, GAsyncResult* result) {
  ErrorSlot error;
  command->collection = secret_collection_for_alias_finish(result, error.out());
  if (error.error != nullptr) {
    return refuse(command, describe_secret_error("Cannot reach the Secret Service", error.error));
  }
  if (command->collection == nullptr) {
    return refuse(command, "The secret store has no default collection");
  }
  // Always asked, whatever the collection's cached Locked property says: the service
  // answers at once for an unlocked collection, and may lock it at any time.
  const char* paths[] = {collection_path(command), nullptr};
  g_dbus_proxy_call(G_DBUS_PROXY(command->service), "Unlock", g_variant_new("(^ao)", paths),
                    G_DBUS_CALL_FLAGS_NONE, -1, command->pending.cancellable(),
                    resume<on_unlock>, hold(command));
}

void on_unlock(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  GVariant* answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, error.out());
  if (answer == nullptr) {
    return refuse(command,
                  describe_secret_error("Cannot unlock the secret store", error.error));
  }
  GVariant* unlocked = nullptr;
  const char* prompt = nullptr;
  g_variant_get(answer, "(@ao&o)", &unlocked, &prompt);
  const bool now_unlocked = holds_path(unlocked, collection_path(command));
  const bool prompts = g_strcmp0(prompt, "/") != 0;
  const std::string prompt_path = prompt;
  g_variant_unref(unlocked);
  g_variant_unref(answer);

  if (now_unlocked) return run_command(command);
  if (!prompts) return refuse(command, kLocked);
  // The prompt is run here rather than through libsecret's prompt helper, which never
  // completes when a dismissal carries a result of another type than the unlock's (it
  // returns a null error). Made asynchronously, the proxy blocks nothing.
  g_async_initable_new_async(
      SECRET_TYPE_PROMPT, G_PRIORITY_DEFAULT, command->pending.cancellable(),
      resume<on_prompt_ready>, hold(command), "g-flags", G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES,
      "g-connection", g_dbus_proxy_get_connection(G_DBUS_PROXY(command->service)), "g-name",
      g_dbus_proxy_get_name(G_DBUS_PROXY(command->service)), "g-object-path",
      prompt_path.c_str(), "g-interface-name", "org.freedesktop.Secret.Prompt", nullptr);
}

void on_prompt_ready(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  GObject* prompt = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, error.out());
  if (prompt == nullptr) {
    return refuse(command, describe_secret_error("Cannot unlock the secret store", error.error));
  }
  // The prompt waits for the user, who needs longer than the service does.
  command->pending.set_deadline(command->limits.prompt,
                                unanswered_prompt_text(command->limits.prompt));
  secret_prompt_perform(SECRET_PROMPT(prompt), nullptr, G_VARIANT_TYPE("ao"),
                        command->pending.cancellable(), resume<on_prompted>, hold(command));
  g_object_unref(prompt);
}

void on_prompted(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  GVariant* unlocked = secret_prompt_perform_finish(SECRET_PROMPT(source), result, error.out());
  if (error.error != nullptr) {
    return refuse(command,
                  describe_secret_error("Cannot unlock the secret store", error.error));
  }
  // A dismissed prompt completes without a result.
  const bool now_unlocked = unlocked != nullptr && holds_path(unlocked, collection_path(command));
  if (unlocked != nullptr) g_variant_unref(unlocked);
  if (!now_unlocked) return refuse(command, kLocked);
  command->pending.set_deadline(command->limits.answer, no_answer_text(command->limits.answer));
  run_command(command);
}

void run_command(const CommandRef& command) {
  GHashTable* attributes = secret_attributes_build(&kTokenSchema, "application", kApplication,
                                                   "key", command->key.c_str(), nullptr);
  GCancellable* cancellable = command->pending.cancellable();
  switch (command->kind) {
    case Command::get:
      secret_collection_search(
          command->collection, &kTokenSchema, attributes,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
          cancellable, resume<on_found>, hold(command));
      break;
    case Command::set: {
      SecretValue* secret =
          secret_value_new(command->value.data(), static_cast<gssize>(command->value.size()),
                           "text/plain");
      const std::string label = kLabelPrefix + command->key;
      secret_item_create(command->collection, &kTokenSchema, attributes, label.c_str(), secret,
                         SECRET_ITEM_CREATE_REPLACE, cancellable, resume<on_stored>,
                         hold(command));
      secret_value_unref(secret);
      break;
    }
    case Command::remove:
      secret_collection_search(
          command->collection, &kTokenSchema, attributes,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), cancellable,
          resume<on_found_for_removal>, hold(command));
      break;
  }
  g_hash_table_unref(attributes);
}

void on_found(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  const ItemList found{
      secret_collection_search_finish(SECRET_COLLECTION(source), result, error.out())};
  // A found item that vanished before the search could load it: look again.
  if (is_gone(error.error)) return run_command(command);
  if (error.error != nullptr) {
    return refuse(command,
                  describe_secret_error("Cannot read the token from the secret store",
                                        error.error));
  }
  if (found.items == nullptr) return reply(command, nullptr);
  // A locked item is never "absent": its secret is merely out of reach.
  if (any_locked(found.items)) return refuse(command, kLocked);

  SecretItem* item = SECRET_ITEM(found.items->data);
  SecretValue* secret = secret_item_get_secret(item);
  if (secret != nullptr) return reply_text(command, secret);
  // The search could not load the secret and does not say why: ask again for the reason.
  secret_item_load_secret(item, command->pending.cancellable(), resume<on_secret_loaded>,
                          hold(command));
}

void on_secret_loaded(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  SecretItem* item = SECRET_ITEM(source);
  if (!secret_item_load_secret_finish(item, result, error.out())) {
    // Removed between the search and the read, by another command: nothing is stored.
    if (is_gone(error.error)) return reply(command, nullptr);
    return refuse(command,
                  describe_secret_error("Cannot read the token from the secret store",
                                        error.error));
  }
  SecretValue* secret = secret_item_get_secret(item);
  if (secret == nullptr) return refuse(command, "The secret store gave no secret for the token");
  reply_text(command, secret);
}

void on_stored(const CommandRef& command, GObject*, GAsyncResult* result) {
  ErrorSlot error;
  SecretItem* item = secret_item_create_finish(result, error.out());
  if (item == nullptr) {
    return refuse(command,
                  describe_secret_error("Cannot store the token in the secret store",
                                        error.error));
  }
  g_object_unref(item);
  reply(command, nullptr);
}

void on_found_for_removal(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  ItemList found{secret_collection_search_finish(SECRET_COLLECTION(source), result, error.out())};
  if (is_gone(error.error)) return run_command(command);  // as when reading
  if (error.error != nullptr) {
    return refuse(command,
                  describe_secret_error("Cannot remove the token from the secret store",
                                        error.error));
  }
  if (any_locked(found.items)) return refuse(command, kLocked);
  for (GList* each = found.items; each != nullptr; each = each->next) {
    command->doomed.push_back(SECRET_ITEM(each->data));
  }
  g_list_free(std::exchange(found.items, nullptr));  // the items now belong to `doomed`
  delete_next(command);
}

void delete_next(const CommandRef& command) {
  if (command->doomed.empty()) return reply(command, nullptr);
  secret_item_delete(command->doomed.back(), command->pending.cancellable(),
                     resume<on_deleted>, hold(command));
}

void on_deleted(const CommandRef& command, GObject* source, GAsyncResult* result) {
  ErrorSlot error;
  // An item that another command removed meanwhile is just as gone.
  if (!secret_item_delete_finish(SECRET_ITEM(source), result, error.out()) &&
      !is_gone(error.error)) {
    return refuse(command,
                  describe_secret_error("Cannot remove the token from the secret store",
                                        error.error));
  }
  g_object_unref(command->doomed.back());
  command->doomed.pop_back();
  delete_next(command);
}

// Notes each answer in the debug log, naming the command and the key, never a value.
ReplyCallback logged(Command kind, std::string key, ReplyCallback done) {
  return [kind, key = std::move(key), done = std::move(done)](CommandResult result) {
    if (result.ok) {
      g_debug("%s %s: answered", command_name(kind), key.c_str());
    } else {
      g_debug("%s %s: refused: %s", command_name(kind), key.c_str(), result.error.c_str());
    }
    done(std::move(result));
  };
}

void run(Command kind, TokenStoreLimits limits, const nlohmann::json& args, ReplyCallback done) {
  TextArgument key = read_key_argument(args);
  if (!key.refusal.empty()) return done(CommandResult::refuse(std::move(key.refusal)));
  TextArgument value;
  if (kind == Command::set) {
    value = read_value_argument(args);
    if (!value.refusal.empty()) return done(CommandResult::refuse(std::move(value.refusal)));
  }
  ReplyCallback answer = logged(kind, key.text, std::move(done));
  start(kind, limits, std::move(key.text), std::move(value.text), std::move(answer));
}

}  // namespace

void TokenStore::get(const nlohmann::json& args, ReplyCallback done) const {
  run(Command::get, limits_, args, std::move(done));
}

void TokenStore::set(const nlohmann::json& args, ReplyCallback done) const {
  run(Command::set, limits_, args, std::move(done));
}

void TokenStore::remove(const nlohmann::json& args, ReplyCallback done) const {
  run(Command::remove, limits_, args, std::move(done));
}

void get_stored_token(const nlohmann::json& args, ReplyCallback done) {
  TokenStore().get(args, std::move(done));
}

void set_stored_token(const nlohmann::json& args, ReplyCallback done) {
  TokenStore().set(args, std::move(done));
}

void remove_stored_token(const nlohmann::json& args, ReplyCallback done) {
  TokenStore().remove(args, std::move(done));
}

}  // namespace tessellon::bridge
