#include "app/page_recovery/hang_policy.h"

namespace tessellon {

HangPolicy::Action HangPolicy::on_tick(Clock::time_point now) {
  if (asked_at_) {
    if (waiting_for_user_ || now - *asked_at_ < unanswered_limit_) return Action::kWait;
    asked_at_.reset();
    last_answer_.reset();
    return Action::kEndProcess;
  }
  if (last_answer_ && now - *last_answer_ < probe_every_) return Action::kWait;
  asked_at_ = now;
  return Action::kProbe;
}

void HangPolicy::on_answer() {
  waiting_for_user_ = false;
  if (!asked_at_) return;
  last_answer_ = asked_at_;
  asked_at_.reset();
}

void HangPolicy::on_process_gone() {
  waiting_for_user_ = false;
  asked_at_.reset();
  last_answer_.reset();
}

}  // namespace tessellon
