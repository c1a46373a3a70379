/*
 * Counts starts in a sliding window.
 */
#include "bridge/url_opener/open_rate_limit.h"

namespace tessellon::bridge {

bool OpenRateLimit::try_start(Clock::time_point now) {
  while (!starts_.empty() && now - starts_.front() >= kWindow) starts_.pop_front();
  // Refused calls are not recorded, so repeated attempts do not lengthen the wait.
  if (starts_.size() >= kMaxStarts) return false;
  starts_.push_back(now);
  return true;
}

}  // namespace tessellon::bridge
