#include "page_server/loopback_listener.h"

namespace tessellon {
namespace {

// Room for a burst of connections to wait in the kernel while the server is busy.
constexpr int kListenBacklog = 512;

GSocket* listen_on(GSocketFamily family, std::uint16_t port, GError** error) {
  g_autoptr(GSocket) socket = g_socket_new(family, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, error);
  if (!socket) return nullptr;
  g_socket_set_blocking(socket, FALSE);
  g_socket_set_listen_backlog(socket, kListenBacklog);
  g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(family);
  g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, port);
  if (!g_socket_bind(socket, address, TRUE, error) || !g_socket_listen(socket, error)) return nullptr;
  return static_cast<GSocket*>(g_steal_pointer(&socket));
}

std::uint16_t bound_port(GSocket* socket) {
  g_autoptr(GSocketAddress) address = g_socket_get_local_address(socket, nullptr);
  if (!address) return 0;
  return static_cast<std::uint16_t>(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(address)));
}

}  // namespace

LoopbackListener::~LoopbackListener() {
  for (GSocket* socket : sockets_) {
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
  }
}

std::string LoopbackListener::bind(std::uint16_t port) {
  g_autoptr(GError) error = nullptr;
  GSocket* v4 = listen_on(G_SOCKET_FAMILY_IPV4, port, &error);
  if (!v4) return error->message;
  port_ = bound_port(v4);
  sockets_.push_back(v4);
  // The same port on ::1, where "localhost" resolves first; a system without IPv6 has only v4.
  if (GSocket* v6 = listen_on(G_SOCKET_FAMILY_IPV6, port_, &error)) {
    sockets_.push_back(v6);
    return {};
  }
  // Another program on ::1 would get the page's requests: that is a failed bind. Any other
  // failure means the system offers no IPv6 loopback, and 127.0.0.1 alone serves.
  if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE)) return {};
  return error->message;
}

}  // namespace tessellon
