#pragma once

#include <span>
#include <string_view>

namespace tessellon {

// One file of the compiled-in page: its absolute path inside the bundle (the lookup key, always
// starting with "/") and its content compressed with Brotli.
struct PageAsset {
  std::string_view path;
  std::span<const unsigned char> data;
};

// The page bundle compiled into the program (generated at build time by page_bundler; link
// tessellon_page_bundle). Immutable for the life of the process.
std::span<const PageAsset> compiled_page_bundle();

// The player frame's own document and script, served from the player frames' origin only
// (generated with the page bundle).
std::span<const PageAsset> compiled_player_frame_bundle();

}  // namespace tessellon
