#pragma once

#include <chrono>
#include <optional>

#include "app/page_recovery/recovery_limits.h"

namespace tessellon {

// What to do when the page's web process has ended: load the page again, unless it ended soon
// after the last reload; then stop, so that a page that keeps crashing does not burn the CPU.
class PageLossPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PageLossPolicy(const RecoveryLimits& limits = {}) : crash_loop_window_(limits.crash_loop_window) {}

  enum class Action { kReload, kStop };

  std::chrono::seconds crash_loop_window() const { return crash_loop_window_; }
  // kReload counts as a reload made now.
  Action on_page_lost(Clock::time_point now);
  // A reload the user asked for.
  void on_reload(Clock::time_point now) { last_reload_ = now; }

 private:
  std::chrono::seconds crash_loop_window_;
  std::optional<Clock::time_point> last_reload_;
};

}  // namespace tessellon
