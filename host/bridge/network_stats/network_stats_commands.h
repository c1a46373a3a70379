#pragma once

// The two network statistics commands of the command bridge.

#include <string>

#include "bridge/command_result.h"

namespace tessellon::bridge {

// The tool runs as a child process watched from the UI thread's main loop, which goes on
// serving the window and other commands meanwhile; done answers once it has ended.

// get_network_stats: one NetworkStats record for the host process.
void get_network_stats(ReplyCallback done);

// get_all_network_stats: an array of NetworkStats records of the program's processes.
void get_all_network_stats(ReplyCallback done);

// Puts the directory holding the nettop built with the host first on PATH:
// host_exe_dir itself (build tree, where both land in bin/) or its
// ../libexec/tessellon (installed). Does nothing when neither holds an
// executable nettop. Changes the environment: call before starting threads.
void prefer_bundled_tools(const std::string& host_exe_dir);

}  // namespace tessellon::bridge
