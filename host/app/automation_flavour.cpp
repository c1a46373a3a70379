#include <cstdio>
#include <string>

#include "app/flavour.h"
#include "settings/settings.h"

namespace tessellon {
namespace {

// WebDriver's browserName must match this name.
constexpr const char* kAutomationName = "tessellon";

struct AutomationHooks {
  std::function<WebKitWebView*()> main_view;
};

WebKitWebView* hand_over_main_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationHooks*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const std::string version(settings::compiled_settings().identity.version);
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationName);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_main_view), data);
}

void allow_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* hooks = new AutomationHooks{std::move(main_view)};
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), hooks,
                        [](gpointer p, GClosure*) { delete static_cast<AutomationHooks*>(p); },
                        G_CONNECT_DEFAULT);
}

}  // namespace

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = false,
      .controlled_by_automation = true,
      .keep_inspector_environment = true,
      .configure_context = &allow_automation,
  };
  return flavour;
}

}  // namespace tessellon
