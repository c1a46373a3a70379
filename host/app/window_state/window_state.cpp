#include "app/window_state/window_state.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace tessellon {
namespace {

constexpr const char* kGroup = "window";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

std::optional<int> read_side(GKeyFile* file, const char* key) {
  GError* error = nullptr;
  const gint64 value = g_key_file_get_int64(file, kGroup, key, &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  if (value <= 0 || value > kLargestWindowSide) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<WindowGeometry> parse_window_state(std::string_view text, const WindowSizeLimits& limits) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  const auto width = read_side(file.get(), "width");
  const auto height = read_side(file.get(), "height");
  if (!width || !height) return std::nullopt;
  GError* error = nullptr;
  const bool maximized = g_key_file_get_boolean(file.get(), kGroup, "maximized", &error);
  if (error) {
    g_error_free(error);
    return std::nullopt;
  }
  return WindowGeometry{std::max(*width, limits.min_width), std::max(*height, limits.min_height), maximized};
}

std::string format_window_state(const WindowGeometry& geometry) {
  KeyFile file(g_key_file_new());
  g_key_file_set_integer(file.get(), kGroup, "width", geometry.width);
  g_key_file_set_integer(file.get(), kGroup, "height", geometry.height);
  g_key_file_set_boolean(file.get(), kGroup, "maximized", geometry.maximized);
  gsize length = 0;
  gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
  std::string text(data, length);
  g_free(data);
  return text;
}

std::string window_state_path(std::string_view identifier, std::string_view label) {
  const std::string name = std::string(label) + "-window.ini";
  gchar* path = g_build_filename(g_get_user_state_dir(), std::string(identifier).c_str(), name.c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

WindowGeometry load_window_state(const std::string& path, const WindowGeometry& defaults,
                                 const WindowSizeLimits& limits) {
  gchar* contents = nullptr;
  gsize length = 0;
  // A state file is a few lines; anything big is not ours.
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return defaults;
  std::optional<WindowGeometry> saved;
  if (length <= 4096) saved = parse_window_state(std::string_view(contents, length), limits);
  g_free(contents);
  return saved.value_or(defaults);
}

bool save_window_state(const std::string& path, const WindowGeometry& geometry) {
  gchar* dir = g_path_get_dirname(path.c_str());
  const bool made = g_mkdir_with_parents(dir, 0700) == 0;
  g_free(dir);
  const std::string text = format_window_state(geometry);
  GError* error = nullptr;
  if (!made || !g_file_set_contents_full(path.c_str(), text.data(), static_cast<gssize>(text.size()),
                                         G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    std::fprintf(stderr, "Cannot save the window size to %s: %s\n", path.c_str(),
                 error ? error->message : "cannot make its directory");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace tessellon
