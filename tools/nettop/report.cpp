/*
 * Turns a wall-clock time and one process's totals into CSV text whose columns are those kHeader
 * names.
 */
#include "report.h"

#include <cstdio>

namespace tessellon::nettop {

std::string format_time(const timespec& when) {
  tm local{};
  localtime_r(&when.tv_sec, &local);
  char text[32];
  // Integer division drops what is below a microsecond: 1234567 ns becomes 1234, printed
  // zero-padded as .001234.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06ld", local.tm_hour, local.tm_min, local.tm_sec,
                when.tv_nsec / 1000);
  return text;
}

std::string format_line(const std::string& time, const std::string& name, pid_t pid, const ProcessTraffic& traffic) {
  return time + "," + name + "." + std::to_string(pid) + ",,," + std::to_string(traffic.bytes_in) +
         "," + std::to_string(traffic.bytes_out) + "\n";
}

}  // namespace tessellon::nettop
