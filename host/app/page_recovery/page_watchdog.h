#pragma once

#include <functional>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/page_recovery/hang_policy.h"
#include "gobject/gobject_handles.h"

namespace tessellon {

// Watches that the page's web process still runs its main thread: every few seconds it evaluates
// a trivial script in a world of its own (the page's scripts never see it), and reports a hang
// when one stays unanswered past the limit. A process that crashes is the recovery's business.
class PageWatchdog {
 public:
  // Called with the time the unanswered script was sent, where the hang began.
  using Hung = std::function<void(HangPolicy::Clock::time_point since)>;

  PageWatchdog(WebKitWebView* view, const RecoveryLimits& limits, Hung on_hung);
  ~PageWatchdog();
  PageWatchdog(const PageWatchdog&) = delete;
  PageWatchdog& operator=(const PageWatchdog&) = delete;

 private:
  static gboolean on_tick(gpointer self);
  static void on_answer(GObject* view, GAsyncResult* result, gpointer self);
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  void ask();
  void forget_question();

  WebKitWebView* view_;
  Hung on_hung_;
  RecoveryLimits limits_;
  HangPolicy policy_;
  // The outstanding question, let go of (owner cleared) when its answer no longer matters, so that
  // a late answer never reaches a watchdog that is gone.
  struct Question;
  Question* question_ = nullptr;
  guint tick_source_ = 0;
  std::vector<SignalConnection> signals_;
};

}  // namespace tessellon
