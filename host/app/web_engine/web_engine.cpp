#include "app/web_engine/web_engine.h"

#include <cstdio>
#include <string>

#include "app/flavour/flavour.h"
#include "app/web_engine/download_refusal.h"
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
  g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  return webkit_web_context_new_with_website_data_manager(data_manager);
}

}  // namespace

WebEngine::WebEngine(const settings::Identity& identity, std::span<const PageAsset> page_bundle,
                     std::string_view page_policy, std::function<WebKitWebView*()> main_view)
    : context_(ObjectRef<WebKitWebContext>::adopt(new_web_context(identity))),
      content_manager_(ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())) {
  register_private_scheme(context(), page_bundle, page_policy);
  refuse_downloads(context());
  if (const Flavour& flavour = build_flavour(); flavour.configure_context)
    flavour.configure_context(context(), std::move(main_view));
}

}  // namespace tessellon
