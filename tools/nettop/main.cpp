// Per-process TCP byte counters of the current user's processes, as CSV.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "options.h"
#include "process_sockets.h"
#include "report.h"
#include "socket_memory.h"
#include "state_file.h"
#include "tcp_diag.h"

namespace {

using namespace tessellon::nettop;

struct Dump {
  SocketTable table;
  std::string error;
  bool ok = false;
};

// Prints one sample; returns false when it could not be taken in full.
bool sample(const Options& options, const ProcessScanner& scanner) {
  // The kernel-side dumps run while this thread reads /proc.
  Dump v4, v6;
  std::thread v4_thread([&] { v4.ok = dump_tcp_sockets(AF_INET, v4.table, v4.error); });
  std::thread v6_thread([&] { v6.ok = dump_tcp_sockets(AF_INET6, v6.table, v6.error); });

  std::vector<ProcessSockets> processes;
  bool ok = true;
  if (options.pid) {
    if (auto process = scanner.one(*options.pid)) {
      processes.push_back(std::move(*process));
    } else {
      std::fprintf(stderr, "nettop: process %d: %s\n", static_cast<int>(*options.pid),
                   errno == ENOENT ? "no such process" : std::strerror(errno));
      ok = false;
    }
  } else {
    processes = scanner.all();
  }
  v4_thread.join();
  v6_thread.join();
  for (const Dump* dump : {&v4, &v6}) {
    if (dump->ok) continue;
    std::fprintf(stderr, "nettop: %s\n", dump->error.c_str());
    ok = false;
  }
  SocketTable& table = v4.table;
  table.merge(v6.table);

  // Totals include the sockets each process has closed since the memory first saw it, so
  // that they never fall while the process lives. Without a private runtime directory, a file
  // that is safely ours or its lock within a moment, there is no memory and only open sockets count.
  std::optional<StateFile> state = StateFile::open(user_runtime_dir());
  SocketMemory memory = state ? SocketMemory::parse(state->read()) : SocketMemory();
  auto is_alive = [&](pid_t pid, std::uint64_t start_time) { return scanner.start_time(pid) == start_time; };

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string time = format_time(now);
  std::string out = kHeader;
  auto report = [&](pid_t pid, const ProcessTraffic& traffic) {
    out += format_line(time, scanner.name_of(pid), pid, traffic);
  };
  std::vector<pid_t> seen;
  for (const ProcessSockets& process : processes) {
    auto open_sockets = tcp_sockets_of(process, table);
    // Most processes have no TCP socket and nothing remembered: spare them the start-time read.
    if (open_sockets.empty() && !memory.processes().contains(process.pid)) {
      if (options.pid) report(process.pid, {});
      continue;
    }
    auto start_time = scanner.start_time(process.pid);
    if (!start_time) continue;  // ended meanwhile
    seen.push_back(process.pid);
    ProcessTraffic traffic = memory.account(process.pid, *start_time, open_sockets);
    if (traffic.sockets == 0 && traffic.bytes_in == 0 && traffic.bytes_out == 0 && !options.pid) continue;
    report(process.pid, traffic);
  }
  memory.forget_ended(is_alive);
  if (!options.pid) {
    // A live process that has closed every socket still has its totals.
    std::vector<pid_t> quiet;
    for (const auto& [pid, remembered] : memory.processes())
      if (std::find(seen.begin(), seen.end(), pid) == seen.end()) quiet.push_back(pid);
    for (pid_t pid : quiet) report(pid, memory.account(pid, memory.processes().at(pid).start_time, {}));
  }
  // A partial socket table would make open sockets look closed: keep the memory as it was.
  if (state && ok) state->write(memory.serialise());
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto options = parse_options(std::vector<std::string>(argv, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "nettop: %s\n%s\n", error.c_str(), kUsage);
    return 2;
  }
  ProcessScanner scanner("/proc");
  if (!scanner.ok()) {
    std::fprintf(stderr, "nettop: cannot open /proc: %s\n", std::strerror(errno));
    return 1;
  }
  bool ok = true;
  for (int i = 0; i < options->samples; ++i) {
    if (i > 0) sleep(1);
    ok = sample(*options, scanner) && ok;
  }
  return ok ? 0 : 1;
}
