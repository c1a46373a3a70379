#include "app/window_state/window_state_keeper.h"

#include <utility>

namespace tessellon {

WindowStateKeeper::WindowStateKeeper(GtkWindow* window, std::string path, const WindowGeometry& defaults,
                                     const WindowSizeLimits& limits)
    : path_(std::move(path)), geometry_(load_window_state(path_, defaults, limits)) {
  gtk_window_set_default_size(window, geometry_.width, geometry_.height);
  if (geometry_.maximized) gtk_window_maximize(window);
  signals_.emplace_back(window, "size-allocate", G_CALLBACK(&WindowStateKeeper::on_size_allocate), this);
  signals_.emplace_back(window, "window-state-event", G_CALLBACK(&WindowStateKeeper::on_state_event), this);
}

WindowStateKeeper::~WindowStateKeeper() {
  signals_.clear();
  // Nothing to tell the next run when the user changed nothing: a first run leaves no file behind.
  if (changed_) save_window_state(path_, geometry_);
}

void WindowStateKeeper::on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  if (keeper->geometry_.maximized) return;
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  if (width == keeper->geometry_.width && height == keeper->geometry_.height) return;
  keeper->geometry_.width = width;
  keeper->geometry_.height = height;
  keeper->changed_ = true;
}

gboolean WindowStateKeeper::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* keeper = static_cast<WindowStateKeeper*>(self);
  const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  if (maximized != keeper->geometry_.maximized) {
    keeper->geometry_.maximized = maximized;
    keeper->changed_ = true;
  }
  return FALSE;
}

}  // namespace tessellon
