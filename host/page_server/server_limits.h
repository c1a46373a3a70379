#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tessellon {

// What the page server allows each client: it serves one page, to one web view.
struct ServerLimits {
  std::size_t max_connections = 64;
  std::chrono::milliseconds idle_timeout{10000};  // a connection without progress this long is closed
  std::uint64_t max_body = 64 * 1024;             // request bodies above this get 413 unread
};

}  // namespace tessellon
