#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "page_server/page_asset.h"

namespace tessellon {

struct ResolvedFile {
  std::string body;          // decompressed file content
  std::string content_type;  // chosen from the requested name, not from the file a fallback found
};

// Resolves a request target (an origin-form path or an absolute URI; query and fragment are
// ignored; a target that does not parse as a URI is taken whole as the path) to a bundle file.
// Nothing when even the document /index.html is missing or corrupt.
std::optional<ResolvedFile> resolve(std::span<const PageAsset> bundle, std::string_view target);

// The same for a path already split from its URI (still percent-encoded, no query).
std::optional<ResolvedFile> resolve_path(std::span<const PageAsset> bundle, std::string_view path);

}  // namespace tessellon
