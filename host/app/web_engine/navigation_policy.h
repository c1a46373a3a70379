#pragma once

#include <webkit2/webkit2.h>

#include "app/web_engine/main_frame_admission.h"

namespace tessellon {

// Keeps a view's top-level document to what the host loads, whatever its frames load: any other
// document (our own origin included) is refused as `admission` decides, a failed foreign load
// leaves the page as it was, and no new window ever opens (a user's click on a frame's link goes
// to the system browser instead). `admission` must outlive the view.
void keep_on_own_origins(WebKitWebView* view, MainFrameAdmission& admission);

}  // namespace tessellon
