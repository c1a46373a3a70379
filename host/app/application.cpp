#include "app/application.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/exit_status.h"
#include "app/flavour.h"
#include "app/own_origins.h"
#include "app/page_server_component.h"
#include "app/private_scheme.h"
#include "app/setup_step.h"
#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/transport/command_bridge.h"
#include "single_instance/single_instance_guard.h"

namespace tessellon {

Application::Application(ApplicationContext context) : context_(context) {
  const Flavour& flavour = build_flavour();
  const settings::Identity& identity = context_.settings->identity;
  const std::string data_dir = settings::web_data_directory(identity);
  const std::string cache_dir = settings::web_cache_directory(identity);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  register_private_scheme(web_context_, context_.page_bundle);
  if (flavour.configure_context) {
    flavour.configure_context(web_context_, [this]() -> WebKitWebView* {
      AppWindow* main = window("main");
      return main ? main->view : nullptr;
    });
  }
  content_manager_ = webkit_user_content_manager_new();
}

Application::~Application() {
  g_clear_object(&content_manager_);
  g_clear_object(&web_context_);
}

AppWindow* Application::window(std::string_view label) {
  for (AppWindow& w : windows_)
    if (w.label == label) return &w;
  return nullptr;
}

void Application::create_start_windows() {
  const WebViewEnvironment environment{web_context_, content_manager_, build_flavour().controlled_by_automation};
  for (const settings::WindowSettings& window_settings : context_.settings->windows) {
    if (!window_settings.create_at_start) continue;
    AppWindow created = create_app_window(context_, window_settings, environment);
    g_signal_connect(created.window, "destroy", G_CALLBACK(&Application::on_window_destroyed), this);
    windows_.push_back(std::move(created));
  }
}

void Application::on_window_destroyed(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<Application*>(data);
  std::erase_if(self->windows_, [widget](const AppWindow& w) { return GTK_WIDGET(w.window) == widget; });
  // The last window closed ends the event loop.
  if (self->windows_.empty()) gtk_main_quit();
}

namespace {

int run_application(const std::vector<Component>& components, const SetupStep& setup, ApplicationContext context) {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  Application app(context);
  for (const Component& component : components) {
    if (auto exit_status = component.initialise(app)) return *exit_status;
  }
  app.create_start_windows();
  setup.run(app);
  gtk_main();
  return kExitNormal;
}

}  // namespace

int run_host() {
  const Flavour& flavour = build_flavour();
  if (!flavour.keep_inspector_environment) {
    // Either variable makes the web engine open a remote-inspector listener.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  // Our own statistics tool sits beside the host (or in its libexec directory); prefer it to
  // any other program of that name. This changes the environment, so it comes before any thread.
  if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    gchar* dir = g_path_get_dirname(exe);
    bridge::prefer_bundled_tools(dir);
    g_free(dir);
    g_free(exe);
  }

  // 1. The page server for the fixed port; nothing listens yet.
  auto page_server = std::make_shared<PageServerComponent>(kPageServerPort);

  // 2. Components, initialised in this order.
  std::vector<Component> components;
  components.push_back({"page server", [page_server](Application& app) -> std::optional<int> {
                          page_server->start(app.context().page_bundle);
                          return std::nullopt;
                        }});
  auto guard = std::make_shared<std::unique_ptr<SingleInstanceGuard>>();
  if (flavour.single_instance_guard) {
    components.push_back({"single-instance guard", [guard](Application& app) -> std::optional<int> {
                            *guard = std::make_unique<SingleInstanceGuard>(app.context().settings->identity.identifier);
                            auto on_second_launch = [&app](std::vector<std::string>, std::string) {
                              // The bus may call from its own thread; the window belongs to the UI thread.
                              g_main_context_invoke(
                                  nullptr,
                                  [](gpointer data) -> gboolean {
                                    if (AppWindow* main = static_cast<Application*>(data)->window("main"))
                                      present_if_visible(main->window);
                                    return G_SOURCE_REMOVE;
                                  },
                                  &app);
                            };
                            const auto outcome =
                                (*guard)->claim(on_second_launch, own_command_line(), own_working_directory());
                            if (outcome == SingleInstanceGuard::Outcome::kForwarded) return kExitNormal;
                            return std::nullopt;
                          }});
  }
  // The URL opener and the command dispatch both answer through the command bridge.
  auto command_bridge = std::make_shared<std::unique_ptr<bridge::CommandBridge>>();
  components.push_back({"command bridge", [command_bridge](Application& app) -> std::optional<int> {
                          *command_bridge = std::make_unique<bridge::CommandBridge>(app.content_manager(), [&app] {
                            AppWindow* main = app.window("main");
                            const char* uri = main ? webkit_web_view_get_uri(main->view) : nullptr;
                            return std::string(uri ? uri : "");
                          });
                          return std::nullopt;
                        }});
  const SetupStep setup(page_server, kPageServerPort);

  // 3. The read-only context, built on its own thread.
  ApplicationContext context = build_application_context();

  // 4.-8. Components, windows, setup step, event loop; the guard releases its name at the end.
  try {
    const int status = run_application(components, setup, context);
    command_bridge->reset();
    guard->reset();
    return status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while running the application: %s\n", error.what());
    return kExitStartupFailure;
  }
}

}  // namespace tessellon
