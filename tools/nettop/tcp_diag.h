#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tessellon::nettop {

struct SocketBytes {
  std::uint64_t in = 0;   // tcpi_bytes_received
  std::uint64_t out = 0;  // tcpi_bytes_acked
};

// Socket inode -> byte counters of every TCP socket (IPv4 and IPv6, all states)
// in this network namespace.
using SocketTable = std::unordered_map<std::uint64_t, SocketBytes>;

// One sock_diag dump of a family (AF_INET or AF_INET6) into the table. The
// kernel walks its whole connection hash for each dump, which is most of the
// tool's cost, so callers run the two families in parallel. Returns false and
// sets error when the dump fails; the table then holds what was read before.
bool dump_tcp_sockets(int family, SocketTable& table, std::string& error);

}  // namespace tessellon::nettop
