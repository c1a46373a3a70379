#include "app/page_recovery/page_watchdog.h"

#include <cstdio>

namespace tessellon {
namespace {

constexpr const char* kWatchWorld = "tessellon-watchdog";

}  // namespace

struct PageWatchdog::Question {
  PageWatchdog* owner;
  ObjectRef<GCancellable> cancellable = ObjectRef<GCancellable>::adopt(g_cancellable_new());
};

PageWatchdog::PageWatchdog(WebKitWebView* view, const RecoveryLimits& limits, Hung on_hung)
    : view_(view), on_hung_(std::move(on_hung)), limits_(limits), policy_(limits) {
  signals_.emplace_back(view_, "web-process-terminated", G_CALLBACK(&PageWatchdog::on_terminated), this);
  signals_.emplace_back(view_, "script-dialog", G_CALLBACK(&PageWatchdog::on_script_dialog), this);
  tick_source_ = g_timeout_add_seconds(static_cast<guint>(limits_.probe_every.count()), &PageWatchdog::on_tick, this);
}

PageWatchdog::~PageWatchdog() {
  g_source_remove(tick_source_);
  forget_question();
}

gboolean PageWatchdog::on_tick(gpointer data) {
  auto* self = static_cast<PageWatchdog*>(data);
  const auto since = self->policy_.asked_at();
  switch (self->policy_.on_tick(HangPolicy::Clock::now())) {
    case HangPolicy::Action::kWait:
      break;
    case HangPolicy::Action::kProbe:
      self->ask();
      break;
    case HangPolicy::Action::kEndProcess:
      std::fprintf(stderr, "The page's web process has not answered for %lld s; ending it\n",
                   static_cast<long long>(self->limits_.unanswered_limit.count()));
      self->forget_question();
      if (self->on_hung_ && since) self->on_hung_(*since);
      break;
  }
  return G_SOURCE_CONTINUE;
}

void PageWatchdog::ask() {
  question_ = new Question{this};
  webkit_web_view_evaluate_javascript(view_, "0", -1, kWatchWorld, nullptr, question_->cancellable.get(), &PageWatchdog::on_answer,
                                      question_);
}

void PageWatchdog::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* question = static_cast<Question*>(data);
  PageWatchdog* owner = question->owner;
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  delete question;
  // Any answer, even an error (a page between two loads, say), came from a main thread that runs.
  if (!owner) return;
  owner->question_ = nullptr;
  owner->policy_.on_answer();
}

void PageWatchdog::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<PageWatchdog*>(data);
  self->forget_question();
  self->policy_.on_process_gone();
}

gboolean PageWatchdog::on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
  static_cast<PageWatchdog*>(data)->policy_.on_dialog_shown();
  return FALSE;  // the view's own dialog is shown
}

void PageWatchdog::forget_question() {
  if (!question_) return;
  question_->owner = nullptr;
  g_cancellable_cancel(question_->cancellable.get());
  question_ = nullptr;
}

}  // namespace tessellon
