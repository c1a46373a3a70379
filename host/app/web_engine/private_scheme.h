#pragma once

#include <span>
#include <string_view>

#include <webkit2/webkit2.h>

#include "page_server/page_asset.h"

namespace tessellon {

// Serves the page bundle at the web view's private address, for the first document, each answer
// under the page's content policy.
void register_private_scheme(WebKitWebContext* context, std::span<const PageAsset> bundle,
                             std::string_view content_policy);

}  // namespace tessellon
