#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessellon {

// The main window's size and maximised state as the user left them, so the next run opens the same way.
struct WindowGeometry {
  int width;
  int height;
  bool maximized;
  bool operator==(const WindowGeometry&) const = default;
};

struct WindowSizeLimits {
  int min_width;
  int min_height;
};

// The largest width or height taken from a file; anything larger is not a window size a desktop can show.
inline constexpr int kLargestWindowSide = 32767;

// Reads the saved geometry from a key file's text. Missing keys, unreadable text, or a side that is not a
// positive number up to kLargestWindowSide give std::nullopt (the caller keeps its defaults); a side below
// the minimum is raised to it, as the window could not be smaller anyway.
std::optional<WindowGeometry> parse_window_state(std::string_view text, const WindowSizeLimits& limits);
std::string format_window_state(const WindowGeometry& geometry);

// The state file of the window with this label: XDG state home, the identifier, "<label>-window.ini".
std::string window_state_path(std::string_view identifier, std::string_view label);

// The file's geometry, or `defaults` when it is missing or bad.
WindowGeometry load_window_state(const std::string& path, const WindowGeometry& defaults,
                                 const WindowSizeLimits& limits);
// Writes the file atomically (a whole old or new file, never half) with mode 0600, making its directory
// (mode 0700) if needed. Returns false, with a line on standard error, when it cannot.
bool save_window_state(const std::string& path, const WindowGeometry& geometry);

}  // namespace tessellon
