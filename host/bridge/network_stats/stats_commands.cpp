/*
 * Answers the two statistics commands by starting nettop and building the JSON reply in its
 * completion callback. The entry points that take just a callback fill in this process's
 * surroundings and hand over to the versions taking a StatsEnvironment. A tool that can't start
 * gives a refusal; after a start, neither a timeout nor the exit status is considered here, and
 * whatever output arrived is parsed.
 */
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

// The tool normally answers in about 10 ms; this only ends a tool that hangs, so
// that the page's call is answered.
constexpr std::chrono::milliseconds kToolTimeout{5000};

// Error 2, for instance, reads "Failed to run nettop: No such file or directory (os error 2)".
std::string refusal(int error) {
  return "Failed to run nettop: " + std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

StatsEnvironment host_environment() { return {getpid(), executable_search_path(), "/proc", kToolTimeout}; }

void host_network_stats(const StatsEnvironment& environment, ReplyCallback done) {
  // Copied out because the callback may run after environment, a temporary in the entry points
  // below, is gone.
  const pid_t host_pid = environment.host_pid;
  start_tool("nettop", {"-p", std::to_string(host_pid), "-P", "-L", "1", "-x", "-n"}, environment.search_path,
             environment.timeout, [host_pid, done = std::move(done)](ToolRun run) {
               if (run.spawn_error != 0) return done(CommandResult::refuse(refusal(run.spawn_error)));
               done(CommandResult::reply(to_json(own_stats(run.output, host_pid))));
             });
}

void program_network_stats(const StatsEnvironment& environment, ReplyCallback done) {
  start_tool("nettop", {"-P", "-L", "1", "-x", "-n"}, environment.search_path, environment.timeout,
             [host_pid = environment.host_pid, proc_root = environment.proc_root, done = std::move(done)](ToolRun run) {
               if (run.spawn_error != 0) return done(CommandResult::refuse(refusal(run.spawn_error)));
               // Capturing by reference is enough here: program_stats calls this before it returns
               // and does not keep it.
               auto is_host_descendant = [&](pid_t pid) { return descends_from(pid, host_pid, proc_root); };
               // Made an array from the start, so that no matching records yields [] and not null.
               nlohmann::ordered_json records = nlohmann::ordered_json::array();
               for (const NetworkStats& stats : program_stats(run.output, is_host_descendant))
                 records.push_back(to_json(stats));
               done(CommandResult::reply(std::move(records)));
             });
}

}  // namespace network_stats

void get_network_stats(ReplyCallback done) {
  network_stats::host_network_stats(network_stats::host_environment(), std::move(done));
}

void get_all_network_stats(ReplyCallback done) {
  network_stats::program_network_stats(network_stats::host_environment(), std::move(done));
}

}  // namespace tessellon::bridge
