#pragma once

#include <functional>

#include <webkit2/webkit2.h>

#include "app/startup/application_context.h"

namespace tessellon {

// The web engine the windows share: its context with the per-user data directory and the
// private scheme, and the content manager that carries the bridge's scripts.
class WebEngine {
 public:
  // main_view yields the main window's web view, or null; the automation flavour hands it to
  // a driver.
  WebEngine(const ApplicationContext& context, std::function<WebKitWebView*()> main_view);
  ~WebEngine();
  WebEngine(const WebEngine&) = delete;
  WebEngine& operator=(const WebEngine&) = delete;

  WebKitWebContext* context() const { return context_; }
  WebKitUserContentManager* content_manager() const { return content_manager_; }

 private:
  WebKitWebContext* context_;
  WebKitUserContentManager* content_manager_;
};

}  // namespace tessellon
