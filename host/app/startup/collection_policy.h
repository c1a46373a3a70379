#pragma once

#include "settings/settings.h"

namespace tessellon {

// Tells the web processes' script engine how to collect garbage, through the environment they
// inherit: it must run before the engine starts any process (and before any thread). A user's own
// setting of the same engine option wins.
void set_collection_environment(settings::CollectionPolicy policy);

}  // namespace tessellon
