#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tessellon::bridge {

// Lets at most kMaxStarts programs start in any one second, so that a script that calls the
// opener in a loop cannot flood the desktop with browser windows.
class OpenRateLimit {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxStarts = 3;
  static constexpr std::chrono::seconds kWindow{1};

  // True, and counted, when a start is allowed now.
  bool try_start(Clock::time_point now);

 private:
  std::deque<Clock::time_point> starts_;  // the allowed starts of the last window, oldest first
};

}  // namespace tessellon::bridge
