#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/window_state/window_state.h"
#include "gobject/gobject_handles.h"

namespace tessellon {

// Opens a window at the size and maximised state saved by the last run (or the defaults), follows the
// user's changes and saves them when it goes. The size kept is the one the window has when not
// maximised, so un-maximising after a restart brings it back.
class WindowStateKeeper {
 public:
  // Call before the window is shown.
  WindowStateKeeper(GtkWindow* window, std::string path, const WindowGeometry& defaults, const WindowSizeLimits& limits);
  ~WindowStateKeeper();
  WindowStateKeeper(const WindowStateKeeper&) = delete;
  WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

 private:
  static void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer self);
  static gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);

  std::string path_;
  WindowGeometry geometry_;
  bool changed_ = false;
  std::vector<SignalConnection> signals_;
};

}  // namespace tessellon
