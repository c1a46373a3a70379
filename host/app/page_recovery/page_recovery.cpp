#include "app/page_recovery/page_recovery.h"

#include <cstdio>

namespace tessellon {
namespace {

constexpr const char* kPageChild = "page";
constexpr const char* kNoticeChild = "stopped";

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the API";
  }
  return "ended";
}

// A label and a button, centred in the window.
GtkWidget* stopped_notice(GtkWidget** reload_button) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("The page stopped unexpectedly"), FALSE, FALSE, 0);
  *reload_button = gtk_button_new_with_label("Reload");
  gtk_widget_set_halign(*reload_button, GTK_ALIGN_CENTER);
  gtk_box_pack_start(GTK_BOX(box), *reload_button, FALSE, FALSE, 0);
  return box;
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, MainFrameAdmission& admission, const RecoveryLimits& limits,
                           std::function<void()> on_page_lost)
    : view_(view),
      admission_(admission),
      on_page_lost_(std::move(on_page_lost)),
      commit_limit_(limits.commit_limit),
      policy_(limits),
      stack_(gtk_stack_new()) {
  gtk_stack_add_named(GTK_STACK(stack_.get()), GTK_WIDGET(view_), kPageChild);
  gtk_stack_add_named(GTK_STACK(stack_.get()), stopped_notice(&reload_button_), kNoticeChild);
  gtk_stack_set_visible_child_name(GTK_STACK(stack_.get()), kPageChild);
  signals_.emplace_back(view_, "web-process-terminated", G_CALLBACK(&PageRecovery::on_terminated), this);
  signals_.emplace_back(reload_button_, "clicked", G_CALLBACK(&PageRecovery::on_reload_clicked), this);
}

PageRecovery::~PageRecovery() { stop_watching_load(); }

void PageRecovery::load_home(std::string home) {
  home_ = std::move(home);
  load(/*retry=*/false);
}

void PageRecovery::load(bool retry) {
  if (!retry) stall_policy_.on_load_started();
  admission_.expect(home_);
  webkit_web_view_load_uri(view_, home_.c_str());
  stop_watching_load();
  commit_deadline_ = g_timeout_add_seconds(static_cast<guint>(commit_limit_.count()),
                                           &PageRecovery::on_commit_overdue, this);
}

void PageRecovery::on_load_committed() {
  stall_policy_.on_committed();
  stop_watching_load();
}

void PageRecovery::stop_watching_load() {
  if (commit_deadline_ != 0) g_source_remove(commit_deadline_);
  commit_deadline_ = 0;
}

gboolean PageRecovery::on_commit_overdue(gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  self->commit_deadline_ = 0;
  const auto limit = static_cast<long long>(self->commit_limit_.count());
  if (self->stall_policy_.on_stalled() == LoadStallPolicy::Action::kRetry) {
    std::fprintf(stderr, "The page did not load within %lld s; loading it again: %s\n", limit, self->home_.c_str());
    self->load(/*retry=*/true);
  } else {
    std::fprintf(stderr, "The page did not load within %lld s again; showing \"The page stopped unexpectedly\": %s\n", limit,
                 self->home_.c_str());
    // The notice stands for the page: a late answer must not slip in behind it.
    webkit_web_view_stop_loading(self->view_);
    self->show_notice();
  }
  return G_SOURCE_REMOVE;
}

void PageRecovery::end_hung_process(PageLossPolicy::Clock::time_point since) {
  hung_since_ = since;
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::reload() {
  gtk_stack_set_visible_child_name(GTK_STACK(stack_.get()), kPageChild);
  load(/*retry=*/false);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void PageRecovery::show_notice() {
  stop_watching_load();
  gtk_stack_set_visible_child_name(GTK_STACK(stack_.get()), kNoticeChild);
  gtk_widget_grab_focus(reload_button_);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  // Whatever the old page still had in flight must not command the host.
  if (self->on_page_lost_) self->on_page_lost_();
  const auto lost_at = self->hung_since_.value_or(PageLossPolicy::Clock::now());
  const char* what = self->hung_since_ ? "stopped answering" : reason_text(reason);
  self->hung_since_.reset();
  if (self->policy_.on_page_lost(lost_at) == PageLossPolicy::Action::kReload) {
    std::fprintf(stderr, "The page's web process %s; loading the page again\n", what);
    self->reload();
    return;
  }
  std::fprintf(stderr, "The page's web process %s again within %lld s of a reload; showing \"The page stopped unexpectedly\"\n",
               what, static_cast<long long>(self->policy_.crash_loop_window().count()));
  self->show_notice();
}

void PageRecovery::on_reload_clicked(GtkButton*, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  self->policy_.on_reload(PageLossPolicy::Clock::now());
  self->reload();
}

}  // namespace tessellon
