#pragma once

#include <chrono>

namespace tessellon {

// How long the host waits before it calls the page lost: a probe left unanswered, a load that
// commits nothing, a loss soon after a reload. The defaults are the product's; the automation
// flavour may shorten them so that tests of recovery need not wait them out.
struct RecoveryLimits {
  std::chrono::seconds probe_every{5};
  // A busy main thread still answers within a second or two, so the limit is generous.
  std::chrono::seconds unanswered_limit{30};
  // Far beyond any start seen on a loaded machine; a load this late is not coming.
  std::chrono::seconds commit_limit{30};
  std::chrono::seconds crash_loop_window{30};
};

}  // namespace tessellon
