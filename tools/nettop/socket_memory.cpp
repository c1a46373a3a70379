/*
 * Keeps a process's byte totals from falling when its connections close, by carrying the last
 * counts of vanished sockets from run to run. parse rebuilds the map from text, account merges one
 * process's open sockets into it and returns the totals, and serialise writes the text that parse
 * reads. account compares with the sockets stored before, so it has to work on the parsed memory
 * before that is serialised.
 */
#include "socket_memory.h"

#include <charconv>
#include <vector>

#include "saturating.h"

namespace tessellon::nettop {
namespace {

constexpr std::string_view kFirstLine = "tessellon-nettop-memory 1";

// The space-separated unsigned numbers of a line after its one-letter tag, or none.
template <std::size_t N>
bool numbers(std::string_view line, std::uint64_t (&out)[N]) {
  // from_chars accepts no sign for an unsigned value and reports overflow, so such lines fail. The
  // rest must be empty at the end: with N = 3, " 4 10 20" passes and " 4 10 20 5" does not.
  for (std::uint64_t& value : out) {
    if (!line.starts_with(' ')) return false;
    line.remove_prefix(1);
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc{} || ptr == line.data()) return false;
    line.remove_prefix(static_cast<std::size_t>(ptr - line.data()));
  }
  return line.empty();
}

}  // namespace

SocketMemory SocketMemory::parse(std::string_view text) {
  SocketMemory memory;
  if (!text.starts_with(kFirstLine)) return memory;  // another format, or nothing yet
  RememberedProcess* current = nullptr;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with('p')) {
      std::uint64_t fields[4];  // pid, start time, closed in, closed out
      // Cleared first, so that the s lines after a rejected p line are dropped instead of joining
      // the previous process.
      current = nullptr;
      // The upper bound is the largest 32-bit signed value, so the cast to pid_t below keeps the
      // number.
      if (!numbers(line.substr(1), fields) || fields[0] == 0 || fields[0] > 0x7fffffff) continue;
      current = &memory.processes_[static_cast<pid_t>(fields[0])];
      *current = {fields[1], {fields[2], fields[3]}, {}};
    } else if (line.starts_with('s') && current) {
      std::uint64_t fields[3];  // inode, in, out
      if (numbers(line.substr(1), fields)) current->sockets[fields[0]] = {fields[1], fields[2]};
    }
  }
  return memory;
}

std::string SocketMemory::serialise() const {
  std::string text(kFirstLine);
  text += '\n';
  for (const auto& [pid, process] : processes_) {
    // The p line has to come before its s lines, because parse gives each s line to the latest p
    // line.
    text += "p " + std::to_string(pid) + " " + std::to_string(process.start_time) + " " +
            std::to_string(process.closed.in) + " " + std::to_string(process.closed.out) + "\n";
    for (const auto& [inode, bytes] : process.sockets)
      text += "s " + std::to_string(inode) + " " + std::to_string(bytes.in) + " " + std::to_string(bytes.out) + "\n";
  }
  return text;
}

ProcessTraffic SocketMemory::account(pid_t pid, std::uint64_t start_time,
                                     const std::unordered_map<std::uint64_t, SocketBytes>& open_sockets) {
  RememberedProcess& process = processes_[pid];
  if (process.start_time != start_time) process = {start_time, {}, {}};
  // Must run before the stored sockets are replaced below, as it needs their last counts. With 100
  // bytes in at the last run and 30 now under the same inode, 100 moves to closed and the total
  // becomes 130; with 150 now, nothing moves and the total is 150.
  for (const auto& [inode, last] : process.sockets) {
    auto now = open_sockets.find(inode);
    if (now != open_sockets.end() && now->second.in >= last.in && now->second.out >= last.out) continue;
    process.closed.in = saturating_add(process.closed.in, last.in);
    process.closed.out = saturating_add(process.closed.out, last.out);
  }
  process.sockets = open_sockets;

  ProcessTraffic traffic{process.closed.in, process.closed.out, open_sockets.size()};
  for (const auto& [inode, bytes] : open_sockets) {
    traffic.bytes_in = saturating_add(traffic.bytes_in, bytes.in);
    traffic.bytes_out = saturating_add(traffic.bytes_out, bytes.out);
  }
  // Nothing worth keeping: a process without TCP traffic stays out of the file.
  if (process.sockets.empty() && process.closed.in == 0 && process.closed.out == 0) processes_.erase(pid);
  return traffic;
}

void SocketMemory::forget_ended(const std::function<bool(pid_t, std::uint64_t)>& is_alive) {
  std::erase_if(processes_, [&](const auto& entry) { return !is_alive(entry.first, entry.second.start_time); });
}

}  // namespace tessellon::nettop
