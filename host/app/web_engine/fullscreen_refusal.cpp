#include "app/web_engine/fullscreen_refusal.h"

#include <cstdio>

namespace tessellon {

void disable_fullscreen(WebKitSettings* settings) { webkit_settings_set_enable_fullscreen(settings, FALSE); }

void refuse_fullscreen(WebKitWebView* view) {
  g_signal_connect(view, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer) -> gboolean {
                     std::fprintf(stderr, "A request for fullscreen was refused\n");
                     return TRUE;  // handled: the engine does not enter fullscreen
                   }),
                   nullptr);
}

}  // namespace tessellon
