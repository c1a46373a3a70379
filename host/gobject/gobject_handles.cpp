#include "gobject/gobject_handles.h"

#include <utility>

namespace tessellon {

SignalConnection::SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
    : instance_(G_OBJECT(g_object_ref(instance))), id_(g_signal_connect(instance, signal, callback, data)) {}

SignalConnection::~SignalConnection() { disconnect(); }

SignalConnection::SignalConnection(SignalConnection&& other) noexcept
    : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}

SignalConnection& SignalConnection::operator=(SignalConnection&& other) noexcept {
  if (this != &other) {
    disconnect();
    instance_ = std::exchange(other.instance_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void SignalConnection::disconnect() {
  if (!instance_) return;
  if (id_ != 0 && g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
  g_object_unref(instance_);
  instance_ = nullptr;
  id_ = 0;
}

}  // namespace tessellon
