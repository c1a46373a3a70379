#pragma once

namespace tessellon {

// What to do about a load of the host's own (the first document, the page, a reload) that has
// not committed a document within the commit limit: nothing else would ever end it, and the window
// would stay blank with every process idle. The load is started once more; when that one stalls
// too, the host stops and shows its notice rather than retrying for ever.
class LoadStallPolicy {
 public:
  enum class Action { kRetry, kStop };

  // The host started a load for a reason of its own (not a retry): it gets its own retry.
  void on_load_started() { retried_ = false; }
  // The load committed a document: a later stall is a new one.
  void on_committed() { retried_ = false; }
  // The load has not committed within the limit. kRetry counts as the retry made now.
  Action on_stalled();

 private:
  bool retried_ = false;
};

}  // namespace tessellon
