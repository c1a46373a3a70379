#pragma once

#include <libsecret/secret.h>

#include <chrono>
#include <functional>
#include <memory>

#include "bridge/token_store/pending_command.h"

namespace tessellon::bridge {

// How long a command may wait on the desktop secret store. A hung service must not leave
// the page waiting, while an unlock prompt waits for the user and so gets longer.
struct SecretServiceLimits {
  std::chrono::milliseconds answer{std::chrono::seconds(5)};  // each call to the service
  std::chrono::milliseconds prompt{std::chrono::minutes(2)};  // an unlock prompt on screen
};

// Called once with the default collection, unlocked; the reference stays the caller's to
// release. Not called when the chain refused the command instead.
using CollectionReady = std::function<void(SecretCollection* collection)>;

// Connects to the Secret Service, finds its default collection and unlocks it, running the
// service's unlock prompt when it asks for one. Every call is cancelled through `pending`,
// whose deadline is `limits.answer` from the start, `limits.prompt` while a prompt is on
// screen and `limits.answer` again after it; any failure refuses `pending` with a one-line
// text. The deadline that runs when `ready` is called also covers the caller's own calls.
void open_unlocked_collection(std::shared_ptr<PendingCommand> pending, SecretServiceLimits limits,
                              CollectionReady ready);

// "The secret store is locked: ..." for a collection or an item that stays locked.
extern const char kSecretStoreLocked[];

}  // namespace tessellon::bridge
