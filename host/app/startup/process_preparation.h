#pragma once

#include "app/flavour/flavour.h"

namespace tessellon {

// What the flavour allows of this process, set before any thread or child process starts (children
// inherit the environment and the resource limits). The product opens no remote inspector and
// dumps no core: a core holds the tokens and the bridge secret, so no process of ours may write
// one, and the host cannot be read through ptrace or /proc by another program of the same user.
void prepare_process(const Flavour& flavour);

}  // namespace tessellon
