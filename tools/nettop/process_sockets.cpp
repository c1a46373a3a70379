#include "process_sockets.h"

#include "saturating.h"
#include "unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

namespace tessellon::nettop {
namespace {

// Calls visit(name) for each entry of an open directory other than "." and
// "..". Raw getdents64 spares the fstat and allocation of opendir, which add
// up over a few hundred processes.
template <typename Visit>
void for_each_entry(int dir_fd, Visit visit) {
  alignas(dirent64) char buffer[16 * 1024];
  // The kernel fills the buffer while the next entry fits, so a reply leaving
  // room for a longest entry was the last one: no extra call to hear so.
  constexpr std::size_t longest_entry = offsetof(dirent64, d_name) + NAME_MAX + 1 + alignof(dirent64);
  for (;;) {
    ssize_t length = getdents64(dir_fd, buffer, sizeof buffer);
    if (length <= 0) return;
    for (ssize_t offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      if (entry->d_name[0] != '.') visit(entry->d_name);
    }
    if (sizeof buffer - static_cast<std::size_t>(length) >= longest_entry) return;
  }
}

bool is_pid(const char* name) {
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return *name != '\0';
}

// The inode of a "socket:[INODE]" fd link, or nothing for any other target.
std::optional<std::uint64_t> socket_inode(std::string_view link) {
  constexpr std::string_view prefix = "socket:[";
  if (!link.starts_with(prefix) || !link.ends_with(']')) return std::nullopt;
  std::uint64_t inode = 0;
  const char* first = link.data() + prefix.size();
  const char* last = link.data() + link.size() - 1;
  auto [ptr, ec] = std::from_chars(first, last, inode);
  if (ec != std::errc{} || ptr != last || first == last) return std::nullopt;
  return inode;
}

// Commas and line breaks would break the CSV line.
std::string printable(std::string name) {
  std::replace_if(name.begin(), name.end(), [](char c) { return c == ',' || c == '\n' || c == '\r'; }, '_');
  return name;
}

}  // namespace

std::unordered_map<std::uint64_t, SocketBytes> tcp_sockets_of(const ProcessSockets& process, const SocketTable& table) {
  std::unordered_map<std::uint64_t, SocketBytes> sockets;
  for (std::uint64_t inode : process.inodes) {
    auto socket = table.find(inode);
    if (socket != table.end()) sockets.emplace(inode, socket->second);
  }
  return sockets;
}

ProcessTraffic tally(const ProcessSockets& process, const SocketTable& table) {
  ProcessTraffic traffic;
  for (const auto& [inode, bytes] : tcp_sockets_of(process, table)) {
    traffic.bytes_in = saturating_add(traffic.bytes_in, bytes.in);
    traffic.bytes_out = saturating_add(traffic.bytes_out, bytes.out);
    ++traffic.sockets;
  }
  return traffic;
}

ProcessScanner::ProcessScanner(const std::string& proc_root)
    : root_fd_(open(proc_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

ProcessScanner::~ProcessScanner() {
  if (root_fd_ >= 0) close(root_fd_);
}

bool ProcessScanner::read_sockets(const char* pid_dir, ProcessSockets& process) const {
  char path[32];
  std::snprintf(path, sizeof path, "%.20s/fd", pid_dir);
  UniqueFd fds(openat(root_fd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fds.get() < 0) return false;
  char link[64];
  for_each_entry(fds.get(), [&](const char* name) {
    ssize_t length = readlinkat(fds.get(), name, link, sizeof link);
    if (length <= 0) return;
    auto inode = socket_inode(std::string_view(link, static_cast<std::size_t>(length)));
    // dup()ed descriptors of one socket count once
    if (inode && std::find(process.inodes.begin(), process.inodes.end(), *inode) == process.inodes.end())
      process.inodes.push_back(*inode);
  });
  return true;
}

std::vector<ProcessSockets> ProcessScanner::all() const {
  std::vector<ProcessSockets> processes;
  {
    UniqueFd list(openat(root_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (list.get() < 0) return {};
    for_each_entry(list.get(), [&](const char* name) {
      if (!is_pid(name)) return;
      ProcessSockets process;
      std::from_chars(name, name + std::strlen(name), process.pid);
      processes.push_back(std::move(process));
    });
  }
  // Reading the fd links is a few system calls per descriptor: spread the
  // processes over a few threads.
  std::vector<char> readable(processes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < processes.size();)
      readable[i] = read_sockets(std::to_string(processes[i].pid).c_str(), processes[i]);
  };
  const unsigned helpers = std::min(std::max(std::thread::hardware_concurrency(), 1u), 4u) - 1;
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < helpers && i + 1 < processes.size(); ++i) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();

  std::vector<ProcessSockets> found;
  for (std::size_t i = 0; i < processes.size(); ++i)
    if (readable[i] && !processes[i].inodes.empty()) found.push_back(std::move(processes[i]));
  return found;
}

std::optional<ProcessSockets> ProcessScanner::one(pid_t pid) const {
  ProcessSockets process;
  process.pid = pid;
  if (!read_sockets(std::to_string(pid).c_str(), process)) return std::nullopt;
  return process;
}

std::string ProcessScanner::name_of(pid_t pid) const {
  const std::string pid_dir = std::to_string(pid);
  char path[PATH_MAX];
  ssize_t length = readlinkat(root_fd_, (pid_dir + "/exe").c_str(), path, sizeof path);
  if (length > 0) {
    std::string_view exe(path, static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";  // the binary was replaced since the start
    if (exe.ends_with(deleted)) exe.remove_suffix(deleted.size());
    auto slash = exe.rfind('/');
    if (slash != std::string_view::npos) exe.remove_prefix(slash + 1);
    if (!exe.empty()) return printable(std::string(exe));
  }
  // No readable executable link: the kernel's name, cut to 15 bytes.
  std::string comm;
  UniqueFd file(openat(root_fd_, (pid_dir + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() >= 0) {
    ssize_t n = read(file.get(), path, sizeof path);
    if (n > 0) comm.assign(path, static_cast<std::size_t>(n));
  }
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return printable(comm.empty() ? "?" : comm);
}

std::optional<std::uint64_t> ProcessScanner::start_time(pid_t pid) const {
  UniqueFd file(openat(root_fd_, (std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::nullopt;
  char buffer[1024];
  ssize_t n = read(file.get(), buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  std::string_view stat(buffer, static_cast<std::size_t>(n));
  // "PID (COMM) STATE ..." with starttime the 22nd field; COMM may hold spaces and parentheses.
  auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  for (int field = 2; field < 22; ++field) {
    auto space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space + 1);
  }
  std::uint64_t ticks = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
  if (ec != std::errc{} || ptr == rest.data()) return std::nullopt;
  return ticks;
}

}  // namespace tessellon::nettop
