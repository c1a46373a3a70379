#pragma once

#include <chrono>
#include <vector>

#include <gio/gio.h>

#include "page_server/server_limits.h"

typedef struct _SoupServer SoupServer;

namespace tessellon {

// Accepts connections from the listening sockets and hands them to the HTTP server, holding at
// most max_connections: when a new one comes while all are taken, the least recently active is
// closed, so that idle or stalled connections can never lock the page out. A connection without
// progress for idle_timeout is closed. A failed accept (no descriptors left) pauses accepting
// briefly; it never stops it. Lives on the serving thread, whose context must be the thread
// default while it is made.
class ConnectionPool {
 public:
  ConnectionPool(SoupServer* server, const std::vector<GSocket*>& listeners, ServerLimits limits);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // The HTTP server names a connection only by its peer's address.
  // The connection from this peer made progress: it is not idle.
  void touch(GSocketAddress* peer);
  // Hands the connection from this peer over to the caller, who answers and closes it: it no
  // longer counts here. Yields its socket with the pool's reference; null when there is none.
  GSocket* take_over(GSocketAddress* peer);

 private:
  struct Connection {
    GSocketConnection* stream;  // weak: the HTTP server owns it
    GSocket* socket;            // ours, to shut the connection down
    GSocketAddress* peer;       // ours
    std::chrono::steady_clock::time_point last_activity;
    bool closing = false;
  };

  static gboolean on_incoming(GSocket* listener, GIOCondition, gpointer self);
  static void on_stream_gone(gpointer self, GObject* stream);
  void accept_from(GSocket* listener);
  void hand_over(GSocket* socket);
  void shut_down(Connection& connection);
  void sweep_idle();
  void start_accepting();
  void stop_accepting();
  void retry_later();
  std::size_t open_count() const;
  Connection* find(GSocketAddress* peer);

  SoupServer* server_;
  std::vector<GSocket*> listeners_;
  ServerLimits limits_;
  GMainContext* context_;
  std::vector<GSource*> accept_sources_;
  GSource* retry_ = nullptr;
  GSource* sweep_ = nullptr;
  bool accept_failing_ = false;
  std::vector<Connection> connections_;
};

}  // namespace tessellon
