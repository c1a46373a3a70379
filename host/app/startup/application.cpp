#include "app/startup/application.h"

#include <cstdio>
#include <stdexcept>

#include "app/flavour/flavour.h"
#include "app/startup/collection_policy.h"
#include "app/startup/exit_status.h"
#include "app/startup/launch_channels_intake.h"
#include "app/startup/open_file_limit.h"
#include "app/startup/process_preparation.h"
#include "app/startup/setup_step.h"
#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/token_store/token_store.h"
#include "origins/own_origins.h"

namespace tessellon {

Application::Application(ApplicationContext context)
    : context_(context),
      main_view_(std::make_shared<WeakRef<WebKitWebView>>()),
      engine_(context_.identity, context_.page_bundle, context_.settings->security.page_policy,
              [main_view = main_view_] { return main_view->get(); }),
      page_server_(kPageServerPort),
      player_frame_server_(context_.settings->security.player_frame_port) {}

int Application::run() {
  const std::vector<std::string> command_line = own_command_line();
  // Reported by the launch that was given them, a second one included.
  const bridge::ChannelArguments own_channels = own_launch_channels(command_line);
  // The guard comes before the page server: of two launches at the same instant only the one
  // that owns the bus name ever binds the port, so the instance that stays is the one serving.
  if (build_flavour().single_instance_guard) {
    guard_.emplace(context_.identity.identifier);
    // The bus delivers a second launch on this thread's main context, so the window is ours to
    // touch here; a call after the guard is gone cannot arrive. The channels it names go to our
    // page, which is told of them; the window comes to the front to show them.
    auto on_second_launch = [this](std::vector<std::string> argv, std::string) {
      AppWindow* main = window("main");
      hand_launch_channels_to_page(launch_channels_of(argv), main ? main->view() : nullptr);
      if (main) main->present_if_visible();
    };
    if (guard_->claim(on_second_launch, command_line, own_working_directory()) ==
        SingleInstanceGuard::Outcome::kForwarded)
      return kExitNormal;
  }
  // Nothing shows our page yet: it asks for them when it starts.
  hand_launch_channels_to_page(own_channels, nullptr);
  bridge::set_token_application(std::string(context_.identity.identifier));
  const settings::SecuritySettings& security = context_.settings->security;
  page_server_.start(context_.page_bundle, security.page_policy);
  player_frame_server_.start(context_.player_frame_bundle, security.player_frame_policy);
  // The URL opener and the command dispatch both answer through the command bridge.
  bridge_.emplace(engine_.content_manager(), [main_view = main_view_] {
    WebKitWebView* view = main_view->get();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return std::string(uri ? uri : "");
  });
  create_start_windows();
  run_setup_step(window("main"), page_server_, kPageServerPort);
  gtk_main();
  return kExitNormal;
}

AppWindow* Application::window(std::string_view label) {
  for (const auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

void Application::create_start_windows() {
  const WebViewEnvironment environment{engine_.context(), engine_.content_manager(),
                                       build_flavour().controlled_by_automation, build_flavour().recovery_limits};
  for (const settings::WindowSettings& window_settings : context_.settings->windows) {
    if (!window_settings.create_at_start) continue;
    windows_.push_back(std::make_unique<AppWindow>(
        context_.settings->web_view, context_.window_icon, window_settings, context_.identity, environment,
        [this](AppWindow& closed) { on_window_closed(closed); },
        // A new page gets a new bridge secret: nothing the lost page knew commands the host.
        [this] { bridge_->renew_secret(); }));
    if (windows_.back()->label() == "main") main_view_->set(windows_.back()->view());
  }
}

void Application::on_window_closed(AppWindow& closed) {
  std::erase_if(windows_, [&closed](const auto& w) { return w.get() == &closed; });
  // The last window closed ends the event loop.
  if (windows_.empty()) gtk_main_quit();
}

int run_host() {
  prepare_process(build_flavour());
  raise_open_file_limit();
  set_collection_environment(settings::compiled_settings().web_view.collection);
  // Our own statistics tool sits beside the host (or in its libexec directory); prefer it to
  // any other program of that name. This changes the environment, so it comes before any thread.
  if (g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
    g_autofree gchar* dir = g_path_get_dirname(exe);
    bridge::prefer_bundled_tools(dir);
  }

  // The read-only context, built on its own thread.
  const ApplicationContext context = build_application_context();
  try {
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
    return Application(context).run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error while running the application: %s\n", error.what());
    return kExitStartupFailure;
  }
}

}  // namespace tessellon
