#pragma once

#include <webkit2/webkit2.h>

namespace tessellon {

// Cancels every download the context starts, whatever asked for it (an attachment answer in a
// frame, a script's click on <a download>): nothing is written to disk behind the user's back.
// Each refusal is one line on standard error.
void refuse_downloads(WebKitWebContext* context);

}  // namespace tessellon
