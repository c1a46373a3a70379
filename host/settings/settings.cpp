#include "settings/settings.h"

#include <array>
#include <span>

#include <glib.h>

#include "settings/generated_settings.h"
#include "settings/window_icon.h"

namespace tessellon::settings {
namespace {

constexpr std::array kWindows{
    WindowSettings{
        .label = "main",
        .title = "Tessellon",
        .width = 1400,
        .height = 900,
        .min_width = 800,
        .min_height = 600,
        .resizable = true,
        .decorated = true,
        .create_at_start = true,
        .first_document = "/index.html",
        // The page background, oklch(21% 0.006 285.885), in sRGB.
        .background = {24, 24, 27},
    },
};

constexpr std::array<std::string_view, 4> kOpenerScope{"mailto:", "tel:", "http://", "https://"};
// The demo's header links to the README in the source tree, a file the web schemes above do not reach.
constexpr std::array<std::string_view, 5> kDemoOpenerScope{"mailto:", "tel:", "http://", "https://",
                                                           generated::kDemoHelpUrl};

std::string join_with_identifier(const char* base, const Identity& identity) {
  g_autofree gchar* path = g_build_filename(base, std::string(identity.identifier).c_str(), nullptr);
  return path;
}

}  // namespace

const AppSettings& compiled_settings() {
  static const AppSettings settings{
      .identity = {.product_name = "Tessellon", .version = "0.20.0", .identifier = "com.larkmere.tessellon"},
      .windows = kWindows,
      .web_view = {.scripts_enabled = true,
                    .developer_extras = false,
                    .autoplay_with_sound = true,
                    .compositing = CompositingPolicy::kOffWithSoftwareGl,
                    .collection = CollectionPolicy::kWholeHeapEachTime},
      .security = {.opener_scope = generated::kDemoHelpUrl.empty() ? std::span<const std::string_view>(kOpenerScope)
                                                                   : std::span<const std::string_view>(kDemoOpenerScope),
                   .page_policy = generated::kPagePolicy,
                   .player_frame_policy = generated::kPlayerFramePolicy,
                   .player_frame_port = generated::kPlayerFramePort},
      .icon = window_icon(),
  };
  return settings;
}

std::string web_data_directory(const Identity& identity) {
  return join_with_identifier(g_get_user_data_dir(), identity);
}

std::string web_cache_directory(const Identity& identity) {
  return join_with_identifier(g_get_user_cache_dir(), identity);
}

}  // namespace tessellon::settings
