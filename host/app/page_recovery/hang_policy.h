#pragma once

#include <chrono>
#include <optional>

#include "app/page_recovery/recovery_limits.h"

namespace tessellon {

// Tells a web process that is merely busy from one that has stopped: the host asks the page a
// trivial question every probe_every, and a question left unanswered for unanswered_limit means
// the process's main thread is stuck (a deadlock inside the engine leaves the window frozen for
// good).
class HangPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  explicit HangPolicy(const RecoveryLimits& limits = {})
      : probe_every_(limits.probe_every), unanswered_limit_(limits.unanswered_limit) {}

  enum class Action { kWait, kProbe, kEndProcess };

  // At every tick of the watch: kProbe sends a question now; kEndProcess says the process has
  // not answered the last one for the limit (and forgets it, so the next process starts clean).
  Action on_tick(Clock::time_point now);
  // The outstanding question was answered, with a result or an error.
  void on_answer();
  // The page opened a script dialog (alert, confirm, prompt, leave-page): its main thread now
  // waits for the user, for as long as the user takes; no question is held against it until
  // the next answer comes.
  void on_dialog_shown() { waiting_for_user_ = true; }
  // The web process ended: its outstanding question will never be answered.
  void on_process_gone();
  // When the unanswered question was asked: where a hang began.
  std::optional<Clock::time_point> asked_at() const { return asked_at_; }

 private:
  std::chrono::seconds probe_every_;
  std::chrono::seconds unanswered_limit_;
  std::optional<Clock::time_point> asked_at_;
  std::optional<Clock::time_point> last_answer_;
  bool waiting_for_user_ = false;
};

}  // namespace tessellon
