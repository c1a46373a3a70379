#pragma once

// The statistics commands with their surroundings made explicit, for tests.

#include <sys/types.h>

#include <chrono>
#include <string>

#include "bridge/command_result.h"

namespace tessellon::bridge::network_stats {

struct StatsEnvironment {
  pid_t host_pid;
  std::string search_path;  // where nettop is looked up, like PATH
  std::string proc_root;    // for the ancestry of web engine helpers
  std::chrono::milliseconds timeout;
};

// This process, its PATH, /proc and a few seconds for the tool.
StatsEnvironment host_environment();

// Each starts the tool and answers through done on the caller's main context once it has ended.
void host_network_stats(const StatsEnvironment& environment, ReplyCallback done);
void program_network_stats(const StatsEnvironment& environment, ReplyCallback done);

}  // namespace tessellon::bridge::network_stats
