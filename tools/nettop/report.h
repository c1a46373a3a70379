#pragma once

#include <ctime>
#include <string>

#include "process_sockets.h"

namespace tessellon::nettop {

inline constexpr const char* kHeader = "time,process,interface,state,bytes_in,bytes_out\n";

// "HH:MM:SS.uuuuuu" in local time.
std::string format_time(const timespec& when);

// One CSV line: time, "name.pid", empty interface and state, the two counters.
std::string format_line(const std::string& time, const std::string& name, pid_t pid, const ProcessTraffic& traffic);

}  // namespace tessellon::nettop
