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

PageRecovery::PageRecovery(WebKitWebView* view, MainFrameAdmission& admission, std::function<void()> on_page_lost)
    : view_(view), admission_(admission), on_page_lost_(std::move(on_page_lost)), stack_(gtk_stack_new()) {
  gtk_stack_add_named(GTK_STACK(stack_.get()), GTK_WIDGET(view_), kPageChild);
  gtk_stack_add_named(GTK_STACK(stack_.get()), stopped_notice(&reload_button_), kNoticeChild);
  gtk_stack_set_visible_child_name(GTK_STACK(stack_.get()), kPageChild);
  signals_.emplace_back(view_, "web-process-terminated", G_CALLBACK(&PageRecovery::on_terminated), this);
  signals_.emplace_back(reload_button_, "clicked", G_CALLBACK(&PageRecovery::on_reload_clicked), this);
}

void PageRecovery::load_home(std::string home) {
  home_ = std::move(home);
  admission_.expect(home_);
  webkit_web_view_load_uri(view_, home_.c_str());
}

void PageRecovery::end_hung_process(PageLossPolicy::Clock::time_point since) {
  hung_since_ = since;
  webkit_web_view_terminate_web_process(view_);
}

void PageRecovery::reload() {
  gtk_stack_set_visible_child_name(GTK_STACK(stack_.get()), kPageChild);
  admission_.expect(home_);
  webkit_web_view_load_uri(view_, home_.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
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
               what, static_cast<long long>(PageLossPolicy::kCrashLoopWindow.count()));
  gtk_stack_set_visible_child_name(GTK_STACK(self->stack_.get()), kNoticeChild);
  gtk_widget_grab_focus(self->reload_button_);
}

void PageRecovery::on_reload_clicked(GtkButton*, gpointer data) {
  auto* self = static_cast<PageRecovery*>(data);
  self->policy_.on_reload(PageLossPolicy::Clock::now());
  self->reload();
}

}  // namespace tessellon
