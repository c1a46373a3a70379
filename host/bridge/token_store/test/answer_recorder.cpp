#include "answer_recorder.h"

#include <algorithm>

namespace tessellon::bridge::testing {

bool run_until(const std::function<bool()>& reached, guint give_up_ms) {
  GMainContext* context = g_main_context_get_thread_default();
  bool gave_up = false;
  g_autoptr(GSource) guard = g_timeout_source_new(give_up_ms);
  g_source_set_callback(
      guard,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &gave_up, nullptr);
  g_source_attach(guard, context);

  while (!reached() && !gave_up) g_main_context_iteration(context, TRUE);
  g_source_destroy(guard);
  while (g_main_context_iteration(context, FALSE)) {
  }
  return reached();
}

bool await_answers(const std::vector<const AnswerRecorder*>& recorders) {
  return run_until([&] {
    return std::all_of(recorders.begin(), recorders.end(),
                       [](const AnswerRecorder* r) { return r->calls() > 0; });
  });
}

}  // namespace tessellon::bridge::testing
