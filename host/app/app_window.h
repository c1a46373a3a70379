#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/gobject_handles.h"
#include "settings/settings.h"

namespace tessellon {

struct ApplicationContext;

struct WebViewEnvironment {
  WebKitWebContext* context;
  WebKitUserContentManager* content_manager;
  bool controlled_by_automation;
};

// One window of the settings with its web view. It owns the GTK window: destroying the
// AppWindow disconnects every handler it set and destroys the window if it is still there.
class AppWindow {
 public:
  // Called once when the window has been destroyed (the user closed it); the AppWindow may be
  // deleted from inside this call.
  using Closed = std::function<void(AppWindow&)>;

  // Builds and shows the window; its first document is the bundle file of the settings at the
  // private address. Top-level navigation stays on our own origins and no new windows open.
  AppWindow(const ApplicationContext& context, const settings::WindowSettings& window_settings,
            const WebViewEnvironment& environment, Closed on_closed);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // Raises and focuses the window when it is visible and not minimised.
  void present_if_visible();

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);

  std::string label_;
  GtkWindow* window_;  // our reference; the window may already be destroyed
  WebKitWebView* view_;
  Closed on_closed_;
  bool destroyed_ = false;
  std::vector<SignalConnection> signals_;
};

}  // namespace tessellon
