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

// A limit in whole seconds from `name`, when it holds one; anything else keeps `fallback`, said on standard error.
std::chrono::seconds seconds_from_environment(const char* name, std::chrono::seconds fallback) {
  const char* text = g_getenv(name);
  if (!text) return fallback;
  guint64 value = 0;
  if (!g_ascii_string_to_unsigned(text, 10, 1, 3600, &value, nullptr)) {
    std::fprintf(stderr, "%s must be a number of seconds from 1 to 3600, not \"%s\"; keeping %lld s\n", name, text,
                 static_cast<long long>(fallback.count()));
    return fallback;
  }
  return std::chrono::seconds(value);
}

RecoveryLimits limits_from_environment() {
  const RecoveryLimits compiled;
  return {
      .probe_every = seconds_from_environment("TESSELLON_HANG_PROBE_SECONDS", compiled.probe_every),
      .unanswered_limit = seconds_from_environment("TESSELLON_HANG_LIMIT_SECONDS", compiled.unanswered_limit),
      .commit_limit = seconds_from_environment("TESSELLON_LOAD_STALL_SECONDS", compiled.commit_limit),
      .crash_loop_window = seconds_from_environment("TESSELLON_CRASH_LOOP_SECONDS", compiled.crash_loop_window),
  };
}

}  // namespace

const Flavour& build_flavour() {
  static const Flavour flavour{
      .single_instance_guard = false,
      .controlled_by_automation = true,
      .keep_inspector_environment = true,
      .recovery_limits = limits_from_environment(),
      .core_dumps = true,
      .identifier_suffix = ".automation",
      .configure_context = &allow_automation,
  };
  return flavour;
}

}  // namespace tessellon
