#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "settings/settings.h"

namespace tessellon {

struct ApplicationContext;

// One window of the settings with its web view.
struct AppWindow {
  std::string label;
  GtkWindow* window;
  WebKitWebView* view;
};

struct WebViewEnvironment {
  WebKitWebContext* context;
  WebKitUserContentManager* content_manager;
  bool controlled_by_automation;
};

// Builds and shows the window; its first document is the bundle file of the settings at the
// private address. Top-level navigation stays on our own origins and no new windows open.
AppWindow create_app_window(const ApplicationContext& context, const settings::WindowSettings& window_settings,
                            const WebViewEnvironment& environment);

// Raises and focuses the window when it is visible and not minimised.
void present_if_visible(GtkWindow* window);

}  // namespace tessellon
