#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::nettop {

struct Options {
  std::optional<pid_t> pid;  // -p: report this one process only
  int samples = 1;           // -L: number of samples, one second apart
};

inline constexpr const char* kUsage = "usage: nettop [-p PID] [-P] [-L N] [-x] [-n]";

// Parses the command line (args[0] is the program name). On failure returns
// nothing and sets error to a one-line reason.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);

}  // namespace tessellon::nettop
