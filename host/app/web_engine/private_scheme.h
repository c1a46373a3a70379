#pragma once

#include <span>

#include <webkit2/webkit2.h>

#include "page_server/page_asset.h"

namespace tessellon {

// Serves the page bundle at the web view's private address, for the first document.
void register_private_scheme(WebKitWebContext* context, std::span<const PageAsset> bundle);

}  // namespace tessellon
