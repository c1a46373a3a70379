#pragma once

#include <functional>
#include <span>
#include <string_view>

#include <webkit2/webkit2.h>

#include "gobject/gobject_handles.h"
#include "page_server/page_asset.h"
#include "settings/settings.h"

namespace tessellon {

// The web engine the windows share: its context with the per-user data directory and the
// private scheme, and the content manager that carries the bridge's scripts.
class WebEngine {
 public:
  // The data directories follow the identity; the private scheme serves the bundle under the page's
  // content policy. main_view yields the main window's web view, or null; the automation flavour
  // hands it to a driver.
  WebEngine(const settings::Identity& identity, std::span<const PageAsset> page_bundle,
            std::string_view page_policy, std::function<WebKitWebView*()> main_view);
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitWebContext* context() const { return context_.get(); }
  WebKitUserContentManager* content_manager() const { return content_manager_.get(); }

 private:
  ObjectRef<WebKitWebContext> context_;
  ObjectRef<WebKitUserContentManager> content_manager_;
};

}  // namespace tessellon
