#pragma once

#include <gio/gio.h>

#include <memory>

namespace tessellon::bridge {

// Carries a shared reference to an operation through one GIO asynchronous call:
//   some_call_async(..., resume<Operation, &on_done>, hold(operation));
// The step runs only while the operation's command still waits for its answer: after a
// deadline the late result is dropped. Operation has `pending`, a PendingCommand pointer.
template <typename Operation>
using AsyncStep = void (*)(const std::shared_ptr<Operation>&, GObject*, GAsyncResult*);

template <typename Operation, AsyncStep<Operation> step>
void resume(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<Operation>> operation(static_cast<std::shared_ptr<Operation>*>(data));
  if (!(*operation)->pending->answered()) step(*operation, source, result);
}

template <typename Operation>
gpointer hold(const std::shared_ptr<Operation>& operation) {
  return new std::shared_ptr<Operation>(operation);
}

}  // namespace tessellon::bridge
