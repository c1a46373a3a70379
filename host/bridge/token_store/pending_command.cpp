#include "bridge/token_store/pending_command.h"

#include <utility>

namespace tessellon::bridge {

PendingCommand::PendingCommand(ReplyCallback done)
    : done_(std::move(done)),
      cancellable_(ObjectRef<GCancellable>::adopt(g_cancellable_new())),
      context_(g_main_context_ref_thread_default()) {}

PendingCommand::~PendingCommand() {
  stop_deadline();
  g_main_context_unref(context_);
}

ReplyCallback PendingCommand::take_done() {
  answered_ = true;
  stop_deadline();
  return std::move(done_);
}

void PendingCommand::answer(CommandResult result) {
  if (answered_) return;
  // Called from a local: the callback may drop the last reference to this command.
  ReplyCallback done = take_done();
  done(std::move(result));
}

void PendingCommand::set_deadline(std::chrono::milliseconds after, std::string refusal) {
  if (answered_) return;
  stop_deadline();
  deadline_refusal_ = std::move(refusal);
  deadline_ = g_timeout_source_new(static_cast<guint>(after.count()));
  // The source never outlives this object (stop_deadline), so a plain pointer will do.
  g_source_set_callback(deadline_, &PendingCommand::on_deadline, this, nullptr);
  g_source_attach(deadline_, context_);
}

gboolean PendingCommand::on_deadline(gpointer self) {
  auto* command = static_cast<PendingCommand*>(self);
  g_source_unref(command->deadline_);
  command->deadline_ = nullptr;
  std::string refusal = std::move(command->deadline_refusal_);
  ReplyCallback done = command->take_done();
  // Answered before cancelling: a cancelled call may report back (and release this
  // command) from inside the cancel, and must find nothing left to answer.
  g_cancellable_cancel(command->cancellable_.get());
  done(CommandResult::refuse(std::move(refusal)));
  return G_SOURCE_REMOVE;
}

void PendingCommand::stop_deadline() {
  if (deadline_ == nullptr) return;
  g_source_destroy(deadline_);
  g_source_unref(deadline_);
  deadline_ = nullptr;
}

}  // namespace tessellon::bridge
