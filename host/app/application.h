#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_window.h"
#include "app/application_context.h"

namespace tessellon {

// The running application's shared state: the context, the web engine and the windows.
class Application {
 public:
  explicit Application(ApplicationContext context);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const ApplicationContext& context() const { return context_; }
  WebKitWebContext* web_context() const { return web_context_; }
  WebKitUserContentManager* content_manager() const { return content_manager_; }

  // The window with this label, or null.
  AppWindow* window(std::string_view label);
  // Creates every window of the settings that is marked for start.
  void create_start_windows();

 private:
  static void on_window_destroyed(GtkWidget* widget, gpointer data);

  ApplicationContext context_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::vector<AppWindow> windows_;
};

// A part of the host that sets itself up once the application's state exists, in the order
// of registration. Returning an exit status ends the process there (a forwarded launch).
struct Component {
  std::string name;
  std::function<std::optional<int>(Application&)> initialise;
};

// The process entry: start-up, event loop, exit status.
int run_host();

}  // namespace tessellon
