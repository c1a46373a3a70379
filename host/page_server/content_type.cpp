#include "page_server/content_type.h"

#include <gio/gio.h>

#include <optional>
#include <utility>

namespace tessellon {
namespace {


constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"html", "text/html"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"csv", "text/csv"},
    {"ico", "image/vnd.microsoft.icon"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"bin", "application/octet-stream"},
};

// GLib's text signatures (HTML, XML, shell script) match markers anywhere in the first few hundred
// bytes, so a script that mentions "<script>" early would come out as HTML. A text signature
// only counts when the text opens with its marker.
bool opens_with_text_marker(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const size_t start = body.find_first_not_of(" \t\r\n\f");
  if (start == std::string_view::npos) return false;
  body.remove_prefix(start);
  return body.starts_with('<') || body.starts_with("#!");
}

std::optional<std::string> sniffed_type(std::string_view body) {
  if (body.empty()) return std::nullopt;
  g_autofree gchar* guessed =
      g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(body.data()), body.size(), nullptr);
  if (!guessed || g_content_type_is_unknown(guessed)) return std::nullopt;
  g_autofree gchar* mime = g_content_type_get_mime_type(guessed);
  if (!mime) return std::nullopt;
  const std::string_view type(mime);
  if (type == "text/plain") return std::nullopt;
  if (g_content_type_is_a(guessed, "text/plain") && !opens_with_text_marker(body)) {
    return std::nullopt;
  }
  return std::string(type);
}

}  // namespace

std::string_view content_type_for_extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : kByExtension) {
      if (known == extension) return type;
    }
  }
  return "text/html";
}

std::string content_type_for(std::string_view name, std::string_view body) {
  if (!name.ends_with(".svg")) {
    if (auto sniffed = sniffed_type(body)) return *std::move(sniffed);
  }
  return std::string(content_type_for_extension(name));
}

}  // namespace tessellon
