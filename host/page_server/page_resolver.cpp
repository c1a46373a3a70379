#include "page_server/page_resolver.h"

#include <glib.h>

#include <array>

#include "page_server/brotli_inflate.h"
#include "page_server/content_type.h"
#include "page_server/requested_name.h"

namespace tessellon {
namespace {

std::string target_path(std::string_view target) {
  const std::string text(target);
  g_autofree gchar* path = nullptr;
  if (text.find('\0') != std::string::npos ||
      !g_uri_split(text.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, nullptr, nullptr, &path,
                   nullptr, nullptr, nullptr)) {
    return text;
  }
  return path;
}

// A missing entry and one whose data does not decompress are both absent.
std::optional<std::string> lookup(std::span<const PageAsset> bundle, std::string_view key) {
  for (const PageAsset& asset : bundle) {
    if (asset.path == key) return brotli_inflate(asset.data);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ResolvedFile> resolve_path(std::span<const PageAsset> bundle, std::string_view path) {
  const std::string name = requested_name(path);

  const std::array<std::string, 4> candidates{
      "/" + name, "/" + name + ".html", "/" + name + "/index.html", "/index.html"};
  for (const std::string& key : candidates) {
    if (auto body = lookup(bundle, key)) {
      std::string type = content_type_for(name, *body);
      return ResolvedFile{*std::move(body), std::move(type)};
    }
  }
  return std::nullopt;
}

std::optional<ResolvedFile> resolve(std::span<const PageAsset> bundle, std::string_view target) {
  return resolve_path(bundle, target_path(target));
}

}  // namespace tessellon
