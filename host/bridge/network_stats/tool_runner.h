#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tessellon::bridge::network_stats {

struct ToolRun {
  int spawn_error = 0;     // errno when the program could not be started, else 0
  std::string output;      // its standard output, as far as it got
  bool timed_out = false;  // it was killed after the time limit
};

// Runs program, looked up in search_path (colon-separated, like PATH) unless it
// holds a "/", with args after argv[0]; stdin is /dev/null, stderr is dropped.
// Waits for it to end; past the timeout its process group is killed. Output
// beyond 16 MiB is dropped.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args,
                 const std::string& search_path, std::chrono::milliseconds timeout);

// PATH of this process, or the system's default search path when it is unset.
std::string executable_search_path();

}  // namespace tessellon::bridge::network_stats
