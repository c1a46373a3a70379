#include "app/page_recovery/load_stall_policy.h"

namespace tessellon {

LoadStallPolicy::Action LoadStallPolicy::on_stalled() {
  if (retried_) return Action::kStop;
  retried_ = true;
  return Action::kRetry;
}

}  // namespace tessellon
