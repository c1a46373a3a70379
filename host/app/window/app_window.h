#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/page_recovery/page_recovery.h"
#include "app/page_recovery/page_watchdog.h"
#include "app/page_recovery/recovery_limits.h"
#include "app/web_engine/main_frame_admission.h"
#include "app/window_state/window_state_keeper.h"
#include "gobject/gobject_handles.h"
#include "settings/settings.h"

namespace tessellon {

struct WebViewEnvironment {
  WebKitWebContext* context;
  WebKitUserContentManager* content_manager;
  bool controlled_by_automation;
  RecoveryLimits recovery_limits;
};

// A top-level GTK window that is destroyed with its owner, unless the user closed it first.
class ToplevelWindow {
 public:
  ToplevelWindow();
  ~ToplevelWindow();
  ToplevelWindow(const ToplevelWindow&) = delete;
  ToplevelWindow& operator=(const ToplevelWindow&) = delete;
  GtkWindow* get() const { return window_.get(); }

 private:
  ObjectRef<GtkWindow> window_;
  bool destroyed_ = false;
  SignalConnection destroy_;
};

// One window of the settings with its web view. It owns the GTK window: its members go in
// reverse order, so every handler is disconnected before the window is destroyed.
class AppWindow {
 public:
  // Called once when the window has been destroyed (the user closed it); the AppWindow may be
  // deleted from inside this call.
  using Closed = std::function<void(AppWindow&)>;

  // Builds and shows the window with the given view settings and icon; its first document is
  // the bundle file of window_settings at the private address. The main frame shows only what the
  // host loads and no new windows open.
  // Its size and state are kept between runs under the identity's identifier.
  // on_page_lost runs when the page's web process has ended, before the page is loaded again.
  AppWindow(const settings::WebViewSettings& web_view, const settings::Icon& icon,
            const settings::WindowSettings& window_settings, const settings::Identity& identity,
            const WebViewEnvironment& environment, Closed on_closed, std::function<void()> on_page_lost);
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* window() const { return window_.get(); }
  WebKitWebView* view() const { return view_.get(); }

  // Loads the page from this address, now and whenever its web process is lost.
  void load_page(std::string uri) { recovery_.load_home(std::move(uri)); }

  // Raises and focuses the window when it is visible and not minimised.
  void present_if_visible();

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::string label_;
  ToplevelWindow window_;
  MainFrameAdmission admission_;  // before the view, whose policy handler reads it
  WindowStateKeeper geometry_;
  ObjectRef<WebKitWebView> view_;
  PageRecovery recovery_;
  PageWatchdog watchdog_;
  Closed on_closed_;
  std::vector<SignalConnection> signals_;
};

}  // namespace tessellon
