#include "bridge/network_stats/stats_commands.h"

#include <unistd.h>

#include <cstring>

#include "bridge/network_stats/nettop_output.h"
#include "bridge/network_stats/network_stats_commands.h"
#include "bridge/network_stats/process_ancestry.h"
#include "bridge/network_stats/tool_runner.h"

namespace tessellon::bridge {
namespace network_stats {
namespace {

// The tool normally answers in about 10 ms; this only guards the UI thread
// against a tool that hangs.
constexpr std::chrono::milliseconds kToolTimeout{5000};

std::string refusal(int error) {
  return "Failed to run nettop: " + std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

StatsEnvironment host_environment() { return {getpid(), executable_search_path(), "/proc", kToolTimeout}; }

CommandResult host_network_stats(const StatsEnvironment& environment) {
  ToolRun run = run_tool("nettop", {"-p", std::to_string(environment.host_pid), "-P", "-L", "1", "-x", "-n"},
                         environment.search_path, environment.timeout);
  if (run.spawn_error != 0) return CommandResult::refuse(refusal(run.spawn_error));
  return CommandResult::reply(to_json(own_stats(run.output, environment.host_pid)));
}

CommandResult program_network_stats(const StatsEnvironment& environment) {
  ToolRun run = run_tool("nettop", {"-P", "-L", "1", "-x", "-n"}, environment.search_path, environment.timeout);
  if (run.spawn_error != 0) return CommandResult::refuse(refusal(run.spawn_error));
  auto is_host_descendant = [&](pid_t pid) {
    return descends_from(pid, environment.host_pid, environment.proc_root);
  };
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const NetworkStats& stats : program_stats(run.output, is_host_descendant)) records.push_back(to_json(stats));
  return CommandResult::reply(std::move(records));
}

}  // namespace network_stats

CommandResult get_network_stats() { return network_stats::host_network_stats(network_stats::host_environment()); }

CommandResult get_all_network_stats() {
  return network_stats::program_network_stats(network_stats::host_environment());
}

}  // namespace tessellon::bridge
