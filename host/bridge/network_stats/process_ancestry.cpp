#include "bridge/network_stats/process_ancestry.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tessellon::bridge::network_stats {
namespace {

std::optional<pid_t> parent_of(pid_t pid, const std::string& proc_root) {
  std::ifstream file(proc_root + "/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // "PID (COMM) STATE PPID ..."; COMM may itself hold spaces and parentheses.
  auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(rest >> state >> parent)) return std::nullopt;
  return parent;
}

}  // namespace

bool descends_from(pid_t pid, pid_t ancestor, const std::string& proc_root) {
  // Bounded so that a looping tree (a fake one, or pids reused mid-walk) cannot hang us.
  for (int depth = 0; depth < 1024 && pid > 0; ++depth) {
    auto parent = parent_of(pid, proc_root);
    if (!parent) return false;
    if (*parent == ancestor) return true;
    pid = *parent;
  }
  return false;
}

}  // namespace tessellon::bridge::network_stats
