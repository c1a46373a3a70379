#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/network_stats/tool_runner.h"

namespace tessellon::bridge {
namespace {

bool holds_nettop(const std::filesystem::path& dir) {
  const std::string tool = (dir / "nettop").string();
  struct stat info {};
  return stat(tool.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(tool.c_str(), X_OK) == 0;
}

}  // namespace

void prefer_bundled_tools(const std::string& host_exe_dir) {
  if (host_exe_dir.empty()) return;
  const std::filesystem::path base(host_exe_dir);
  for (const std::filesystem::path& candidate : {base, base / ".." / "libexec" / "tessellon"}) {
    if (!holds_nettop(candidate)) continue;
    const std::string dir = std::filesystem::weakly_canonical(candidate).string();
    const std::string path = network_stats::executable_search_path();
    if (path == dir || path.starts_with(dir + ":")) return;
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    return;
  }
}

}  // namespace tessellon::bridge
