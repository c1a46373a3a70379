#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessellon::settings {

struct Identity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;  // reverse-domain; names the bus and the data directory
};

// An sRGB colour, 8 bits a channel.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

struct WindowSettings {
  std::string_view label;
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool resizable;
  bool decorated;
  bool create_at_start;
  std::string_view first_document;  // path inside the page bundle
  // Painted by the window and the web view until the page paints: the page's own background, so
  // that the start shows no frame of another colour.
  Rgb background;
};

// Whether the web view composites its layers through GL (accelerated compositing) or paints them in
// the web process. Under a software GL renderer compositing costs several cores with nine videos
// playing; with a GPU it is the cheap path.
enum class CompositingPolicy {
  kAlways,
  kNever,
  kOffWithSoftwareGl,  // off when no GPU renderer is available, else on
};

// How the page's script engine collects garbage. By default it collects the young objects often and
// the whole heap only once the old objects it counts have grown by a large factor of the live heap;
// the memory that page elements hold does not count towards that. With nine players' large heaps in
// the same process, the lines that busy chats have dropped then pile up by hundreds of MB between
// two whole collections. Collecting the whole heap each time keeps the memory flat.
enum class CollectionPolicy {
  kEngineDefault,
  kWholeHeapEachTime,
};

// The web view keeps its data (no private browsing) and offers no keyboard zoom shortcuts:
// both are WebKitGTK's defaults, so nothing here asks for them.
struct WebViewSettings {
  bool scripts_enabled;
  bool developer_extras;
  // Whether media may start with sound without a user gesture, in the page and its player frames: the active
  // tile's player is meant to be heard as soon as it plays, so nothing should wait for a click.
  bool autoplay_with_sound;
  CompositingPolicy compositing;
  CollectionPolicy collection;
};

struct SecuritySettings {
  // Addresses the URL opener may hand to the desktop: these prefixes, then any text.
  std::span<const std::string_view> opener_scope;
  // Content-Security-Policy of the page (its server's header and its private-scheme document) and
  // of the player frames, built from this build's Twitch endpoints.
  std::string_view page_policy;
  std::string_view player_frame_policy;
  // The player frames' origin is the loopback name at this port: a second listener of the host,
  // so that Twitch's code never runs in the page's origin.
  std::uint16_t player_frame_port;
};

struct Icon {
  int width;
  int height;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, non-premultiplied
};

struct AppSettings {
  Identity identity;
  std::span<const WindowSettings> windows;
  WebViewSettings web_view;
  SecuritySettings security;
  Icon icon;
};

// The settings compiled into the program; read-only for the life of the process.
const AppSettings& compiled_settings();

// XDG data home joined with the identifier: where the web view keeps its data.
std::string web_data_directory(const Identity& identity);
// XDG cache home joined with the identifier.
std::string web_cache_directory(const Identity& identity);

}  // namespace tessellon::settings
