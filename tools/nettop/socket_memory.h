#pragma once

// What the tool remembers between its runs: each process's TCP sockets as last seen,
// and the counts of those it has closed since. A socket's counters vanish with it, so
// without this memory a process's totals would fall whenever it closes a connection.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "process_sockets.h"
#include "tcp_diag.h"

namespace tessellon::nettop {

struct RememberedProcess {
  std::uint64_t start_time = 0;  // tells a reused pid from the process remembered
  SocketBytes closed;            // sums of the sockets it had and has closed since
  std::unordered_map<std::uint64_t, SocketBytes> sockets;  // inode -> counters at the last run
};

class SocketMemory {
 public:
  // Reads what serialise wrote; lines it cannot read are left out.
  static SocketMemory parse(std::string_view text);
  std::string serialise() const;

  // The process's totals now: its open TCP sockets plus those it has closed since it was
  // first seen. A socket gone since the last run, or one whose counters went down (an inode
  // reused), adds its last counts to the closed sums. Remembers the open sockets.
  ProcessTraffic account(pid_t pid, std::uint64_t start_time,
                         const std::unordered_map<std::uint64_t, SocketBytes>& open_sockets);

  // Forgets every process for which is_alive(pid, start_time) is false.
  void forget_ended(const std::function<bool(pid_t, std::uint64_t)>& is_alive);

  const std::map<pid_t, RememberedProcess>& processes() const { return processes_; }

 private:
  std::map<pid_t, RememberedProcess> processes_;
};

}  // namespace tessellon::nettop
