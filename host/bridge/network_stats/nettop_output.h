#pragma once

// Reading the statistics tool's CSV output.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/network_stats/network_stats.h"

namespace tessellon::bridge::network_stats {

// An optional single "+", one or more ASCII digits, within 64 bits; anything else is 0.
std::uint64_t read_counter(std::string_view field);

// Fields 1, 4 and 5 of every line after the header that has at least six
// comma-separated fields, in line order. Lines end at LF, one CR before it is dropped.
std::vector<NetworkStats> read_tool_lines(std::string_view raw_output);

// The host's own record: the first qualifying line, else zeros named "tessellon.{pid}".
NetworkStats own_stats(std::string_view raw_output, pid_t host_pid);

// Records of the program's processes with traffic: a process column whose
// lower-cased text holds "tessellon" or "com.apple.webki", or a web engine
// helper ("WebKitNetworkProcess.PID", "WebKitWebProcess.PID") for which
// is_host_descendant(PID) holds. Lines with both counters 0 are left out.
std::vector<NetworkStats> program_stats(std::string_view raw_output,
                                        const std::function<bool(pid_t)>& is_host_descendant);

}  // namespace tessellon::bridge::network_stats
