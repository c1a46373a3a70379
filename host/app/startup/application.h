#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/startup/application_context.h"
#include "app/startup/page_server_component.h"
#include "app/startup/player_frame_setting.h"
#include "app/web_engine/web_engine.h"
#include "app/window/app_window.h"
#include "bridge/transport/command_bridge.h"
#include "gobject/gobject_handles.h"
#include "single_instance/single_instance_guard.h"

namespace tessellon {

// The running host. Its parts are members declared in start-up order, so that they are torn
// down in reverse without any hand-written reset: the windows first, then the bridge, the page
// servers, the guard (which releases the bus name only once the port is free again, so that the
// next first instance can bind it) and the web engine last.
class Application {
 public:
  explicit Application(ApplicationContext context);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Starts the parts in order, shows the windows, points the main one at the page server and
  // runs the event loop until the last window is closed. Returns the exit status.
  int run();

  // The window with this label, or null.
  AppWindow* window(std::string_view label);

 private:
  void create_start_windows();
  void on_window_closed(AppWindow& closed);

  ApplicationContext context_;
  // The main window's web view for those that may outlive it (the automation driver).
  std::shared_ptr<WeakRef<WebKitWebView>> main_view_;
  WebEngine engine_;
  std::optional<SingleInstanceGuard> guard_;
  PageServerComponent page_server_;
  PageServerComponent player_frame_server_;  // the player frames' own origin
  std::optional<PlayerFrameSetting> player_frame_setting_;
  std::optional<bridge::CommandBridge> bridge_;
  std::vector<std::unique_ptr<AppWindow>> windows_;
};

// The process entry: start-up, event loop, exit status.
int run_host();

}  // namespace tessellon
