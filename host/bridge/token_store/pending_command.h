#pragma once

#include <chrono>
#include <string>

#include <gio/gio.h>

#include "bridge/command_result.h"
#include "gobject/gobject_handles.h"

namespace tessellon::bridge {

// A command that waits on asynchronous calls: it answers exactly once, and gives up
// with a refusal when its deadline passes first, cancelling what is still under way.
// Lives on one thread; the deadline runs on that thread's default main context, where
// the asynchronous calls started from there also finish.
class PendingCommand {
 public:
  explicit PendingCommand(ReplyCallback done);
  ~PendingCommand();
  PendingCommand(const PendingCommand&) = delete;
  PendingCommand& operator=(const PendingCommand&) = delete;

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool answered() const { return answered_; }

  // Answers the page unless it has been answered already.
  void answer(CommandResult result);

  // (Re)starts the deadline: `after` from now the command is refused with `refusal`.
  void set_deadline(std::chrono::milliseconds after, std::string refusal);

 private:
  static gboolean on_deadline(gpointer self);
  ReplyCallback take_done();
  void stop_deadline();

  ReplyCallback done_;
  ObjectRef<GCancellable> cancellable_;
  GMainContext* context_;
  GSource* deadline_ = nullptr;
  std::string deadline_refusal_;
  bool answered_ = false;
};

}  // namespace tessellon::bridge
