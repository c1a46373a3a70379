#pragma once

#include <webkit2/webkit2.h>

namespace tessellon {

// Refuses every request of the view's documents to fill the screen: a frame's content that covered
// the whole screen would leave nothing of our window to tell it from a prompt of ours or of the
// desktop. Our page fills its grid area instead. Each refusal is one line on standard error.
void refuse_fullscreen(WebKitWebView* view);

}  // namespace tessellon
