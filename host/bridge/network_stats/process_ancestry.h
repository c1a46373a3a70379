#pragma once

#include <sys/types.h>

#include <string>

namespace tessellon::bridge::network_stats {

// Whether ancestor is among pid's parents, grandparents and so on, following
// the parent ids in PROC_ROOT/PID/stat. A missing or unreadable entry ends the walk.
bool descends_from(pid_t pid, pid_t ancestor, const std::string& proc_root = "/proc");

}  // namespace tessellon::bridge::network_stats
