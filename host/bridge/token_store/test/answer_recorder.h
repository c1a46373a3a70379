#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/command_result.h"

namespace tessellon::bridge::testing {

// Records what one command answers, how often, and whether it came while the caller's
// main context was being run.
class AnswerRecorder {
 public:
  ReplyCallback callback() {
    return [this](CommandResult result) {
      ++calls_;
      on_caller_context_ = g_main_context_is_owner(g_main_context_get_thread_default());
      result_ = std::move(result);
    };
  }
  int calls() const { return calls_; }
  bool on_caller_context() const { return on_caller_context_; }
  const CommandResult& result() const { return result_; }

 private:
  int calls_ = 0;
  bool on_caller_context_ = false;
  CommandResult result_;
};

// Runs the thread-default main context until `reached` holds, then drains whatever else
// is ready (so that, say, a second answer would show). False when `reached` still fails
// after `give_up_ms`, a bound that only keeps a broken build from hanging.
bool run_until(const std::function<bool()>& reached, guint give_up_ms = 60000);

// run_until every recorder has its answer.
bool await_answers(const std::vector<const AnswerRecorder*>& recorders);

}  // namespace tessellon::bridge::testing
