#include "app/web_engine/loopback_site_data.h"

#include <cstdio>
#include <memory>

#include "origins/own_origins.h"

namespace tessellon {
namespace {

struct Removal {
  std::function<void()> done;
};

void on_removed(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error)) {
    std::fprintf(stderr, "the loopback host's leftover website data could not be removed: %s\n", error->message);
    g_error_free(error);
  }
  removal->done();
}

void on_fetched(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Removal> removal(static_cast<Removal*>(data));
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
  if (error) {
    std::fprintf(stderr, "the loopback host's website data could not be listed: %s\n", error->message);
    g_error_free(error);
  }
  // A record is named by its host; ours are those of the loopback names.
  GList* ours = nullptr;
  for (GList* item = records; item; item = item->next) {
    auto* record = static_cast<WebKitWebsiteData*>(item->data);
    const char* name = webkit_website_data_get_name(record);
    if (name && is_loopback_host(name)) ours = g_list_prepend(ours, record);
  }
  if (ours) {
    webkit_website_data_manager_remove(WEBKIT_WEBSITE_DATA_MANAGER(manager), kUnusedLoopbackData, ours, nullptr,
                                       &on_removed, removal.release());
  } else {
    removal->done();
  }
  g_list_free(ours);
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

void remove_unused_loopback_data(WebKitWebsiteDataManager* manager, std::function<void()> done) {
  webkit_website_data_manager_fetch(manager, kUnusedLoopbackData, nullptr, &on_fetched,
                                    new Removal{std::move(done)});
}

void refuse_cookies(WebKitWebsiteDataManager* manager) {
  webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(manager),
                                          WEBKIT_COOKIE_POLICY_ACCEPT_NEVER);
}

}  // namespace tessellon
