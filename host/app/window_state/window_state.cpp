#include "app/window_state/window_state.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace tessellon {
namespace {

constexpr const char* kGroup = "window";

std::optional<int> read_side(GKeyFile* file, const char* key) {
  g_autoptr(GError) error = nullptr;
  const gint64 value = g_key_file_get_int64(file, kGroup, key, &error);
  if (error) return std::nullopt;
  if (value <= 0 || value > kLargestWindowSide) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<WindowGeometry> parse_window_state(std::string_view text, const WindowSizeLimits& limits) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  const auto width = read_side(file, "width");
  const auto height = read_side(file, "height");
  if (!width || !height) return std::nullopt;
  g_autoptr(GError) error = nullptr;
  const bool maximized = g_key_file_get_boolean(file, kGroup, "maximized", &error);
  if (error) return std::nullopt;
  return WindowGeometry{std::max(*width, limits.min_width), std::max(*height, limits.min_height), maximized};
}

std::string format_window_state(const WindowGeometry& geometry) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_key_file_set_integer(file, kGroup, "width", geometry.width);
  g_key_file_set_integer(file, kGroup, "height", geometry.height);
  g_key_file_set_boolean(file, kGroup, "maximized", geometry.maximized);
  gsize length = 0;
  g_autofree gchar* data = g_key_file_to_data(file, &length, nullptr);
  return std::string(data, length);
}

std::string window_state_path(std::string_view identifier, std::string_view label) {
  const std::string name = std::string(label) + "-window.ini";
  g_autofree gchar* path =
      g_build_filename(g_get_user_state_dir(), std::string(identifier).c_str(), name.c_str(), nullptr);
  return path;
}

WindowGeometry load_window_state(const std::string& path, const WindowGeometry& defaults,
                                 const WindowSizeLimits& limits) {
  g_autofree gchar* contents = nullptr;
  gsize length = 0;
  // A state file is a few lines; anything big is not ours.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return defaults;
  std::optional<WindowGeometry> saved;
  if (length <= 4096) saved = parse_window_state(std::string_view(contents, length), limits);
  return saved.value_or(defaults);
}

bool save_window_state(const std::string& path, const WindowGeometry& geometry) {
  g_autofree gchar* dir = g_path_get_dirname(path.c_str());
  const bool made = g_mkdir_with_parents(dir, 0700) == 0;
  const std::string text = format_window_state(geometry);
  g_autoptr(GError) error = nullptr;
  if (!made || !g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                         G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "Cannot save the window size to %s: %s\n", path.c_str(),
                 error ? error->message : "cannot make its directory");
    return false;
  }
  return true;
}

}  // namespace tessellon
