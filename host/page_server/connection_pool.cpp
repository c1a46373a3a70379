#include "page_server/connection_pool.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>

namespace tessellon {
namespace {

using Clock = std::chrono::steady_clock;

// Connections being closed still hold a descriptor until the HTTP server lets them go; beyond
// this many on top of the cap, accepting waits for them.
constexpr std::size_t kClosingSlack = 16;
constexpr guint kRetryAcceptMs = 100;

GSource* attach(GSource* source, GMainContext* context) {
  g_source_attach(source, context);
  return source;
}

void drop(GSource*& source) {
  if (!source) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

ConnectionPool::ConnectionPool(SoupServer* server, const std::vector<GSocket*>& listeners, ServerLimits limits)
    : server_(server), listeners_(listeners), limits_(limits), context_(g_main_context_ref_thread_default()) {
  const auto period = std::clamp<long long>(limits_.idle_timeout.count() / 4, 10, 1000);
  sweep_ = attach(g_timeout_source_new(static_cast<guint>(period)), context_);
  g_source_set_callback(
      sweep_,
      [](gpointer self) -> gboolean {
        static_cast<ConnectionPool*>(self)->sweep_idle();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  start_accepting();
}

ConnectionPool::~ConnectionPool() {
  stop_accepting();
  drop(retry_);
  drop(sweep_);
  for (Connection& c : connections_) {
    g_object_weak_unref(G_OBJECT(c.stream), &ConnectionPool::on_stream_gone, this);
    g_object_unref(c.socket);
    g_object_unref(c.peer);
  }
  g_main_context_unref(context_);
}

ConnectionPool::Connection* ConnectionPool::find(GSocketAddress* peer) {
  if (!G_IS_INET_SOCKET_ADDRESS(peer)) return nullptr;
  auto* wanted = G_INET_SOCKET_ADDRESS(peer);
  for (Connection& c : connections_) {
    auto* known = G_INET_SOCKET_ADDRESS(c.peer);
    if (c.peer == peer || (g_inet_socket_address_get_port(known) == g_inet_socket_address_get_port(wanted) &&
                           g_inet_address_equal(g_inet_socket_address_get_address(known),
                                                g_inet_socket_address_get_address(wanted))))
      return &c;
  }
  return nullptr;
}

void ConnectionPool::touch(GSocketAddress* peer) {
  if (Connection* c = find(peer)) c->last_activity = Clock::now();
}

GSocket* ConnectionPool::take_over(GSocketAddress* peer) {
  Connection* c = find(peer);
  if (!c) return nullptr;
  GSocket* socket = c->socket;
  g_object_weak_unref(G_OBJECT(c->stream), &ConnectionPool::on_stream_gone, this);
  g_object_unref(c->peer);
  connections_.erase(connections_.begin() + (c - connections_.data()));
  if (!retry_) start_accepting();
  return socket;
}

void ConnectionPool::start_accepting() {
  if (!accept_sources_.empty()) return;
  for (GSocket* listener : listeners_) {
    GSource* source = g_socket_create_source(listener, G_IO_IN, nullptr);
    g_source_set_callback(source, G_SOURCE_FUNC(&ConnectionPool::on_incoming), this, nullptr);
    accept_sources_.push_back(attach(source, context_));
  }
}

void ConnectionPool::stop_accepting() {
  for (GSource*& source : accept_sources_) drop(source);
  accept_sources_.clear();
}

void ConnectionPool::retry_later() {
  stop_accepting();
  if (retry_) return;
  retry_ = attach(g_timeout_source_new(kRetryAcceptMs), context_);
  g_source_set_callback(
      retry_,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ConnectionPool*>(data);
        g_source_unref(self->retry_);
        self->retry_ = nullptr;
        self->start_accepting();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

gboolean ConnectionPool::on_incoming(GSocket* listener, GIOCondition, gpointer self) {
  // One connection per turn of the loop, so that requests on the open ones go on meanwhile.
  static_cast<ConnectionPool*>(self)->accept_from(listener);
  return G_SOURCE_CONTINUE;
}

std::size_t ConnectionPool::open_count() const {
  return static_cast<std::size_t>(
      std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) { return !c.closing; }));
}

void ConnectionPool::accept_from(GSocket* listener) {
  if (connections_.size() >= limits_.max_connections + kClosingSlack) {
    stop_accepting();  // resumed when a closing connection has gone
    return;
  }
  g_autoptr(GError) error = nullptr;
  GSocket* socket = g_socket_accept(listener, nullptr, &error);
  if (!socket) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      if (!accept_failing_) {
        std::fprintf(stderr, "Page server: %s; trying again\n", error->message);
        std::fflush(stderr);
      }
      accept_failing_ = true;
      retry_later();
    }
    return;
  }
  accept_failing_ = false;
  if (open_count() >= limits_.max_connections) {
    auto oldest = std::min_element(connections_.begin(), connections_.end(), [](const Connection& a, const Connection& b) {
      if (a.closing != b.closing) return !a.closing;
      return a.last_activity < b.last_activity;
    });
    if (oldest != connections_.end() && !oldest->closing) shut_down(*oldest);
  }
  hand_over(socket);
}

void ConnectionPool::hand_over(GSocket* socket) {
  g_autoptr(GSocketAddress) local = g_socket_get_local_address(socket, nullptr);
  g_autoptr(GSocketAddress) remote = g_socket_get_remote_address(socket, nullptr);
  if (!local || !remote) {  // the peer has already gone (reset before the accept)
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    return;
  }
  // From here the HTTP server holds the stream; we learn of its end through the weak reference.
  g_autoptr(GSocketConnection) stream = g_socket_connection_factory_create_connection(socket);
  GSocketAddress* peer = static_cast<GSocketAddress*>(g_steal_pointer(&remote));  // the connection's now
  connections_.push_back({stream, socket, peer, Clock::now()});
  g_object_weak_ref(G_OBJECT(stream), &ConnectionPool::on_stream_gone, this);
  if (!soup_server_accept_iostream(server_, G_IO_STREAM(stream), local, peer, nullptr))
    g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
}

void ConnectionPool::shut_down(Connection& connection) {
  // The HTTP server sees the end of the stream and lets the connection go.
  g_socket_shutdown(connection.socket, TRUE, TRUE, nullptr);
  connection.closing = true;
}

void ConnectionPool::sweep_idle() {
  const auto now = Clock::now();
  for (Connection& c : connections_)
    if (!c.closing && now - c.last_activity >= limits_.idle_timeout) shut_down(c);
}

void ConnectionPool::on_stream_gone(gpointer data, GObject* stream) {
  auto* self = static_cast<ConnectionPool*>(data);
  auto gone = std::find_if(self->connections_.begin(), self->connections_.end(),
                           [stream](const Connection& c) { return G_OBJECT(c.stream) == stream; });
  if (gone == self->connections_.end()) return;
  g_socket_close(gone->socket, nullptr);
  g_object_unref(gone->socket);
  g_object_unref(gone->peer);
  self->connections_.erase(gone);
  if (!self->retry_) self->start_accepting();
}

}  // namespace tessellon
