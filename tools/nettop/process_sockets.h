#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tcp_diag.h"

namespace tessellon::nettop {

struct ProcessSockets {
  pid_t pid = 0;
  std::vector<std::uint64_t> inodes;  // distinct sockets of any kind among its open fds
};

struct ProcessTraffic {
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::size_t sockets = 0;  // how many of the process's sockets are TCP sockets of the table
};

// The process's sockets that are TCP sockets of the table, with their counters.
std::unordered_map<std::uint64_t, SocketBytes> tcp_sockets_of(const ProcessSockets& process, const SocketTable& table);

// Sums the counters of a process's TCP sockets.
ProcessTraffic tally(const ProcessSockets& process, const SocketTable& table);

// Reads processes under a proc file system root ("/proc" outside tests).
class ProcessScanner {
 public:
  explicit ProcessScanner(const std::string& proc_root);
  ~ProcessScanner();
  ProcessScanner(const ProcessScanner&) = delete;
  ProcessScanner& operator=(const ProcessScanner&) = delete;

  bool ok() const { return root_fd_ >= 0; }

  // Every process whose fd list is readable and that holds a socket, in the
  // order the proc root lists them.
  std::vector<ProcessSockets> all() const;

  // One process, even without sockets; nothing when it does not exist or its
  // fd list cannot be read (errno tells which).
  std::optional<ProcessSockets> one(pid_t pid) const;

  // The executable's file name, else comm; never holds a comma or line break.
  std::string name_of(pid_t pid) const;

  // When the process started, in clock ticks after boot: with the pid, it names one
  // process for its whole life, as pids are reused. Nothing when it does not exist.
  std::optional<std::uint64_t> start_time(pid_t pid) const;

 private:
  bool read_sockets(const char* pid_dir, ProcessSockets& process) const;

  int root_fd_;
};

}  // namespace tessellon::nettop
