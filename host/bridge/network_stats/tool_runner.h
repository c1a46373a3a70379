#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tessellon::bridge::network_stats {

struct ToolRun {
  int spawn_error = 0;     // errno when the program could not be started, else 0
  std::string output;      // its standard output, as far as it got
  bool timed_out = false;  // it was killed after the time limit
};

using ToolDone = std::function<void(ToolRun)>;

// Starts program, looked up in search_path (colon-separated, like PATH) unless it
// holds a "/", with args after argv[0]; stdin is /dev/null, stderr is dropped.
// Returns at once: the program is watched from the caller's thread-default main
// context, and done is called there exactly once when it has ended, or past the
// timeout after its process group was killed. A program that cannot be started
// is reported before start_tool returns. Output beyond 16 MiB is dropped.
void start_tool(const std::string& program, const std::vector<std::string>& args, const std::string& search_path,
                std::chrono::milliseconds timeout, ToolDone done);

// PATH of this process, or the system's default search path when it is unset.
std::string executable_search_path();

}  // namespace tessellon::bridge::network_stats
