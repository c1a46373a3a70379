#include <cstdio>
#include <string>

#include "app/flavour/flavour.h"
#include "settings/settings.h"

namespace tessellon {
namespace {

// WebDriver's browserName must match this name.
constexpr const char* kAutomationName = "tessellon";

using MainView = std::function<WebKitWebView*()>;

WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer data) {
  return (*static_cast<MainView*>(data))();
}

void delete_main_view(gpointer data, GClosure*) { delete static_cast<MainView*>(data); }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const std::string version(settings::compiled_settings().identity.version);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  // Each handler owns its copy, so neither outlives what it calls.
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(hand_over_main_view),
                        new MainView(*static_cast<MainView*>(data)), &delete_main_view, G_CONNECT_DEFAULT);
}

void allow_automation(WebKitWebContext* context, MainView main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                        new MainView(std::move(main_view)), &delete_main_view, G_CONNECT_DEFAULT);
}

}  // namespace

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = false,
      .controlled_by_automation = true,
      .keep_inspector_environment = true,
      .core_dumps = true,
      .identifier_suffix = ".automation",
      .configure_context = &allow_automation,
  };
  return flavour;
}

}  // namespace tessellon
