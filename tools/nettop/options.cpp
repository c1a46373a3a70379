/*
 * Turns the argument list into Options in one pass, stopping at the first bad argument. Numeric
 * values go through one strict reader, and a repeated option overwrites its earlier value.
 */
#include "options.h"

#include <charconv>
#include <climits>

namespace tessellon::nettop {
namespace {

// A strictly positive decimal number no larger than max, nothing else.
std::optional<long> read_positive(const std::string& text, long max) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first foreign character, so "12x" leaves ptr short of end; it takes no
  // leading plus or space and reports overflow through ec.
  if (text.empty() || ec != std::errc{} || ptr != end || value <= 0 || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-P" || arg == "-x" || arg == "-n") continue;  // our only output mode: per process, raw numbers
    if (arg == "-p" || arg == "-L") {
      if (i + 1 == args.size()) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
      }
      // Takes the next argument whatever it looks like: "-p -L" fails with "-L" as an invalid
      // process id.
      const std::string& value = args[++i];
      if (arg == "-p") {
        auto pid = read_positive(value, INT_MAX);
        if (!pid) {
          error = "invalid process id: " + value;
          return std::nullopt;
        }
        // The INT_MAX limit keeps this narrowing from changing the value.
        options.pid = static_cast<pid_t>(*pid);
      } else {
        auto samples = read_positive(value, INT_MAX);
        if (!samples) {
          error = "invalid sample count: " + value;
          return std::nullopt;
        }
        options.samples = static_cast<int>(*samples);
      }
      continue;
    }
    error = "unknown option: " + arg;
    return std::nullopt;
  }
  return options;
}

}  // namespace tessellon::nettop
