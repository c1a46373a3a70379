#pragma once

#include <webkit2/webkit2.h>

namespace tessellon {

// Refuses every request of the view's documents to fill the screen: a frame's content that covered
// the whole screen (or our whole window) would leave nothing of ours to tell it from a prompt of
// ours or of the desktop. Our page fills its grid area instead.
//
// The settings turn the documents' fullscreen off, so that a request is rejected in the document
// itself (answering the view's "enter-fullscreen" alone keeps the window as it is, but the element
// still fills the view). The view's handler refuses whatever the engine would still enter, with one
// line on standard error.
void disable_fullscreen(WebKitSettings* settings);
void refuse_fullscreen(WebKitWebView* view);

}  // namespace tessellon
