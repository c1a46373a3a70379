#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gio/gio.h>

namespace tessellon {

// Listening, non-blocking sockets on both loopback addresses of "localhost" (127.0.0.1, and
// ::1 where the system has IPv6) at one port.
class LoopbackListener {
 public:
  LoopbackListener() = default;
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Port 0 picks a free port for both. Returns the system's error text, empty on success.
  std::string bind(std::uint16_t port);

  const std::vector<GSocket*>& sockets() const { return sockets_; }
  std::uint16_t port() const { return port_; }

 private:
  std::vector<GSocket*> sockets_;
  std::uint16_t port_ = 0;
};

}  // namespace tessellon
