#include "bridge/url_opener/url_opener.h"

#include <glib.h>

#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace tessellon::bridge {
namespace {

bool allowed(std::string_view url) {
  for (std::string_view prefix : settings::compiled_settings().security.opener_scope)
    if (url.starts_with(prefix)) return true;
  return false;
}

// Starts program with its arguments and the URL as the last, detached: GLib
// forks twice without G_SPAWN_DO_NOT_REAP_CHILD, so no zombie is left and
// nothing needs to wait. Returns the error text, empty on success.
std::string start_detached(std::vector<std::string> argv_text, const std::string& url) {
  argv_text.push_back(url);
  std::vector<gchar*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                                              G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  if (g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, nullptr, &error)) return {};
  return error->message;
}

}  // namespace

CommandResult open_url(const nlohmann::json& args) {
  static OpenRateLimit limit;
  return open_url(args, limit, OpenRateLimit::Clock::now());
}

CommandResult open_url(const nlohmann::json& args, OpenRateLimit& limit, OpenRateLimit::Clock::time_point now) {
  if (!args.is_object() || !args.contains("url")) return CommandResult::refuse("Missing required argument url");
  if (!args["url"].is_string()) return CommandResult::refuse("Invalid argument url: expected text");
  if (args.contains("with") && !args["with"].is_null() && !args["with"].is_string())
    return CommandResult::refuse("Invalid argument with: expected text");
  const std::string url = args["url"].get<std::string>();
  if (!allowed(url)) return CommandResult::refuse("Not allowed to open url " + url);
  if (!limit.try_start(now))
    return CommandResult::refuse("Too many urls opened at once; not opening " + url + " (at most " +
                                 std::to_string(OpenRateLimit::kMaxStarts) + " a second)");

  const std::vector<std::vector<std::string>> openers = {{"xdg-open"}, {"gio", "open"}, {"gnome-open"}, {"kde-open"}};
  std::string last_error;
  for (const auto& opener : openers) {
    last_error = start_detached(opener, url);
    if (last_error.empty()) return CommandResult::reply(nullptr);
  }
  return CommandResult::refuse(last_error);
}

}  // namespace tessellon::bridge
