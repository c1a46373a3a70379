#include "app/web_engine/web_engine.h"

#include <cstdio>
#include <string>

#include "app/flavour/flavour.h"
#include "app/web_engine/download_refusal.h"
#include "app/web_engine/loopback_site_data.h"
#include "app/web_engine/private_directory.h"
#include "app/web_engine/private_scheme.h"

namespace tessellon {
namespace {

WebKitWebContext* new_web_context(const settings::Identity& identity) {
  const std::string data_dir = settings::web_data_directory(identity);
  const std::string cache_dir = settings::web_cache_directory(identity);
  // Tokens' neighbours live here (cookies, storage, cache records): no other user may read them.
  for (const std::string& dir : {data_dir, cache_dir})
    if (const std::string error = make_private_directory(dir); !error.empty())
      std::fprintf(stderr, "the web data directory could not be made private: %s\n", error.c_str());
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  refuse_cookies(data_manager);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  return context;
}

}  // namespace

WebEngine::WebEngine(const settings::Identity& identity, std::span<const PageAsset> page_bundle,
                     std::string_view page_policy, std::function<WebKitWebView*()> main_view)
    : context_(new_web_context(identity)), content_manager_(webkit_user_content_manager_new()) {
  register_private_scheme(context_, page_bundle, page_policy);
  refuse_downloads(context_);
  if (const Flavour& flavour = build_flavour(); flavour.configure_context)
    flavour.configure_context(context_, std::move(main_view));
}

WebEngine::~WebEngine() {
  g_object_unref(content_manager_);
  g_object_unref(context_);
}

}  // namespace tessellon
