#include "bridge/token_store/secret_collection.h"

#include <string>
#include <utility>

#include "bridge/token_store/async_step.h"
#include "bridge/token_store/secret_error_text.h"

namespace tessellon::bridge {

const char kSecretStoreLocked[] = "The secret store is locked: unlocking was refused or dismissed";

namespace {

std::string no_answer_text(std::chrono::milliseconds limit) {
  return "The Secret Service did not answer within " + describe_duration(limit);
}

std::string unanswered_prompt_text(std::chrono::milliseconds limit) {
  return "The secret store's unlock prompt was not answered within " + describe_duration(limit);
}

// One way through the service to an unlocked default collection.
struct CollectionChain {
  CollectionChain(std::shared_ptr<PendingCommand> pending, SecretServiceLimits limits, CollectionReady ready)
      : pending(std::move(pending)), limits(limits), ready(std::move(ready)) {}
  ~CollectionChain() {
    g_clear_object(&collection);
    g_clear_object(&service);
  }

  const std::shared_ptr<PendingCommand> pending;
  const SecretServiceLimits limits;
  CollectionReady ready;
  SecretService* service = nullptr;
  SecretCollection* collection = nullptr;
};

using ChainRef = std::shared_ptr<CollectionChain>;

void refuse(const ChainRef& chain, std::string text) {
  chain->pending->answer(CommandResult::refuse(std::move(text)));
}

const char* collection_path(const ChainRef& chain) {
  return g_dbus_proxy_get_object_path(G_DBUS_PROXY(chain->collection));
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

void unlocked(const ChainRef& chain) {
  CollectionReady ready = std::move(chain->ready);
  ready(SECRET_COLLECTION(g_object_ref(chain->collection)));
}

void on_service(const ChainRef& chain, GObject*, GAsyncResult* result);
void on_collection(const ChainRef& chain, GObject*, GAsyncResult* result);
void on_unlock(const ChainRef& chain, GObject* source, GAsyncResult* result);
void on_prompt_ready(const ChainRef& chain, GObject* source, GAsyncResult* result);
void on_prompted(const ChainRef& chain, GObject* source, GAsyncResult* result);

void on_service(const ChainRef& chain, GObject*, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  chain->service = secret_service_get_finish(result, &error);
  if (chain->service == nullptr) {
    return refuse(chain, describe_secret_error("Cannot reach the Secret Service", error));
  }
  secret_collection_for_alias(chain->service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                              chain->pending->cancellable(), resume<CollectionChain, on_collection>, hold(chain));
}

void on_collection(const ChainRef& chain, GObject*, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  chain->collection = secret_collection_for_alias_finish(result, &error);
  if (error != nullptr) {
    return refuse(chain, describe_secret_error("Cannot reach the Secret Service", error));
  }
  if (chain->collection == nullptr) return refuse(chain, "The secret store has no default collection");
  // Always asked, whatever the collection's cached Locked property says: the service
  // answers at once for an unlocked collection, and may lock it at any time.
  const char* paths[] = {collection_path(chain), nullptr};
  g_dbus_proxy_call(G_DBUS_PROXY(chain->service), "Unlock", g_variant_new("(^ao)", paths), G_DBUS_CALL_FLAGS_NONE,
                    -1, chain->pending->cancellable(), resume<CollectionChain, on_unlock>, hold(chain));
}

void on_unlock(const ChainRef& chain, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, &error);
  if (answer == nullptr) {
    return refuse(chain, describe_secret_error("Cannot unlock the secret store", error));
  }
  g_autoptr(GVariant) unlocked_paths = nullptr;
  const char* prompt = nullptr;
  g_variant_get(answer, "(@ao&o)", &unlocked_paths, &prompt);
  const bool now_unlocked = holds_path(unlocked_paths, collection_path(chain));
  const bool prompts = g_strcmp0(prompt, "/") != 0;
  const std::string prompt_path = prompt;

  if (now_unlocked) return unlocked(chain);
  if (!prompts) return refuse(chain, kSecretStoreLocked);
  // The prompt is run here rather than through libsecret's prompt helper, which never
  // completes when a dismissal carries a result of another type than the unlock's (it
  // returns a null error). Made asynchronously, the proxy blocks nothing.
  g_async_initable_new_async(SECRET_TYPE_PROMPT, G_PRIORITY_DEFAULT, chain->pending->cancellable(),
                             resume<CollectionChain, on_prompt_ready>, hold(chain), "g-flags",
                             G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, "g-connection",
                             g_dbus_proxy_get_connection(G_DBUS_PROXY(chain->service)), "g-name",
                             g_dbus_proxy_get_name(G_DBUS_PROXY(chain->service)), "g-object-path",
                             prompt_path.c_str(), "g-interface-name", "org.freedesktop.Secret.Prompt", nullptr);
}

void on_prompt_ready(const ChainRef& chain, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GObject) prompt = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, &error);
  if (prompt == nullptr) {
    return refuse(chain, describe_secret_error("Cannot unlock the secret store", error));
  }
  // The prompt waits for the user, who needs longer than the service does.
  chain->pending->set_deadline(chain->limits.prompt, unanswered_prompt_text(chain->limits.prompt));
  secret_prompt_perform(SECRET_PROMPT(prompt), nullptr, G_VARIANT_TYPE("ao"), chain->pending->cancellable(),
                        resume<CollectionChain, on_prompted>, hold(chain));
}

void on_prompted(const ChainRef& chain, GObject* source, GAsyncResult* result) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) unlocked_paths = secret_prompt_perform_finish(SECRET_PROMPT(source), result, &error);
  if (error != nullptr) {
    return refuse(chain, describe_secret_error("Cannot unlock the secret store", error));
  }
  // A dismissed prompt completes without a result.
  const bool now_unlocked = unlocked_paths != nullptr && holds_path(unlocked_paths, collection_path(chain));
  if (!now_unlocked) return refuse(chain, kSecretStoreLocked);
  chain->pending->set_deadline(chain->limits.answer, no_answer_text(chain->limits.answer));
  unlocked(chain);
}

}  // namespace

void open_unlocked_collection(std::shared_ptr<PendingCommand> pending, SecretServiceLimits limits,
                              CollectionReady ready) {
  auto chain = std::make_shared<CollectionChain>(std::move(pending), limits, std::move(ready));
  chain->pending->set_deadline(limits.answer, no_answer_text(limits.answer));
  secret_service_get(SECRET_SERVICE_NONE, chain->pending->cancellable(), resume<CollectionChain, on_service>,
                     hold(chain));
}

}  // namespace tessellon::bridge
