#include "app/page_recovery/page_loss_policy.h"

namespace tessellon {

PageLossPolicy::Action PageLossPolicy::on_page_lost(Clock::time_point now) {
  if (last_reload_ && now - *last_reload_ < crash_loop_window_) return Action::kStop;
  last_reload_ = now;
  return Action::kReload;
}

}  // namespace tessellon
