#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/page_recovery/load_stall_policy.h"
#include "app/page_recovery/page_loss_policy.h"
#include "app/page_recovery/recovery_limits.h"
#include "app/web_engine/main_frame_admission.h"
#include "gobject/gobject_handles.h"

namespace tessellon {

// Brings the page back when its web process ends: loads it again from its home address, or,
// when it ended again soon after a reload, shows a small native notice with a button that
// reloads. A load of its own that commits no document within a time limit is started once more,
// and the notice shown when that one stalls too. The reason goes to standard error.
class PageRecovery {
 public:
  // on_page_lost runs before the page is loaded again (the bridge renews its secret there). Each
  // load is announced to `admission` first.
  PageRecovery(WebKitWebView* view, MainFrameAdmission& admission, const RecoveryLimits& limits,
               std::function<void()> on_page_lost);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // The view and the notice, one shown at a time: the window's child.
  GtkWidget* widget() const { return stack_.get(); }

  // Loads this address now and after every loss.
  void load_home(std::string home);

  // Loads the home address again, as the host's own load.
  void reload_home() { reload(); }

  // The document of the host's latest load has committed: that load is no longer watched.
  void on_load_committed();

  // Ends a web process whose page stopped answering at `since`, and recovers as from a crash;
  // "soon after a reload" counts from `since`, so a page that hangs each time it loads stops too.
  void end_hung_process(PageLossPolicy::Clock::time_point since);

 private:
  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_reload_clicked(GtkButton*, gpointer self);
  static gboolean on_commit_overdue(gpointer self);
  void reload();
  void load(bool retry);
  void show_notice();
  void stop_watching_load();

  WebKitWebView* view_;
  MainFrameAdmission& admission_;
  std::string home_;
  std::function<void()> on_page_lost_;
  std::chrono::seconds commit_limit_;
  PageLossPolicy policy_;
  LoadStallPolicy stall_policy_;
  guint commit_deadline_ = 0;  // the source that fires when the latest load is overdue
  std::optional<PageLossPolicy::Clock::time_point> hung_since_;
  ObjectRef<GtkWidget> stack_;
  GtkWidget* reload_button_;
  std::vector<SignalConnection> signals_;
};

}  // namespace tessellon
