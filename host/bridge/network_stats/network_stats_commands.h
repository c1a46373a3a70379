#pragma once

// The two network statistics commands of the command bridge.

#include <string>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// get_network_stats: one NetworkStats record for the host process.
CommandResult get_network_stats();

// get_all_network_stats: an array of NetworkStats records of the program's processes.
CommandResult get_all_network_stats();

// Puts the directory holding the nettop built with the host first on PATH:
// host_exe_dir itself (build tree, where both land in bin/) or its
// ../libexec/tessellon (installed). Does nothing when neither holds an
// executable nettop. Changes the environment: call before starting threads.
void prefer_bundled_tools(const std::string& host_exe_dir);

}  // namespace tessellon::bridge
