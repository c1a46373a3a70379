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

CommandResult host_network_stats(const StatsEnvironment& environment);
CommandResult program_network_stats(const StatsEnvironment& environment);

}  // namespace tessellon::bridge::network_stats
